// Comobjs.Catalogues.1, the script companion: load a catalogue, save it to a
// new file and load that again. Its own failures carry its ProgID as the
// error's source and a description naming the file and the reason.
var fso = new ActiveXObject("Scripting.FileSystemObject");
var folder = fso.GetParentFolderName(WScript.ScriptFullName);
var catalogues = new ActiveXObject("Comobjs.Catalogues.1");
var runStrings = catalogues.Load(fso.GetAbsolutePathName(fso.BuildPath(folder, "..\\catalogue\\tools.ini")));

var target = fso.BuildPath(fso.GetSpecialFolder(2), "comobjs-example-copy.js.ini");
// prefix and index are optional: "^" and -1, the catalogue's main collection.
catalogues.Save(runStrings, target, "^", -1);
var copy = catalogues.Load(target);
WScript.Echo("saved and loaded again: " + copy.Count + " entries");
fso.DeleteFile(target);

if (!catalogues.Exists(target)) WScript.Echo("gone: " + target);
try {
    catalogues.Load(target);
} catch (e) {
    // JScript shows the error object's description; the number is signed.
    WScript.Echo("Load: 0x" + (e.number >>> 0).toString(16).toUpperCase() + ": " + e.description);
}
WScript.Echo("done");
