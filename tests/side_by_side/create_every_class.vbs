' Creates every class by both its ProgIDs and reads one member of each, in
' whichever width of cscript runs it. Prints the host's width, one line per
' check, and "END <failures>" last; quits with the failure count.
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

' member: the property read on the new object; expected: its value.
Sub Create(progId, member, expected)
    Dim o, value
    On Error Resume Next
    Set o = CreateObject(progId)
    If Err.Number <> 0 Then
        Check progId & " creates (error " & Err.Number & ")", False
        Err.Clear
        Exit Sub
    End If
    Select Case member
        Case "ContextID": value = o.ContextID
        Case "Count": value = o.Count
        Case "ID": value = o.ID
    End Select
    If Err.Number <> 0 Then
        Check progId & "." & member & " (error " & Err.Number & ")", False
        Err.Clear
        Exit Sub
    End If
    On Error GoTo 0
    Check progId & "." & member & " = " & expected, CStr(value) = CStr(expected)
End Sub

Dim shell
Set shell = CreateObject("WScript.Shell")
WScript.Echo "host " & shell.Environment("Process")("PROCESSOR_ARCHITECTURE")

Dim suffix
For Each suffix In Array(".1", "")
    Create "Orvex.Collector" & suffix, "Count", 0
    Create "Orvex.ComObjInit" & suffix, "ContextID", ""
    Create "Brakt.RunStrings" & suffix, "Count", 0
    Create "Brakt.RunString" & suffix, "ID", 0
    Create "Brakt.RunStringsCOB" & suffix, "Count", 0
    Create "Brakt.RunStringCOB" & suffix, "ID", 0
Next

WScript.Echo "END " & failures
WScript.Quit failures
