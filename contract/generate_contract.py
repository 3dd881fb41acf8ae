#!/usr/bin/env python3
"""Derives the C++ side of the contract from comobjs.idl.

    generate_contract.py <comobjs.idl> <class registration table> <output folder>

Writes, into the output folder (a file is rewritten only when its text
changes, so an unrelated IDL edit rebuilds nothing):
  comobjs_idl.h           interface and record declarations, KIT_DECLARE_INTERFACE traits
  guids.inc               COMOBJS_GUID(name, ...) per library, interface and class
  contract_table.inc      the type descriptions in the library's index order
  interface_members.inc   COMOBJS_DUAL/COMOBJS_CUSTOM(I, COMOBJS_MEMBER(I, method)...)

and checks the class registration table (resources/class_registrations.inc)
against the coclasses: the same classes, each CLSID and description as the
IDL has it, the library's GUID and help string.

It reads only the IDL this module uses: one typedef'd struct outside the
library, forward declarations, and inside the library importlib, interfaces
(dual or custom, one base) and coclasses. Anything else is an error with its
line, so a new construct is noticed rather than dropped.
"""
import os
import re
import sys


class IdlError(Exception):
    pass


# ---- reading ----

def strip_comments(text):
    # Keep line breaks so that errors can name the line; preprocessor lines
    # (the record's character macro) are the compilers' business.
    out = re.sub(r"/\*.*?\*/", lambda m: "\n" * m.group(0).count("\n"), text, flags=re.S)
    out = re.sub(r"//[^\n]*", "", out)
    return "\n".join("" if line.lstrip().startswith("#") else line for line in out.split("\n"))


class Reader:
    def __init__(self, text):
        self.text = text
        self.pos = 0

    def line(self):
        return self.text.count("\n", 0, self.pos) + 1

    def fail(self, what):
        raise IdlError(f"line {self.line()}: {what}")

    def skip_space(self):
        while self.pos < len(self.text) and self.text[self.pos].isspace():
            self.pos += 1

    def at_end(self):
        self.skip_space()
        return self.pos >= len(self.text)

    def peek(self, s):
        self.skip_space()
        return self.text.startswith(s, self.pos)

    def expect(self, s):
        if not self.peek(s):
            self.fail(f"expected '{s}'")
        self.pos += len(s)

    def accept(self, s):
        if self.peek(s):
            self.pos += len(s)
            return True
        return False

    def ident(self):
        self.skip_space()
        m = re.compile(r"[A-Za-z_][A-Za-z_0-9]*").match(self.text, self.pos)
        if not m:
            self.fail("expected a name")
        self.pos = m.end()
        return m.group(0)

    def keyword(self, word):
        self.skip_space()
        m = re.compile(r"[A-Za-z_][A-Za-z_0-9]*").match(self.text, self.pos)
        if m and m.group(0) == word:
            self.pos = m.end()
            return True
        return False

    def attributes(self):
        """[a, b(x), c("y")] as an ordered dict name -> argument text (None without one)."""
        attrs = {}
        if not self.accept("["):
            return attrs
        while True:
            name = self.ident()
            arg = None
            if self.accept("("):
                start, depth, quoted = self.pos, 1, False
                while depth:
                    if self.pos >= len(self.text):
                        self.fail("unterminated attribute")
                    c = self.text[self.pos]
                    if quoted:
                        quoted = c != '"'
                    elif c == '"':
                        quoted = True
                    elif c == "(":
                        depth += 1
                    elif c == ")":
                        depth -= 1
                    self.pos += 1
                arg = self.text[start:self.pos - 1].strip()
            if name in attrs:
                self.fail(f"attribute {name} given twice")
            attrs[name] = arg
            if self.accept("]"):
                return attrs
            self.expect(",")

    def type_and_name(self, terminators):
        """A C type and a declarator name: 'GUID* riid', 'BSTR' (unnamed), 'WCHAR name[30]'."""
        self.skip_space()
        start = self.pos
        while self.pos < len(self.text) and self.text[self.pos] not in terminators:
            self.pos += 1
        decl = " ".join(self.text[start:self.pos].split())
        m = re.fullmatch(r"([A-Za-z_][A-Za-z_0-9]*(?:\s*\*)*)\s*([A-Za-z_][A-Za-z_0-9]*)?\s*(?:\[(\d+)\])?", decl)
        if not m:
            self.fail(f"cannot read the declaration '{decl}'")
        ctype = m.group(1).replace(" ", "")
        return ctype, m.group(2), int(m.group(3)) if m.group(3) else None


