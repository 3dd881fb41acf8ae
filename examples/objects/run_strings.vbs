' Brakt.RunStrings.1 and its entries, loaded from the example catalogue with
' the companion (Comobjs.Catalogues.1).
Option Explicit
Dim fso, file, catalogues, runStrings, entry, found, wanted

Set fso = CreateObject("Scripting.FileSystemObject")
file = fso.BuildPath(fso.GetParentFolderName(WScript.ScriptFullName), "..\catalogue\tools.ini")
Set catalogues = CreateObject("Comobjs.Catalogues.1")
Set runStrings = catalogues.Load(fso.GetAbsolutePathName(file))
WScript.Echo runStrings.Name & ": " & runStrings.Count & " entries"

' Item is 1-based and the default member: runStrings(1) is runStrings.Item(1).
Set entry = runStrings(1)
WScript.Echo "first: " & entry.ID & " " & entry.Name

' A lookup without a match raises E_FAIL with no source and no description.
On Error Resume Next
Set found = runStrings.IDFind(999)
If Err.Number = &H80004005 Then WScript.Echo "IDFind(999): no such entry"
Err.Clear
' Entry properties are read-only: assigning one is error 438.
entry.Name = "x"
If Err.Number = 438 Then WScript.Echo "Name is read-only"
On Error GoTo 0

' A test for a miss that raises nothing: walk the entries.
wanted = Empty
For Each entry In runStrings
    If entry.ID = 8 Then Set wanted = entry
Next
If IsObject(wanted) Then WScript.Echo "ID 8: " & wanted.Name Else WScript.Echo "no ID 8"
WScript.Echo "done"
