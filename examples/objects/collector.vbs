' Orvex.Collector.1 from a script: a collector that a script creates is
' empty. Its host fills it with CreateComponents (IOrvexCollectorInit, not a
' dispatch interface) and hands it to the script.
Option Explicit
Dim collector, component
Set collector = CreateObject("Orvex.Collector.1")
WScript.Echo "Name: " & collector.Name & ", Count: " & collector.Count
For Each component In collector
    WScript.Echo "component: " & component.Name
Next
On Error Resume Next
Set component = collector.Item(1)
If Err.Number = &H80004005 Then WScript.Echo "Item(1): no such component"
On Error GoTo 0
WScript.Echo "done"
