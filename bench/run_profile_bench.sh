#!/usr/bin/env bash
# Runs the three catalogue benchmarks on the same files and prints one table:
# the profile engine (native, Google Benchmark), Python's configparser, and
# kernel32's profile functions under Wine (1,000 and 10,000 entries, each
# step stopped after a time budget).
#
#   bench/run_profile_bench.sh [budget seconds for kernel32, default 60]
#
# Needs the native and win32 builds (cmake --build --preset native / win32);
# NATIVE_BUILD and WIN32_BUILD name other build folders.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
native="${NATIVE_BUILD:-$root/build/native}"
win32="${WIN32_BUILD:-$root/build/win32}"
budget="${1:-60}"
engine="$native/bench/profile_bench"
kernel32="$win32/bench/profile_bench_kernel32.exe"
for program in "$engine" "$kernel32"; do
    [ -x "$program" ] || [ -f "$program" ] || { echo "missing $program (build it first)" >&2; exit 1; }
done

work="$(mktemp -d /tmp/profile-bench-run-XXXXXX)"
trap 'rm -rf "$work"' EXIT
"$engine" --generate_catalogues="$work"

echo "== profile engine" >&2
"$engine" --catalogue_dir="$work" --benchmark_min_time=0.2 | tee "$work/engine.txt" >&2
echo "== configparser" >&2
python3 "$root/bench/profile_compare.py" "$work" | tee "$work/python.txt" >&2
echo "== kernel32 under Wine (budget ${budget} s per step)" >&2
# Wine sees the Linux root as drive Z:.
"$root/scripts/wine-run.sh" "$kernel32" "Z:${work//\//\\}" "$budget" | tr -d '\r' | tee "$work/kernel32.txt" >&2

cat "$work"/engine.txt "$work"/python.txt "$work"/kernel32.txt | grep '^RESULT' | python3 -c '
import sys
rows = {}
for line in sys.stdin:
    parts = line.split()
    impl, op, entries = parts[1], parts[2], int(parts[3])
    if parts[4] == "partial":
        seconds, done, total = float(parts[5]), int(parts[6]), int(parts[7])
        text = ">%.0f s (%d%%, est. %.0f s)" % (seconds, 100 * done // total, seconds * total / max(done, 1))
    else:
        text = "%.4f s" % float(parts[4])
    rows.setdefault(entries, {})[impl + " " + op] = text
columns = ["engine load", "engine save", "configparser load", "configparser save", "kernel32 load", "kernel32 save"]
print("%-8s" % "entries" + "".join("%-26s" % c for c in columns))
for entries in sorted(rows):
    print("%-8d" % entries + "".join("%-26s" % rows[entries].get(c, "-") for c in columns))
'
# Nothing of Wine stays behind.
( . "$root/scripts/wine-env.sh"; wineserver -w ) || true