def unquote(arg, reader, what):
    if arg is None or not re.fullmatch(r'"[^"\\]*"', arg):
        reader.fail(f"{what} must be a plain string")
    return arg[1:-1]


def parse(text):
    r = Reader(strip_comments(text))
    lib = {"records": [], "interfaces": {}, "coclasses": {}, "statements": []}
    while not r.at_end():
        attrs = r.attributes()
        if r.keyword("import"):
            r.skip_space()
            if not re.compile(r'"[^"]*"').match(r.text, r.pos):
                r.fail("import takes a file name")
            r.pos = r.text.index('"', r.pos + 1) + 1
            r.expect(";")
        elif r.keyword("interface"):
            name = r.ident()
            r.expect(";")  # a forward declaration
        elif r.keyword("typedef"):
            lib["records"].append(parse_record(r))
        elif r.keyword("library"):
            lib["name"] = r.ident()
            lib["attrs"] = attrs
            parse_library(r, lib)
        else:
            r.fail("expected import, interface, typedef struct or library")
    if "name" not in lib:
        raise IdlError("no library block")
    return lib


def parse_record(r):
    if not r.keyword("struct"):
        r.fail("only typedef struct is read")
    tag = r.ident()
    r.expect("{")
    fields = []
    while not r.accept("}"):
        ctype, name, count = r.type_and_name(";")
        r.expect(";")
        if name is None:
            r.fail("record field without a name")
        fields.append({"type": ctype, "name": name, "count": count})
    name = r.ident()
    r.expect(";")
    if name != tag:
        r.fail("the typedef name must repeat the struct tag")
    return {"name": name, "fields": fields}


def parse_library(r, lib):
    r.expect("{")
    while not r.accept("}"):
        attrs = r.attributes()
        if r.keyword("importlib"):
            r.expect("(")
            r.skip_space()
            if not re.compile(r'"[^"]*"').match(r.text, r.pos):
                r.fail("importlib takes a file name")
            r.pos = r.text.index('"', r.pos + 1) + 1
            r.expect(")")
            r.expect(";")
        elif r.keyword("interface"):
            item = parse_interface(r, attrs)
            lib["interfaces"][item["name"]] = item
            lib["statements"].append(item["name"])
        elif r.keyword("coclass"):
            item = parse_coclass(r, attrs)
            lib["coclasses"][item["name"]] = item
            lib["statements"].append(item["name"])
        else:
            r.fail("expected importlib, interface or coclass")
    r.accept(";")


def parse_interface(r, attrs):
    name = r.ident()
    r.expect(":")
    base = r.ident()
    if "uuid" not in attrs:
        r.fail(f"interface {name} has no uuid")
    r.expect("{")
    members = []
    while not r.accept("}"):
        mattrs = r.attributes()
        if not r.keyword("HRESULT"):
            r.fail("every member returns HRESULT")
        mname = r.ident()
        r.expect("(")
        params = []
        while not r.accept(")"):
            pattrs = r.attributes()
            ctype, pname, count = r.type_and_name(",)")
            if count is not None:
                r.fail("array parameters are not read")
            params.append({"attrs": pattrs, "type": ctype, "name": pname})
            r.accept(",")
        r.expect(";")
        members.append({"attrs": mattrs, "name": mname, "params": params, "line": r.line()})
    r.expect(";")
    return {"kind": "dual" if "dual" in attrs else "custom", "name": name, "base": base, "attrs": attrs,
            "uuid": attrs["uuid"], "members": members}


def parse_coclass(r, attrs):
    name = r.ident()
    if "uuid" not in attrs:
        r.fail(f"coclass {name} has no uuid")
    r.expect("{")
    implemented = []
    while not r.accept("}"):
        iattrs = r.attributes()
        if not r.keyword("interface"):
            r.fail("a coclass lists interfaces")
        implemented.append({"name": r.ident(), "default": "default" in iattrs})
        r.expect(";")
    r.expect(";")
    return {"kind": "coclass", "name": name, "attrs": attrs, "uuid": attrs["uuid"], "implemented": implemented}


