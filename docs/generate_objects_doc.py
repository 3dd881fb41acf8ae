#!/usr/bin/env python3
"""Keeps the generated parts of docs/objects.md up to date.

    generate_objects_doc.py ROOT            rewrites docs/objects.md
    generate_objects_doc.py ROOT --check    fails, showing the difference, when it is not up to date
    generate_objects_doc.py ROOT --rows     prints the member rows the page holds (for the type library test)

Two kinds of region are generated; the text around them is written by hand:

  <!-- members: contract/comobjs.idl -->     a table of the members of every
  ...                                        dual interface of that IDL: DISPID,
  <!-- end -->                               kind, parameters and result

  <!-- example: examples/objects/x.vbs -->   the file, as a fenced block: the
  ...                                        examples the tests run are the ones
  <!-- end -->                               the page shows
"""
import difflib
import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "contract"))
import generate_contract as contract  # noqa: E402

DISPIDS = {"DISPID_VALUE": 0, "DISPID_NEWENUM": -4}
FENCES = {".vbs": "vbscript", ".js": "javascript", ".cpp": "cpp", ".c": "c"}
REGION = re.compile(r"(<!-- (members|example): ([^ ]+) -->\n)(.*?)(<!-- end -->)", re.S)


def kind(attrs):
    for k, name in (("propget", "get"), ("propput", "put"), ("propputref", "putref")):
        if k in attrs:
            return name
    return "method"


def param_text(p):
    text = f"{p['type']} {p['name']}" if p["name"] else p["type"]
    default = p["attrs"].get("defaultvalue")
    if default is not None:
        text += f" = {default}"
    return text


def member_rows(idl_path):
    """(interface, dispid, member, kind, parameters, result) for each member of each dual interface."""
    with open(idl_path, encoding="utf-8") as f:
        lib = contract.parse(f.read())
    rows = []
    for name in lib["statements"]:
        item = lib["interfaces"].get(name)
        if not item or item["kind"] != "dual":
            continue
        for m in item["members"]:
            ident = m["attrs"]["id"]
            dispid = DISPIDS[ident] if ident in DISPIDS else int(ident, 0)
            ins = [p for p in m["params"] if "retval" not in p["attrs"]]
            ret = [p for p in m["params"] if "retval" in p["attrs"]]
            result = ret[0]["type"][:-1] if ret else "-"
            params = ", ".join(param_text(p) for p in ins) or "-"
            rows.append((name, str(dispid), m["name"], kind(m["attrs"]), params, result))
    return rows


def members_table(idl_path):
    lines = ["| Interface | DISPID | Member | Kind | Parameters | Result |", "|---|---|---|---|---|---|"]
    for row in member_rows(idl_path):
        lines.append("| " + " | ".join(f"`{c}`" if c != "-" else "-" for c in row) + " |")
    return "\n".join(lines) + "\n"


def example_block(path):
    with open(path, encoding="utf-8") as f:
        text = f.read()
    if not text.endswith("\n"):
        text += "\n"
    return f"```{FENCES[os.path.splitext(path)[1]]}\n{text}```\n"


def regenerate(page):
    def fill(m):
        source = os.path.join(ROOT, m.group(3))
        body = members_table(source) if m.group(2) == "members" else example_block(source)
        return m.group(1) + body + m.group(5)
    return REGION.sub(fill, page)


def page_rows(page):
    """The rows of the page's member tables, as member_rows gives them."""
    rows = []
    for m in REGION.finditer(page):
        if m.group(2) != "members":
            continue
        for line in m.group(4).splitlines()[2:]:
            cells = [c.strip().strip("`") for c in line.strip().strip("|").split("|")]
            rows.append(tuple(cells))
    return rows


def main(argv):
    if len(argv) < 2 or len(argv) > 3:
        print(__doc__, file=sys.stderr)
        return 2
    path = os.path.join(argv[1], "docs", "objects.md")
    with open(path, encoding="utf-8") as f:
        page = f.read()
    mode = argv[2] if len(argv) == 3 else None
    if mode == "--rows":
        for row in page_rows(page):
            print("|".join(row))
        return 0
    fresh = regenerate(page)
    if mode == "--check":
        if fresh != page:
            sys.stdout.writelines(difflib.unified_diff(page.splitlines(True), fresh.splitlines(True),
                                                       "docs/objects.md", "generated"))
            print("docs/objects.md is not up to date: run docs/generate_objects_doc.py .", file=sys.stderr)
            return 1
        print(f"docs/objects.md is up to date ({len(page_rows(page))} members)")
        return 0
    if fresh != page:
        contract.write_if_changed(path, fresh)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
