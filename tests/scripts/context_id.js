// The context-ID object from JScript, created by both ProgIDs.
var failures = 0;
function check(name, cond) {
    if (cond) {
        WScript.Echo("ok " + name);
    } else {
        WScript.Echo("FAIL " + name);
        failures++;
    }
}

var ids = ["Orvex.ComObjInit.1", "Orvex.ComObjInit"];
for (var i = 0; i < ids.length; i++) {
    var o = null;
    try {
        o = new ActiveXObject(ids[i]);
    } catch (e) {
        check(ids[i] + " creates", false);
        continue;
    }
    check(ids[i] + " fresh ContextID is empty", o.ContextID == "" || o.ContextID == null);
    o.ContextID = "js-" + i;
    check(ids[i] + " ContextID round-trips", o.ContextID == "js-" + i);
}

var threw = false;
try {
    new ActiveXObject("Orvex.ComObjInit.1").NoSuchMember();
} catch (e) {
    threw = true;
}
check("unknown member is a script error", threw);

WScript.Echo("END " + failures);
WScript.Quit(failures);