# ---- the model ----

# IDL type -> (C++ type, contract ParamType)
PARAM_TYPES = {
    "long": ("LONG", "Long"),
    "long*": ("LONG*", "LongPtr"),
    "INT": ("INT", "Int"),
    "UINT": ("UINT", "Uint"),
    "BSTR": ("BSTR", "Bstr"),
    "BSTR*": ("BSTR*", "BstrPtr"),
    "VARIANT*": ("VARIANT*", "VariantPtr"),
    "IUnknown*": ("IUnknown*", "UnknownPtr"),
    "IUnknown**": ("IUnknown**", "UnknownPtrPtr"),
    "IDispatch*": ("IDispatch*", "DispatchPtr"),
    "IDispatch**": ("IDispatch**", "DispatchPtrPtr"),
    "GUID*": ("GUID*", "GuidPtr"),
    "void**": ("void**", "VoidPtrPtr"),
}
# Record fields: C++ type, ParamType, size and alignment on 32-bit Windows.
FIELD_TYPES = {
    "UINT": ("UINT", "Uint", 4),
    "GUID*": ("GUID*", "GuidPtr", 4),
    # The record's name characters: unsigned 16-bit in the library, WCHAR in C++.
    "COMOBJS_NAME_CHAR[30]": ("WCHAR", "UshortArray30", 60),
}
STANDARD_BASES = {"IUnknown": 3, "IDispatch": 7}
DISPID_NAMES = {"DISPID_VALUE": 0, "DISPID_NEWENUM": -4}
CUSTOM_MEMID = 0x60010000
PARAM_FLAGS = {("in",): "kIn", ("out",): "kOut", ("out", "retval"): "kRetval"}
INVOKE = {"propget": ("kGet", "get_"), "propput": ("kPut", "put_"), "propputref": ("kPutRef", "putref_")}


def guid_fields(text, where):
    m = re.fullmatch(r"([0-9A-Fa-f]{8})-([0-9A-Fa-f]{4})-([0-9A-Fa-f]{4})-([0-9A-Fa-f]{4})-([0-9A-Fa-f]{12})", text)
    if not m:
        raise IdlError(f"{where}: malformed uuid {text}")
    d4 = m.group(4) + m.group(5)
    return ([f"0x{m.group(1).upper()}", f"0x{m.group(2).upper()}", f"0x{m.group(3).upper()}"] +
            [f"0x{d4[i:i + 2].upper()}" for i in range(0, 16, 2)])


def build_model(lib):
    records = {rec["name"]: rec for rec in lib["records"]}
    interfaces = lib["interfaces"]

    def param_type(ctype, where):
        if ctype.rstrip("*") in records and ctype.endswith("*") and ctype.count("*") == 1:
            return ctype, "RecordPtr"
        if ctype not in PARAM_TYPES:
            raise IdlError(f"{where}: parameter type {ctype} is not one the contract describes")
        return PARAM_TYPES[ctype]

    # Slots and member ids, base first.
    for name in lib["statements"]:
        if name in interfaces:
            resolve_interface(interfaces[name], interfaces, param_type)

    # Index order: each statement in turn; a class adds the interfaces it
    # lists right after itself, an interface the records its members use.
    order = []

    def add(name):
        if name in order:
            return
        if name in interfaces:
            item = interfaces[name]
            if item["base"] in interfaces:
                add(item["base"])
            order.append(name)
            for member in item["members"]:
                for p in member["params"]:
                    rec = p["type"].rstrip("*")
                    if rec in records:
                        add(rec)
        elif name in lib["coclasses"]:
            order.append(name)
            for entry in lib["coclasses"][name]["implemented"]:
                if entry["name"] not in interfaces:
                    raise IdlError(f"coclass {name} lists {entry['name']}, which the library does not declare")
                add(entry["name"])
        elif name in records:
            order.append(name)
    for name in lib["statements"]:
        add(name)
    return records, order


