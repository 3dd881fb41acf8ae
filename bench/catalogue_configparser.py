#!/usr/bin/env python3
"""Python's configparser on a catalogue file, for catalogue_bench.

    catalogue_configparser.py FILE RUNS

Prints the best time in seconds of RUNS parses of FILE (read and split into
sections and keys, as a reader of the file must).
"""
import configparser
import sys
import time


def main():
    path, runs = sys.argv[1], int(sys.argv[2])
    best = float("inf")
    for _ in range(runs):
        start = time.perf_counter()
        parser = configparser.ConfigParser(interpolation=None, strict=False)
        parser.read(path, encoding="cp1252")
        best = min(best, time.perf_counter() - start)
        del parser
    print(f"{best:.6f}")


if __name__ == "__main__":
    main()
