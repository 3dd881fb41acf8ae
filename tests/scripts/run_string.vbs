' Run-string entries and collections from VBScript.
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

Function NewObject(progId)
    Set NewObject = Nothing
    On Error Resume Next
    Set NewObject = CreateObject(progId)
    If Err.Number <> 0 Then Check progId & " creates", False
    Err.Clear
End Function

Dim progId, e
For Each progId In Array("Brakt.RunString.1", "Brakt.RunStringCOB.1", "Brakt.RunString", "Brakt.RunStringCOB")
    Set e = NewObject(progId)
    If Not e Is Nothing Then
        Check progId & " Name", e.Name = "RunString"
        Check progId & " ID", e.ID = 0
        Check progId & " ModuleID", e.ModuleID = 0
        Check progId & " VuvedID", e.VuvedID = 0
        Check progId & " Exe", e.Exe = ""
        Check progId & " Params", e.Params = ""
        Check progId & " DisplayTitle", e.DisplayTitle = ""
        Check progId & " DisplayMessage", e.DisplayMessage = ""
    End If
Next

Dim list, a, b, found, count, item, all
Set list = NewObject("Brakt.RunStrings.1")
Set a = NewObject("Brakt.RunString.1")
Set b = NewObject("Brakt.RunStringCOB.1")
Check "new collection is named", list.Name = "RunStrings"
Check "new collection is empty", list.Count = 0
list.Add a
list.Add b
list.Add a
Check "Count after three Adds", list.Count = 3
Check "Item(1) is the first entry", list.Item(1).Name = "RunString"
Check "Item is the default member", list(3).ID = 0

count = 0
For Each item In list
    count = count + 1
Next
Check "For Each visits every entry", count = 3

Set found = list.IDFind(0)
Check "IDFind finds an entry", found.Name = "RunString"
Set found = list.NameFind("RunString")
Check "NameFind finds an entry", found.ID = 0

On Error Resume Next
Set found = list.IDFind(5)
Check "IDFind without a match is a script error", Err.Number <> 0
Err.Clear
Set found = list.NameFind("runstring")
Check "NameFind is case-sensitive", Err.Number <> 0
Err.Clear
list.Add list
Check "Add of a non-entry fails", Err.Number <> 0
Err.Clear
On Error GoTo 0
Check "failed Add leaves Count", list.Count = 3

Set all = list.IDFindAll(0)
Check "IDFindAll collects every match", all.Count = 3
Set all = list.NameFindAll("RunString")
Check "NameFindAll collects every match", all.Count = 3
On Error Resume Next
Set all = list.NameFindAll("nothing")
Check "NameFindAll without a match is a script error", Err.Number <> 0
Err.Clear
On Error GoTo 0

Dim cob
Set cob = NewObject("Brakt.RunStringsCOB.1")
cob.Add a
Check "COB collection takes entries", cob.Count = 1
Check "COB IDFindAll", cob.IDFindAll(0).Count = 1

WScript.Echo "END " & failures
WScript.Quit failures