def resolve_interface(item, interfaces, param_type):
    if "slot_end" in item:
        return
    base = item["base"]
    if base in STANDARD_BASES:
        first = STANDARD_BASES[base]
        want = "IDispatch" if item["kind"] == "dual" else "IUnknown"
        if base != want:
            raise IdlError(f"{item['name']}: a {item['kind']} interface derives from {want}")
    elif base in interfaces:
        resolve_interface(interfaces[base], interfaces, param_type)
        if interfaces[base]["kind"] != item["kind"]:
            raise IdlError(f"{item['name']}: its base {base} is of another kind")
        first = interfaces[base]["slot_end"]
    else:
        raise IdlError(f"{item['name']}: unknown base {base}")
    for i, member in enumerate(item["members"]):
        where = f"line {member['line']}, {item['name']}::{member['name']}"
        attrs = member["attrs"]
        kinds = [k for k in INVOKE if k in attrs]
        if len(kinds) > 1:
            raise IdlError(f"{where}: more than one property kind")
        member["invkind"], prefix = INVOKE[kinds[0]] if kinds else ("kFunc", "")
        member["cpp"] = prefix + member["name"]
        member["slot"] = first + i
        if item["kind"] == "dual":
            if attrs.get("id") is None:
                raise IdlError(f"{where}: a dual interface's member needs an id")
            ident = attrs["id"]
            member["memid"] = ident if ident in DISPID_NAMES else str(int(ident, 0))
        else:
            if "id" in attrs:
                raise IdlError(f"{where}: custom members take the library's default ids")
            member["memid"] = f"kCustomMemid + {i}"
        member["help"] = unquote(attrs["helpstring"], Reader(""), where) if "helpstring" in attrs else None
        for p in member["params"]:
            flags = tuple(k for k in ("in", "out", "retval") if k in p["attrs"])
            if flags not in PARAM_FLAGS or set(p["attrs"]) - {"in", "out", "retval"}:
                raise IdlError(f"{where}: parameter attributes {sorted(p['attrs'])} are not read")
            p["flags"] = PARAM_FLAGS[flags]
            p["cpp_type"], p["param_type"] = param_type(p["type"], where)
    item["slot_end"] = first + len(item["members"])


# ---- writing ----

HEADER = "// Generated from comobjs.idl by contract/generate_contract.py; edit the IDL.\n"


def cpp_header(lib, records):
    out = [HEADER, "#pragma once\n\n#include \"kit/interface_traits.h\"\n#include \"platform/windows_api.h\"\n\n",
           "#define COMOBJS_GUID(name, l, w1, w2, b1, b2, b3, b4, b5, b6, b7, b8) EXTERN_C const GUID name;\n",
           "#include \"contract/guids.inc\"\n#undef COMOBJS_GUID\n\n"]
    for rec in records.values():
        # Natural layout on each width, as in the header widl makes: 32-bit
        # and 64-bit clients and the module agree on offsets and alignment.
        out.append(f"struct {rec['name']} {{\n")
        for f in rec["fields"]:
            key = f["type"] + (f"[{f['count']}]" if f["count"] else "")
            if key not in FIELD_TYPES:
                raise IdlError(f"record field type {key} is not one the contract describes")
            cpp = FIELD_TYPES[key][0]
            out.append(f"    {cpp} {f['name']}{'[%d]' % f['count'] if f['count'] else ''};\n")
        out.append("};\n\n")
    names = [n for n in lib["statements"] if n in lib["interfaces"]]
    for name in names:
        item = lib["interfaces"][name]
        out.append(f"struct {name} : {item['base']} {{\n")
        for m in item["members"]:
            params = ", ".join(f"{p['cpp_type']} {p['name'] or 'newVal'}" for p in m["params"])
            out.append(f"    STDMETHOD({m['cpp']})({params}) = 0;\n")
        out.append("};\n\n")
    for name in names:
        item = lib["interfaces"][name]
        out.append(f"KIT_DECLARE_INTERFACE({name}, {item['base']}, IID_{name})\n")
    return "".join(out)


