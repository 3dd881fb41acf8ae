// Orvex.Collector.1 from a script: a collector that a script creates is
// empty. Its host fills it with CreateComponents (IOrvexCollectorInit, not a
// dispatch interface) and hands it to the script.
var collector = new ActiveXObject("Orvex.Collector.1");
WScript.Echo("Name: " + collector.Name + ", Count: " + collector.Count);
for (var en = new Enumerator(collector); !en.atEnd(); en.moveNext()) {
    WScript.Echo("component: " + en.item().Name);
}
try {
    collector.Item(1);
} catch (e) {
    if ((e.number >>> 0) == 0x80004005) WScript.Echo("Item(1): no such component");
}
WScript.Echo("done");
