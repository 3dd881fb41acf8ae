// Lists the example catalogue through Brakt.RunStrings.1 (with the cscript of the width the module was registered for):
//   regsvr32 comobjs.dll
//   regsvr32 comobjs-catalogues.dll
//   cscript //nologo list_catalogue.js [CATALOGUE.ini]
// A script cannot call IniLoad itself (it is not a dispatch method); the
// script companion does what a host application does: it creates the
// collection, loads it and hands it over.
var fso = new ActiveXObject("Scripting.FileSystemObject");
var catalogue;
if (WScript.Arguments.length > 0) {
    catalogue = fso.GetAbsolutePathName(WScript.Arguments(0));
} else {
    catalogue = fso.GetAbsolutePathName(
        fso.BuildPath(fso.GetParentFolderName(WScript.ScriptFullName), "..\\catalogue\\tools.ini"));
}

var loader = new ActiveXObject("Comobjs.Catalogues.1");
var runStrings = loader.Load(catalogue);

WScript.Echo("Collection " + runStrings.Name + ": " + runStrings.Count + " entries");

// Every entry, with an Enumerator over the collection.
for (var e = new Enumerator(runStrings); !e.atEnd(); e.moveNext()) {
    var entry = e.item();
    WScript.Echo("  " + entry.ID + "  " + entry.Name + "  (" + entry.Exe + " " + entry.Params + ")");
}

// By position: Item is 1-based.
for (var i = 1; i <= runStrings.Count; i++) {
    WScript.Echo("Item(" + i + ").DisplayTitle = " + runStrings.Item(i).DisplayTitle);
}

// By ID and by name. Without a match the lookup throws (E_FAIL).
var found = runStrings.IDFind(8);
WScript.Echo("IDFind(8): " + found.Name + " - " + found.DisplayMessage.replace(/\r\n/g, " / "));

found = runStrings.NameFind("Copy settings");
WScript.Echo("NameFind(\"Copy settings\"): ID " + found.ID + ", ModuleID " + found.ModuleID + ", VuvedID " +
             found.VuvedID);

try {
    runStrings.IDFind(999);
} catch (err) {
    WScript.Echo("IDFind(999): no such entry");
}

WScript.Echo("done");