def guids_inc(lib, order):
    out = [HEADER, "// COMOBJS_GUID(name, the 11 fields of the GUID), defined by the includer.\n"]
    rows = [(f"LIBID_{lib['name']}", lib["attrs"]["uuid"])]
    for name in order:
        if name in lib["interfaces"]:
            rows.append((f"IID_{name}", lib["interfaces"][name]["uuid"]))
        elif name in lib["coclasses"]:
            rows.append((f"CLSID_{name}", lib["coclasses"][name]["uuid"]))
    for const, text in rows:
        out.append(f"COMOBJS_GUID({const}, {', '.join(guid_fields(text, const))})\n")
    return "".join(out)


def u16(s):
    return "nullptr" if s is None else f'u"{s}"'


def table_inc(lib, records, order):
    out = [HEADER, "// Included by contract_table.cpp inside its namespace.\n\n"]
    index = {name: i for i, name in enumerate(order)}
    for name in order:
        if name in lib["interfaces"]:
            item = lib["interfaces"][name]
            rows = []
            for m in item["members"]:
                pname = f"k{name}_{m['cpp']}_params"
                if m["params"]:
                    ps = ", ".join(f"{{{u16(p['name'])}, ParamType::{p['param_type']}, {p['flags']}}}"
                                   for p in m["params"])
                    out.append(f"const ParamInfo {pname}[] = {{{ps}}};\n")
                else:
                    pname = "nullptr"
                rows.append(f"    {{{u16(m['name'])}, {m['memid']}, {m['invkind']}, {m['slot']}, {u16(m['help'])}, "
                            f"{pname}, {len(m['params'])}}},\n")
            if rows:
                out.append(f"const MemberInfo k{name}_members[] = {{\n{''.join(rows)}}};\n\n")
        elif name in lib["coclasses"]:
            item = lib["coclasses"][name]
            ids = ", ".join(f"&IID_{e['name']}" for e in item["implemented"])
            out.append(f"const GUID* const k{name}_implemented[] = {{{ids}}};\n\n")
        elif name in records:
            rows, offset = [], 0
            for i, f in enumerate(records[name]["fields"]):
                key = f["type"] + (f"[{f['count']}]" if f["count"] else "")
                _, ptype, size = FIELD_TYPES[key]
                align = min(size, 4)
                offset = (offset + align - 1) // align * align
                rows.append(f"    {{{u16(f['name'])}, 0x{0x40000000 + i:08X}, ParamType::{ptype}, {offset}}},\n")
                offset += size
            records[name]["size"] = (offset + 3) // 4 * 4
            out.append(f"const FieldInfo k{name}_fields[] = {{\n{''.join(rows)}}};\n\n")
    out.append(f"constexpr UINT kTypeCount = {len(order)};\nextern const TypeEntry kTypes[kTypeCount];\n\n")
    out.append("// Index order of the library's type infos.\nconst TypeEntry kTypes[kTypeCount] = {\n")
    for i, name in enumerate(order):
        if name in lib["interfaces"]:
            item = lib["interfaces"][name]
            help_ = unquote(item["attrs"].get("helpstring"), Reader(""), name) if "helpstring" in item["attrs"] else None
            members = f"k{name}_members, CountOf(k{name}_members)" if item["members"] else "nullptr, 0"
            if item["kind"] == "dual":
                base = f"&kTypes[{index[item['base']]}]" if item["base"] in index else "nullptr"
                out.append(f"    /* {i:2} */ Dual({u16(name)}, &IID_{name}, {u16(help_)}, {base}, {members}),\n")
            else:
                out.append(f"    /* {i:2} */ Custom({u16(name)}, &IID_{name}, {u16(help_)}, {members}),\n")
        elif name in lib["coclasses"]:
            item = lib["coclasses"][name]
            help_ = unquote(item["attrs"].get("helpstring"), Reader(""), name) if "helpstring" in item["attrs"] else None
            out.append(f"    /* {i:2} */ Class({u16(name)}, &CLSID_{name}, {u16(help_)}, k{name}_implemented, "
                       f"CountOf(k{name}_implemented)),\n")
        else:
            out.append(f"    /* {i:2} */ Record({u16(name)}, k{name}_fields, CountOf(k{name}_fields), "
                       f"{records[name]['size']}),\n")
    out.append("};\n\n")
    attrs = lib["attrs"]
    major, _, minor = (attrs.get("version") or "0.0").partition(".")
    help_ = unquote(attrs["helpstring"], Reader(""), "library") if "helpstring" in attrs else None
    out.append(f"const LibraryInfo kLibrary = {{{u16(lib['name'])}, &LIBID_{lib['name']}, {int(major)}, "
               f"{int(minor or 0)}, {attrs.get('lcid', '0')}, {u16(help_)}, kTypes, kTypeCount}};\n")
    return "".join(out)


