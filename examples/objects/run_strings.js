// Brakt.RunStrings.1 and its entries, loaded from the example catalogue with
// the companion (Comobjs.Catalogues.1).
var fso = new ActiveXObject("Scripting.FileSystemObject");
var file = fso.BuildPath(fso.GetParentFolderName(WScript.ScriptFullName), "..\\catalogue\\tools.ini");
var catalogues = new ActiveXObject("Comobjs.Catalogues.1");
var runStrings = catalogues.Load(fso.GetAbsolutePathName(file));
WScript.Echo(runStrings.Name + ": " + runStrings.Count + " entries");

// Item is 1-based.
var entry = runStrings.Item(1);
WScript.Echo("first: " + entry.ID + " " + entry.Name);

// A lookup without a match throws E_FAIL with an empty description; the
// number is signed in JScript.
try {
    runStrings.IDFind(999);
} catch (e) {
    if ((e.number >>> 0) == 0x80004005) WScript.Echo("IDFind(999): no such entry");
}

// A test for a miss that throws nothing: walk the entries.
var wanted = null;
for (var en = new Enumerator(runStrings); !en.atEnd(); en.moveNext()) {
    if (en.item().ID == 8) wanted = en.item();
}
WScript.Echo(wanted ? "ID 8: " + wanted.Name : "no ID 8");
WScript.Echo("done");
