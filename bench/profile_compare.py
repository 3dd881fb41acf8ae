#!/usr/bin/env python3
"""The catalogue load and save of profile_bench done with Python's configparser.

    profile_compare.py FOLDER

reads FOLDER/catalogue_<n>.ini (written by `profile_bench --generate_catalogues`)
for n = 1,000, 10,000 and 100,000: a load parses the file and reads the 9 keys
of every entry; a save sets the 10 values of every entry and writes the file
once. Prints RESULT lines for bench/run_profile_bench.sh.
"""
import configparser
import os
import sys
import time

COLLECTION = "RunStrings"
KEYS = ["ID", "Name", "ModuleID", "Exe", "Params", "DisplayTitle", "DisplayMessage", "VuvedID"]


def entry_section(index):
    return f"{COLLECTION}.RunString:{index}"


def entry_value(key, index, round_):
    """As EntryValue in profile_catalogue.cpp."""
    n = str(index)
    r = f"-{round_}" if round_ else ""
    if key == "ID":
        return str(1000 + index)
    if key == "Name":
        return f"Entry {n}{r}"
    if key == "ModuleID":
        return "0x" + str(4096 + index % 64)
    if key == "Exe":
        return f"C:\\Program Files\\Suite\\tool{n}.exe"
    if key == "Params":
        return f'-run "{n}" -mode{r} ;no remark'
    if key == "DisplayTitle":
        return f"Title of entry {n}{r}"
    if key == "DisplayMessage":
        return f'"Message shown for entry {n}{r}"'
    return f"{index % 7},{index % 5}"


def load(path):
    start = time.perf_counter()
    parser = configparser.ConfigParser(interpolation=None, strict=False)
    parser.read(path, encoding="cp1252")
    parser.get(COLLECTION, "SameAs", fallback="")
    parser.get(COLLECTION, "Name", fallback="")
    count = parser.getint(COLLECTION, "Count", fallback=0)
    for i in range(count):
        section = entry_section(i)
        parser.get(section, "SameAs", fallback="")
        for key in KEYS:
            parser.get(section, key, fallback="")
    return time.perf_counter() - start, parser, count


def save(parser, count, path):
    start = time.perf_counter()
    parser.set(COLLECTION, "Name", COLLECTION)
    parser.set(COLLECTION, "Count", str(count))
    for i in range(count):
        section = entry_section(i)
        for key in KEYS:
            parser.set(section, key, entry_value(key, i, 1))
        parser.remove_option(section, "SameAs")
        parser.set(section, "ID", entry_value("ID", i, 1))
    with open(path, "w", encoding="cp1252", newline="\r\n") as out:
        parser.write(out, space_around_delimiters=False)
        out.flush()
        os.fsync(out.fileno())
    return time.perf_counter() - start


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    folder = sys.argv[1]
    for entries in (1000, 10000, 100000):
        path = os.path.join(folder, f"catalogue_{entries}.ini")
        if not os.path.exists(path):
            continue
        runs = 3 if entries <= 10000 else 1
        best_load = best_save = float("inf")
        for _ in range(runs):
            seconds, parser, count = load(path)
            best_load = min(best_load, seconds)
            best_save = min(best_save, save(parser, count, os.path.join(folder, f"python_save_{entries}.ini")))
        print(f"RESULT configparser load {entries} {best_load:.6f}")
        print(f"RESULT configparser save {entries} {best_save:.6f}", flush=True)


if __name__ == "__main__":
    main()
