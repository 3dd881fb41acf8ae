' Comobjs.Catalogues.1, the script companion: load a catalogue, save it to a
' new file and load that again. Its own failures carry its ProgID as
' Err.Source and a description naming the file and the reason.
Option Explicit
Dim fso, folder, catalogues, runStrings, copy, target

Set fso = CreateObject("Scripting.FileSystemObject")
folder = fso.GetParentFolderName(WScript.ScriptFullName)
Set catalogues = CreateObject("Comobjs.Catalogues.1")
Set runStrings = catalogues.Load(fso.GetAbsolutePathName(fso.BuildPath(folder, "..\catalogue\tools.ini")))

target = fso.BuildPath(fso.GetSpecialFolder(2), "comobjs-example-copy.ini")
catalogues.Save runStrings, target
Set copy = catalogues.Load(target)
WScript.Echo "saved and loaded again: " & copy.Count & " entries"
fso.DeleteFile target

' Unlike the module's own load, Load does not take a missing file for an
' empty catalogue; Exists asks first.
If Not catalogues.Exists(target) Then WScript.Echo "gone: " & target
On Error Resume Next
Set copy = catalogues.Load(target)
WScript.Echo "Load: " & Err.Source & ": " & Err.Description
On Error GoTo 0
WScript.Echo "done"
