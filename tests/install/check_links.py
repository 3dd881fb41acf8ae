#!/usr/bin/env python3
"""Every relative link of every markdown file under a folder resolves to a
file or folder inside that folder.

    check_links.py FOLDER [MINIMUM]

Links are [text](target) and reference definitions ([name]: target) outside
code; targets with a scheme (https:, mailto:) and bare #anchors are not
files. Fails naming each broken link; also fails when fewer than MINIMUM
links were followed, so that a page that lost its links is noticed.
"""
import os
import re
import sys

INLINE = re.compile(r"!?\[[^\]]*\]\(\s*<?([^)\s>]+)>?(?:\s+\"[^\"]*\")?\s*\)")
REFERENCE = re.compile(r"^\s{0,3}\[[^\]]+\]:\s*<?(\S+?)>?(?:\s+.*)?$")


def links(text):
    in_fence = False
    for line in text.splitlines():
        if re.match(r"^\s*(```|~~~)", line):
            in_fence = not in_fence
            continue
        if in_fence:
            continue
        line = re.sub(r"`[^`]*`", "", line)
        for m in INLINE.finditer(line):
            yield m.group(1)
        m = REFERENCE.match(line)
        if m:
            yield m.group(1)


def main(argv):
    if len(argv) not in (2, 3):
        print(__doc__, file=sys.stderr)
        return 2
    root = os.path.realpath(argv[1])
    minimum = int(argv[2]) if len(argv) == 3 else 1
    broken, followed, pages = [], 0, 0
    for folder, _, files in os.walk(root):
        for name in sorted(files):
            if not name.lower().endswith(".md"):
                continue
            pages += 1
            page = os.path.join(folder, name)
            with open(page, encoding="utf-8", errors="replace") as f:
                text = f.read()
            for target in links(text):
                if re.match(r"^[A-Za-z][A-Za-z0-9+.-]*:", target) or target.startswith("#"):
                    continue
                path = target.split("#", 1)[0].split("?", 1)[0]
                followed += 1
                resolved = os.path.realpath(os.path.join(folder, path.replace("%20", " ")))
                inside = resolved == root or resolved.startswith(root + os.sep)
                if path.startswith("/") or not inside or not os.path.exists(resolved):
                    broken.append(f"{os.path.relpath(page, root)}: {target}")
    for b in broken:
        print("broken link:", b)
    print(f"{followed} relative links in {pages} pages under {root}, {len(broken)} broken")
    if followed < minimum:
        print(f"expected at least {minimum} links")
        return 1
    return 1 if broken else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
