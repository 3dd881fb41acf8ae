// Run-string entries and collections from JScript.
var failures = 0;
function check(name, cond) {
    if (cond) {
        WScript.Echo("ok " + name);
    } else {
        WScript.Echo("FAIL " + name);
        failures++;
    }
}
function empty(v) { return v == "" || v == null; }

var ids = ["Brakt.RunString.1", "Brakt.RunStringCOB.1"];
for (var i = 0; i < ids.length; i++) {
    var e = null;
    try { e = new ActiveXObject(ids[i]); } catch (x) { check(ids[i] + " creates", false); continue; }
    check(ids[i] + " Name", e.Name == "RunString");
    check(ids[i] + " numbers", e.ID == 0 && e.ModuleID == 0 && e.VuvedID == 0);
    check(ids[i] + " texts", empty(e.Exe) && empty(e.Params) && empty(e.DisplayTitle) && empty(e.DisplayMessage));
}

var list = new ActiveXObject("Brakt.RunStrings.1");
var a = new ActiveXObject("Brakt.RunString.1");
list.Add(a);
list.Add(new ActiveXObject("Brakt.RunStringCOB.1"));
check("Count", list.Count == 2);
check("Item(2)", list.Item(2).Name == "RunString");

var n = 0;
for (var en = new Enumerator(list); !en.atEnd(); en.moveNext()) {
    if (en.item().Name == "RunString") n++;
}
check("Enumerator visits every entry", n == 2);

check("IDFind", list.IDFind(0).Name == "RunString");
check("NameFind", list.NameFind("RunString").ID == 0);
check("IDFindAll", list.IDFindAll(0).Count == 2);
check("NameFindAll", list.NameFindAll("RunString").Count == 2);

var threw = false;
try { list.IDFind(42); } catch (x) { threw = true; }
check("IDFind without a match throws", threw);
threw = false;
try { list.NameFind("nope"); } catch (x) { threw = true; }
check("NameFind without a match throws", threw);

WScript.Echo("END " + failures);
WScript.Quit(failures);
