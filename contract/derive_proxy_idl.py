#!/usr/bin/env python3
"""Writes the IDL that widl makes the proxy/stub code from, derived from comobjs.idl.

Usage: derive_proxy_idl.py COMOBJS_IDL CLASS_REGISTRATIONS_INC OUT_IDL

widl writes proxies only for interfaces outside a library block, so the
library's wrapper goes. Two declarations say too little for marshalling and
get the attribute that says what the object does with them (the vtables, the
header and the type library stay those of comobjs.idl):
  - IOrvexDeviceObject's Get...Object return an interface of the IID they are
    given: [iid_is(riid)] on the out pointer;
  - IOrvexCollectorInit::CreateComponents reads sListSize entries of its list:
    [size_is(sListSize)] on the list.
And one is spelled otherwise for widl: the record's name, 30 16-bit
characters, as 15 32-bit fields of the same 60 bytes. Given the array, widl 7
describes the pointers of the records after the first at the offsets the
fields would have if each took 4 bytes (8 and 12 instead of 64 and 68), and
the stub reads the GUID pointers from the name. The record's layout, and so
the proxy's, is the same; both sides are little-endian Windows.
It also checks the registration table's COMOBJS_INTERFACE rows against the
IDL: every interface, its IID, its name and its number of vtable slots.
"""
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import generate_contract  # noqa: E402  (the IDL reader the contract is generated with)

AMENDMENTS = [
    # (what is replaced, by what, how many times it must occur)
    (r"\[out\] void\*\* (ppIRoot|ppIDesc|ppIIO)\)", r"[out, iid_is(riid)] void** \1)", 3),
    (r"\[in\] _OBJECT_COLLECTION_DATA\* pObjectList", "[in, size_is(sListSize)] _OBJECT_COLLECTION_DATA* pObjectList", 1),
    (r"COMOBJS_NAME_CHAR wcObjName\[30\];", " ".join(f"ULONG wcObjName{i};" for i in range(15)), 1),
]


def slot_count(lib, name):
    """Vtable slots of an interface: its members and its bases'."""
    fixed = {"IUnknown": 3, "IDispatch": 7}
    if name in fixed:
        return fixed[name]
    item = lib["interfaces"][name]
    return slot_count(lib, item["base"]) + len(item["members"])


def check_interface_rows(lib, path):
    with open(path, encoding="utf-8") as f:
        text = f.read()
    rows = re.findall(r'^COMOBJS_INTERFACE\((\w+),\s*"([^"]*)",\s*(\d+),\s*(true|false)\)', text, re.M)
    problems = []
    seen = set()
    for name, iid, slots, dual in rows:
        item = lib["interfaces"].get(name)
        if item is None:
            problems.append(f"{name} is no interface of the IDL")
            continue
        seen.add(name)
        if iid.upper() != "{" + item["uuid"].upper() + "}":
            problems.append(f"{name}: IID {iid}, the IDL says {{{item['uuid']}}}")
        if int(slots) != slot_count(lib, name):
            problems.append(f"{name}: {slots} methods, the IDL has {slot_count(lib, name)}")
        if (dual == "true") != (item["kind"] == "dual"):
            problems.append(f"{name}: dual is {dual}, the IDL says {item['kind']}")
    for name in lib["interfaces"]:
        if name not in seen:
            problems.append(f"interface {name} has no COMOBJS_INTERFACE row")
    proxy = re.findall(r'^COMOBJS_PROXYSTUB\("([^"]*)",\s*"([^"]*)"\)', text, re.M)
    guid = r"\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\}"
    if len(proxy) != 1 or not re.fullmatch(guid, proxy[0][0]):
        problems.append("COMOBJS_PROXYSTUB must give the proxy/stub class as {XXXXXXXX-...} in capitals, once")
    if problems:
        raise generate_contract.IdlError(f"{path} disagrees with the IDL:\n  " + "\n  ".join(problems))


def derive(text):
    out, n = re.subn(r"\[[^\[\]]*\]\s*library\s+\w+\s*\{\s*importlib\([^)]*\);", "", text, count=1)
    if n != 1:
        raise generate_contract.IdlError("no library block to unwrap")
    end = out.rstrip().rfind("};")
    if end < 0:
        raise generate_contract.IdlError("the library block has no end")
    out = out[:end]
    for pattern, replacement, count in AMENDMENTS:
        out, n = re.subn(pattern, replacement, out)
        if n != count:
            raise generate_contract.IdlError(f"{pattern}: found {n} times, expected {count}")
    return "// Generated from comobjs.idl for widl's proxy/stub code; do not edit.\n" + out


def main(argv):
    if len(argv) != 4:
        print(__doc__.strip().split("\n\n")[1], file=sys.stderr)
        return 2
    idl, registrations, out = argv[1], argv[2], argv[3]
    try:
        with open(idl, encoding="utf-8") as f:
            text = f.read()
        check_interface_rows(generate_contract.parse(text), registrations)
        derived = derive(text)
    except (generate_contract.IdlError, OSError) as e:
        print(f"{idl}: {e}", file=sys.stderr)
        return 1
    generate_contract.write_if_changed(out, derived)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