def members_inc(lib):
    out = [HEADER, "// COMOBJS_DUAL(I, members...) and COMOBJS_CUSTOM(I, members...), each member\n"
                   "// COMOBJS_MEMBER(I, C++ method) in slot order; defined by the includer.\n"]
    for name in lib["statements"]:
        if name in lib["interfaces"]:
            item = lib["interfaces"][name]
            macro = "COMOBJS_DUAL" if item["kind"] == "dual" else "COMOBJS_CUSTOM"
            members = "".join(f", COMOBJS_MEMBER({name}, {m['cpp']})" for m in item["members"])
            out.append(f"{macro}({name}{members})\n")
    return "".join(out)


def check_registrations(lib, path):
    """The registration table names exactly the IDL's coclasses, with their CLSIDs and descriptions."""
    with open(path, encoding="utf-8") as f:
        text = f.read()
    q = r'"([^"]*)"'
    rows = re.findall(rf"^COMOBJS_CLASS\((\w+),\s*{q},\s*{q},\s*{q},\s*(true|false)\)", text, re.M)
    problems = []
    seen = set()
    for name, _progid, description, clsid_text, _programmable in rows:
        item = lib["coclasses"].get(name)
        if item is None:
            problems.append(f"{name} is no coclass of the IDL")
            continue
        if name in seen:
            problems.append(f"{name} has two rows")
        seen.add(name)
        if clsid_text.upper() != "{" + item["uuid"].upper() + "}":
            problems.append(f"{name}: CLSID {clsid_text}, the IDL says {{{item['uuid']}}}")
        help_ = unquote(item["attrs"].get("helpstring"), Reader(""), f"coclass {name}")
        if description != help_:
            problems.append(f"{name}: description \"{description}\", the IDL says \"{help_}\"")
    for name in lib["coclasses"]:
        if name not in seen:
            problems.append(f"coclass {name} has no row")
    libs = re.findall(rf"^COMOBJS_TYPELIB\({q},\s*{q}\)", text, re.M)
    lib_help = unquote(lib["attrs"].get("helpstring"), Reader(""), "library")
    if len(libs) != 1 or libs[0][0].upper() != "{" + lib["attrs"]["uuid"].upper() + "}" or libs[0][1] != lib_help:
        problems.append("COMOBJS_TYPELIB must name the library's GUID and help string")
    if problems:
        raise IdlError(f"{path} disagrees with the IDL:\n  " + "\n  ".join(problems))


def write_if_changed(path, text):
    try:
        with open(path, encoding="utf-8") as f:
            if f.read() == text:
                return
    except FileNotFoundError:
        pass
    tmp = path + ".tmp"
    with open(tmp, "w", encoding="utf-8") as f:
        f.write(text)
    os.replace(tmp, path)


def main(argv):
    if len(argv) != 4:
        print(__doc__.strip().split("\n\n")[1], file=sys.stderr)
        return 2
    idl, registrations, outdir = argv[1], argv[2], argv[3]
    try:
        with open(idl, encoding="utf-8") as f:
            lib = parse(f.read())
        records, order = build_model(lib)
        check_registrations(lib, registrations)
        files = {
            "comobjs_idl.h": cpp_header(lib, records),
            "guids.inc": guids_inc(lib, order),
            "contract_table.inc": table_inc(lib, records, order),
            "interface_members.inc": members_inc(lib),
        }
    except (IdlError, OSError) as e:
        print(f"{idl}: {e}", file=sys.stderr)
        return 1
    os.makedirs(outdir, exist_ok=True)
    for name, text in files.items():
        write_if_changed(os.path.join(outdir, name), text)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
