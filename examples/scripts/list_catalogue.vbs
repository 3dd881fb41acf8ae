' Lists the example catalogue through Brakt.RunStrings.1 (with the cscript of the width the module was registered for):
'   regsvr32 comobjs.dll
'   regsvr32 comobjs-catalogues.dll
'   cscript //nologo list_catalogue.vbs [CATALOGUE.ini]
' A script cannot call IniLoad itself (it is not a dispatch method); the
' script companion does what a host application does: it creates the
' collection, loads it and hands it over.
Option Explicit

Dim fso, catalogue, loader, runStrings, entry, i, found

Set fso = CreateObject("Scripting.FileSystemObject")
If WScript.Arguments.Count > 0 Then
    catalogue = fso.GetAbsolutePathName(WScript.Arguments(0))
Else
    catalogue = fso.BuildPath(fso.GetParentFolderName(WScript.ScriptFullName), "..\catalogue\tools.ini")
    catalogue = fso.GetAbsolutePathName(catalogue)
End If

Set loader = CreateObject("Comobjs.Catalogues.1")
Set runStrings = loader.Load(catalogue)

WScript.Echo "Collection " & runStrings.Name & ": " & runStrings.Count & " entries"

' Every entry, with For Each.
For Each entry In runStrings
    WScript.Echo "  " & entry.ID & "  " & entry.Name & "  (" & entry.Exe & " " & entry.Params & ")"
Next

' By position: Item is 1-based.
For i = 1 To runStrings.Count
    Set entry = runStrings.Item(i)
    WScript.Echo "Item(" & i & ").DisplayTitle = " & entry.DisplayTitle
Next

' By ID and by name. Without a match the lookup fails with E_FAIL.
Set entry = runStrings.IDFind(8)
WScript.Echo "IDFind(8): " & entry.Name & " - " & Replace(entry.DisplayMessage, vbCrLf, " / ")

Set entry = runStrings.NameFind("Copy settings")
WScript.Echo "NameFind(""Copy settings""): ID " & entry.ID & ", ModuleID " & entry.ModuleID & ", VuvedID " & entry.VuvedID

On Error Resume Next
Set found = runStrings.IDFind(999)
If Err.Number = &H80004005 Then WScript.Echo "IDFind(999): no such entry"
On Error GoTo 0

WScript.Echo "done"
