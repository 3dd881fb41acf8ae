#!/usr/bin/env bash
# What --dry-run prints is a patch: for a few edits of the example catalogue
# (a changed value, an added, a removed and a moved entry), patch -p0 and
# git apply -p0 turn the file into the one the real run writes.
# Arguments: the tool, the module to load, the example catalogue's folder;
# a tool ending in .exe runs under Wine.
set -u
tool="$1"
module="$2"
examples="$3"
run=("$tool")
if [[ "$tool" == *.exe ]]; then
    . "$(dirname "$0")/../../scripts/wine-env.sh"
    comobjs_wine_prefix
    run=("$COMOBJS_WINE" "$tool")
fi
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
status=0
edits=(
    "set --id 7 ModuleID=33 Exe=C:\\Scan\\new.exe"
    "add Name=Slide ID=9"
    "remove --entry 1"
    "move --entry 3 --to 0"
)
for edit in "${edits[@]}"; do
    read -r -a words <<<"$edit"
    for dir in real patched applied; do
        mkdir -p "$dir"
        cp "$examples/tools.ini" "$examples/texts.ini" "$dir/"
    done
    (cd real && "${run[@]}" --module "$module" "${words[0]}" tools.ini "${words[@]:1}" --dry-run >../edit.diff) ||
        { echo "FAIL: $edit: the dry run failed"; status=1; continue; }
    (cd real && "${run[@]}" --module "$module" -q "${words[0]}" tools.ini "${words[@]:1}") ||
        { echo "FAIL: $edit: the run failed"; status=1; continue; }
    (cd patched && patch -s -p0 <../edit.diff) || { echo "FAIL: $edit: patch refused the diff"; status=1; }
    (cd applied && git apply -p0 ../edit.diff) || { echo "FAIL: $edit: git apply refused the diff"; status=1; }
    cmp -s real/tools.ini patched/tools.ini || { echo "FAIL: $edit: patch gives another file"; status=1; }
    cmp -s real/tools.ini applied/tools.ini || { echo "FAIL: $edit: git apply gives another file"; status=1; }
    cmp -s real/tools.ini "$examples/tools.ini" && { echo "FAIL: $edit: nothing changed"; status=1; }
    [ "$status" -eq 0 ] && echo "ok: $edit"
    rm -rf real patched applied
done
exit "$status"
