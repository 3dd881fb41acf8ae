' The installed script companion, Comobjs.Catalogues.1, as a script uses it:
' the example catalogue loaded, saved unchanged to a new file and loaded
' again; then its failures, each with its source and a description that
' names the file and the reason.
'   cscript companion_test.vbs CATALOGUE WORK_FOLDER
' Leaves WORK_FOLDER\companion.ini for the caller to compare with the
' module's own IniSave. Prints "END <failures>" last.
Option Explicit
Dim failures : failures = 0
Sub Check(name, cond)
    If cond Then
        WScript.Echo "ok " & name
    Else
        WScript.Echo "FAIL " & name
        failures = failures + 1
    End If
End Sub

Dim fso, cat, catalogue, work, rs, again, i, a, b, same, locked, saved
Set fso = CreateObject("Scripting.FileSystemObject")
catalogue = WScript.Arguments(0)
work = WScript.Arguments(1)
Set cat = CreateObject("Comobjs.Catalogues.1")
saved = fso.BuildPath(work, "companion.ini")

Check "Exists: the catalogue", cat.Exists(catalogue)
Check "Exists: not a folder", Not cat.Exists(work)
Check "Exists: not a missing file", Not cat.Exists(fso.BuildPath(work, "missing.ini"))

Set rs = cat.Load(catalogue)
Check "Load: the example catalogue's collection", rs.Name = "Scanner tools" And rs.Count = 4
cat.Save rs, saved
Check "Save: the new file exists", fso.FileExists(saved)
Set again = cat.Load(saved, "^", -1)
same = again.Count = rs.Count And again.Name = rs.Name
For i = 1 To rs.Count
    Set a = rs(i)
    Set b = again(i)
    same = same And a.Name = b.Name And a.ID = b.ID And a.ModuleID = b.ModuleID And a.Exe = b.Exe And _
           a.Params = b.Params And a.DisplayTitle = b.DisplayTitle And a.DisplayMessage = b.DisplayMessage And _
           a.VuvedID = b.VuvedID
Next
Check "Load again: every entry as before", same

' The failures: number, source, and a description with the file and the reason.
Sub Expect(name, number, file, reason)
    Check name & ": Err.Number &H" & Hex(number) & " (got &H" & Hex(Err.Number) & ")", Err.Number = number
    Check name & ": Err.Source", Err.Source = "Comobjs.Catalogues.1"
    Check name & ": the description names the file and the reason (" & Err.Description & ")", _
          (file = "" Or InStr(Err.Description, file) > 0) And InStr(Err.Description, reason) > 0
    Err.Clear
End Sub

Dim missing, noFolder
missing = fso.BuildPath(work, "missing.ini")
noFolder = fso.BuildPath(fso.BuildPath(work, "no-such-folder"), "x.ini")
locked = fso.BuildPath(work, "locked.ini")
fso.CopyFile catalogue, locked
On Error Resume Next
Set again = cat.Load(missing)
Expect "Load of a missing file", &H80070002, missing, "does not exist"
Set again = cat.Load(work)
Expect "Load of a folder", &H80070005, work, "is a folder"
Set again = cat.Load(noFolder)
Expect "Load from a missing folder", &H80070003, noFolder, "folder does not exist"
' A file another program holds without sharing cannot be read.
Dim holder
Set holder = fso.OpenTextFile(locked, 8)
Set again = cat.Load(locked)
Expect "Load of an unreadable file", &H80070020, locked, "cannot be read"
' Saving over it fails in the module; the companion names the file and passes the module's number on.
cat.Save rs, locked
Check "Save over a file held by another program fails (&H" & Hex(Err.Number) & ")", Err.Number <> 0
Expect "Save over a file held by another program", Err.Number, locked, "cannot save to"
holder.Close
Set again = cat.Load(locked)
Check "Load once it is readable again", Err.Number = 0
Err.Clear
cat.Save CreateObject("Orvex.ComObjInit.1"), saved
Expect "Save of an object the module does not save", &H80070057, "", "first argument"
cat.Save rs, work
Expect "Save to a folder", &H80070005, work, "is a folder"
cat.Save rs, noFolder
Expect "Save into a missing folder", &H80070003, noFolder, "folder does not exist"
On Error GoTo 0
fso.DeleteFile locked

WScript.Echo "END " & failures
WScript.Quit failures
