' Orvex.ComObjInit.1: one text, ContextID, that a host hands to its components.
Option Explicit
Dim ctx
Set ctx = CreateObject("Orvex.ComObjInit.1")
WScript.Echo "new: [" & ctx.ContextID & "]"
ctx.ContextID = "device-7"
WScript.Echo "ContextID: " & ctx.ContextID
' Any value is kept as its text.
ctx.ContextID = 42
WScript.Echo "ContextID: " & ctx.ContextID
WScript.Echo "done"
