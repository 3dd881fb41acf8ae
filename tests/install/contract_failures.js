// The contract's failing calls from JScript, as docs/objects.md lists them:
// each row's JScript call is evaluated as written and must throw the
// documented number, with no description (the module publishes no error
// object). A companion failure comes first, so that an error object left on
// the thread would show.
//   cscript contract_failures.js OBJECTS.md CATALOGUE
var failures = 0;
function check(name, cond) {
    WScript.Echo((cond ? "ok " : "FAIL ") + name);
    if (!cond) failures++;
}
var fso = new ActiveXObject("Scripting.FileSystemObject");
var cat = new ActiveXObject("Comobjs.Catalogues.1");
var rs = cat.Load(WScript.Arguments(1));
var e = rs.Item(1), ctx = new ActiveXObject("Orvex.ComObjInit.1"), col = new ActiveXObject("Orvex.Collector.1"), r;

var page = fso.OpenTextFile(WScript.Arguments(0)).ReadAll();
var lines = page.replace(/\r/g, "").split("\n");
var inTable = false, rows = 0;
for (var i = 0; i < lines.length; i++) {
    var line = lines[i];
    if (line == "<!-- failures -->") { inTable = true; continue; }
    if (line == "<!-- end -->") { inTable = false; continue; }
    if (!inTable || line.indexOf("| `") != 0) continue;
    var cells = line.split("|").slice(1, -1);
    for (var k = 0; k < cells.length; k++) cells[k] = cells[k].replace(/^\s*`?|`?\s*$/g, "");
    var call = cells[1], expected = parseInt(cells[3], 16);
    rows++;
    try { cat.Load(fso.BuildPath(fso.GetParentFolderName(WScript.Arguments(1)), "missing.ini")); } catch (x) {}
    var got = null, description = null;
    try { eval(call); } catch (x) { got = x.number >>> 0; description = x.description; }
    check(call + ": number " + cells[3] + " (got " + (got === null ? "none" : "0x" + got.toString(16).toUpperCase()) + ")",
          got === expected);
    // JScript's own errors (0x800A....) carry its text; the module's carry none.
    if (got !== null && (got >>> 16) != 0x800A) check(call + ": no description", description === "");
}
check("the page lists the failing calls (" + rows + " rows)", rows >= 10);
WScript.Echo("END " + failures);
WScript.Quit(failures);
