#!/usr/bin/env python3
"""Writes the C declarations of the contract for the Linux client header.

    generate_c_header.py <comobjs.idl> <output file>

On Windows widl writes comobjs_h.h, which serves C and C++. On Linux the
client header is the module's own C++ declarations over the stand-in run
time; a C compiler gets these instead: each interface as a structure whose
first member points to its table of functions (the layout the C++
declarations have), the record, and the GUID declarations. They are read
from the IDL by the contract's own reader, so they cannot drift from it.
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "contract"))
import generate_contract as contract  # noqa: E402

# IDL parameter type -> C type.
C_TYPES = {
    "long": "LONG", "long*": "LONG*", "INT": "INT", "UINT": "UINT", "BSTR": "BSTR", "BSTR*": "BSTR*",
    "VARIANT*": "VARIANT*", "IUnknown*": "IUnknown*", "IUnknown**": "IUnknown**", "IDispatch*": "IDispatch*",
    "IDispatch**": "IDispatch**", "GUID*": "GUID*", "void**": "void**",
}
UNKNOWN = [("QueryInterface", "HRESULT", ["REFIID riid", "void** ppv"]), ("AddRef", "ULONG", []),
           ("Release", "ULONG", [])]
DISPATCH = UNKNOWN + [
    ("GetTypeInfoCount", "HRESULT", ["UINT* pctinfo"]),
    ("GetTypeInfo", "HRESULT", ["UINT iTInfo", "LCID lcid", "ITypeInfo** ppTInfo"]),
    ("GetIDsOfNames", "HRESULT", ["REFIID riid", "LPOLESTR* rgszNames", "UINT cNames", "LCID lcid",
                                  "DISPID* rgDispId"]),
    ("Invoke", "HRESULT", ["DISPID dispIdMember", "REFIID riid", "LCID lcid", "WORD wFlags",
                           "DISPPARAMS* pDispParams", "VARIANT* pVarResult", "EXCEPINFO* pExcepInfo",
                           "UINT* puArgErr"]),
]


def c_type(ctype, records):
    if ctype.rstrip("*") in records:
        return ctype
    return C_TYPES[ctype]


def functions(name, interfaces, records):
    item = interfaces[name]
    base = item["base"]
    if base == "IUnknown":
        inherited = list(UNKNOWN)
    elif base == "IDispatch":
        inherited = list(DISPATCH)
    else:
        inherited = functions(base, interfaces, records)
    own = [(m["cpp"], "HRESULT", [f"{c_type(p['type'], records)} {p['name'] or 'value'}" for p in m["params"]])
           for m in item["members"]]
    return inherited + own


def header(lib):
    records = {rec["name"]: rec for rec in lib["records"]}
    interfaces = lib["interfaces"]
    names = [n for n in lib["statements"] if n in interfaces]
    out = ["/* Generated from comobjs.idl by packaging/generate_c_header.py; edit the IDL. */",
           "#ifndef COMOBJS_C_H", "#define COMOBJS_C_H", "", '#include "comobjs_c_base.h"', "",
           "#ifdef __cplusplus", "#error \"C++ clients include comobjs_h.h, which declares the interfaces as classes\"",
           "#endif", ""]
    for name in names:
        out.append(f"typedef struct {name} {name};")
    out.append("")
    for rec in lib["records"]:
        out.append(f"typedef struct {rec['name']} {{")
        for f in rec["fields"]:
            if f["count"]:
                out.append(f"    WCHAR {f['name']}[{f['count']}];")
            else:
                out.append(f"    {f['type']} {f['name']};")
        out.append(f"}} {rec['name']};")
        out.append("")
    for name in names:
        out.append(f"typedef struct {name}Vtbl {{")
        for fname, result, params in functions(name, interfaces, records):
            args = ", ".join([f"{name}* This"] + params)
            out.append(f"    {result} (STDMETHODCALLTYPE* {fname})({args});")
        out.append(f"}} {name}Vtbl;")
        out.append(f"struct {name} {{")
        out.append(f"    const {name}Vtbl* lpVtbl;")
        out.append("};")
        out.append("")
    guids = [("LIBID_" + lib["name"])] + [("IID_" + n) for n in names] + \
            [("CLSID_" + n) for n in lib["statements"] if n in lib["coclasses"]]
    for g in guids:
        out.append(f"extern const GUID {g};")
    out += ["", "#endif", ""]
    return "\n".join(out)


def main(argv):
    if len(argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    with open(argv[1], encoding="utf-8") as f:
        lib = contract.parse(f.read())
    contract.build_model(lib)
    contract.write_if_changed(argv[2], header(lib))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
