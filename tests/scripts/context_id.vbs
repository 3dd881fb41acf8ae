' The context-ID object from VBScript, created by both ProgIDs.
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

Sub RoundTrip(progId)
    Dim o
    On Error Resume Next
    Set o = CreateObject(progId)
    If Err.Number <> 0 Then
        Check progId & " creates", False
        Err.Clear
        Exit Sub
    End If
    On Error GoTo 0
    Check progId & " fresh ContextID is empty", o.ContextID = ""
    o.ContextID = "ctx-" & progId
    Check progId & " ContextID round-trips", o.ContextID = "ctx-" & progId
    o.ContextID = 42
    Check progId & " number becomes text", o.ContextID = "42"
    o.ContextID = ""
    Check progId & " empty again", Len(o.ContextID) = 0
End Sub

RoundTrip "Orvex.ComObjInit.1"
RoundTrip "Orvex.ComObjInit"

Dim bad
On Error Resume Next
bad = CreateObject("Orvex.ComObjInit.1").NoSuchMember
Check "unknown member is a script error", Err.Number <> 0
Err.Clear
On Error GoTo 0

WScript.Echo "END " & failures
WScript.Quit failures
