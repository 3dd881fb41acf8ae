#!/usr/bin/env bash
# The MSI package under Wine, in a 64-bit prefix of its own (so that nothing
# registered by other tests is mistaken for ours): install; run the installed
# script examples, the script companion's test, the table of the contract's
# failing calls (VBScript and JScript), the C client and the C++ examples;
# follow every link of the installed documents; run the installed tool;
# run an MTA client; install the next version over it, then uninstall and read
# the registry back; then the same rows and client after regsvr32.
#   msi_test.sh WIDTH MSI NEXT_MSI NEXT_VERSION COMPANION_ROWS ROWS CLIENT_DIR [CLIENT MANIFEST MODULE]
# WIDTH is 32 or 64; COMPANION_ROWS and ROWS the registry rows the package
# must write for the companion and the module; CLIENT_DIR the clients the
# install test built against the installed package; CLIENT, MANIFEST and
# MODULE (32-bit only) check registration-free use with the shipped manifest
# first. All scripts of one width run from one batch file: one cmd process.
# From the environment: COMOBJS_APARTMENT_TEST, the apartment test of this
# width (an MTA client after the install); COMOBJS_SHIP_MODULE, the module
# regsvr32 registers for the comparison with the package's rows;
# COMOBJS_OTHER_WIDTH_MSI (64-bit only), the 32-bit package installed beside
# this one.
set -u
width="$1"; msi="$(realpath "$2")"; next_msi="$(realpath "$3")"; next_version="$4"
companion_rows="$5"; rows="$6"; client_dir="$(realpath "$7")"; client="${8:-}"; manifest="${9:-}"; module="${10:-}"
here="$(cd "$(dirname "$0")" && pwd)"
COMOBJS_WINE_ARCH=win64
COMOBJS_WINEPREFIX64="$(cd "$here/../.." && pwd)/build/wineprefix-msi"
. "$here/../../scripts/wine-env.sh"
wine64="$COMOBJS_WINE"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0
check() { if eval "$2"; then echo "ok $1"; else echo "FAIL $1"; failures=$((failures + 1)); fi; }
winpath() { printf 'Z:%s' "$1" | tr '/' '\\'; }

if [ "$width" = 32 ]; then
    folder="$WINEPREFIX/drive_c/Program Files (x86)/COMOBJS"
    winfolder='C:\Program Files (x86)\COMOBJS'
    host=(wine 'C:\windows\syswow64\cmd.exe')
    classes_root='HKEY_LOCAL_MACHINE\Software\Wow6432Node\Classes'
    platform=win32
else
    folder="$WINEPREFIX/drive_c/Program Files/COMOBJS"
    winfolder='C:\Program Files\COMOBJS'
    host=("$wine64" 'C:\windows\system32\cmd.exe')
    classes_root='HKEY_LOCAL_MACHINE\Software\Classes'
    platform=win64
fi

# A prefix left with a package in it by an interrupted run is made afresh.
if [ -d "$WINEPREFIX/drive_c/Program Files/COMOBJS" ] || [ -d "$WINEPREFIX/drive_c/Program Files (x86)/COMOBJS" ]; then
    wineserver -k 2>/dev/null
    rm -rf "$WINEPREFIX"
fi
comobjs_wine_prefix

# The registry as "key|name|value" lines (lower-case key and name), from one export.
export_registry() {
    rm -f "$work/export.reg"
    "$wine64" regedit /E "$(winpath "$work/export.reg")" 'HKEY_LOCAL_MACHINE\Software' >/dev/null 2>&1
    iconv -f UTF-16 -t UTF-8 "$work/export.reg" 2>/dev/null | tr -d '\r' | awk '
        /^\[/ { key = tolower(substr($0, 2, length($0) - 2)); print key "|+|"; next }
        /^@=/ { v = substr($0, 3); gsub(/^"|"$/, "", v); gsub(/\\\\/, "\\", v); print key "|@|" v; next }
        /^"/ { n = $0; sub(/"=.*/, "", n); sub(/^"/, "", n); v = $0; sub(/^"[^"]*"=/, "", v);
               gsub(/^"|"$/, "", v); gsub(/\\\\/, "\\", v); print key "|" tolower(n) "|" v }' > "$work/registry.txt"
}
# Every row of a registration table (FILE), as the package must have written
# it; PLACEHOLDER in the rows stands for the installed DLL (NAME):
# expected_rows FILE PLACEHOLDER NAME [CLASSES_ROOT PLATFORM FOLDER] (this
# width's by default).
expected_rows() {
    local root="${4:-$classes_root}" plat="${5:-$platform}" dir="${6:-$winfolder}"
    module_path="$dir\\$3"
    while IFS='|' read -r key name value; do
        [ -n "$key" ] || continue
        key="$(printf '%s\\%s' "$root" "$key" | tr 'A-Z' 'a-z')"
        key="${key//\\win32/\\$plat}"
        value="${value//\[$2\]/$module_path}"
        value="${value//\[FOLDER\]/$dir\\}"
        name="$(printf '%s' "$name" | tr 'A-Z' 'a-z')"
        printf '%s|%s|%s\n' "$key" "$name" "$value"
    done < "$1"
}
# The registry's values under the keys the expected rows name (a class, an
# interface, the library, an AppID, a ProgID), against the expected rows:
# nothing missing and nothing more. Keys are compared below either classes
# root: Wine's installer writes a 32-bit package's shared keys (ProgIDs,
# AppID, TypeLib) below Wow6432Node\Classes, its regsvr32 below Classes.
# ours_exactly LABEL EXPECTED_FILE
ours_exactly() {
    awk -F'|' '
        function norm(k) { sub(/^hkey_local_machine\\software\\(wow6432node\\)?classes\\/, "", k); return k }
        FNR == NR {
            k = norm($1); n = split(k, part, "\\")
            top = part[1]; if (top ~ /^(clsid|interface|typelib|appid)$/) top = top "\\" part[2]
            roots[top] = 1
            if ($2 != "+") want[k "|" $2 "|" $3] = 1
            next
        }
        $2 == "+" { next }
        {
            k = norm($1); mine = 0
            for (r in roots) if (k == r || index(k, r "\\") == 1) { mine = 1; break }
            if (!mine) next
            row = k "|" $2 "|" $3
            if (row in seen) next
            seen[row] = 1
            if (row in want) delete want[row]; else print "more: " row
        }
        END { for (w in want) print "missing: " w }' "$2" "$work/registry.txt" > "$work/diff.txt"
    check "$1 ($(grep -vc '|+|' "$2") values)" "[ ! -s \"\$work/diff.txt\" ]"
    [ -s "$work/diff.txt" ] && head -20 "$work/diff.txt"
}
# An MTA client of one width on what is registered: apartment_test --mta.
mta_client() {  # LABEL WINE EXE
    local out
    out="$("$2" "$(winpath "$3")" --mta - "$(winpath "$COMOBJS_ROOT/examples/catalogue")" "$(winpath "$work/apartments")" 2>&1 | tr -d '\r')"
    check "$1" "[ \"\$(printf '%s\n' \"\$out\" | tail -1)\" = 'END 0' ]"
    printf '%s\n' "$out" | grep -v '^ok \|^END ' | head -20
}

if [ -n "$client" ]; then
    # Registration-free: the shipped manifest beside a client and the module, nothing registered.
    mkdir "$work/regfree"
    cp "$client" "$module" "$work/regfree/"
    cp "$manifest" "$work/regfree/$(basename "$client").manifest"
    out="$(wine "$(winpath "$work/regfree/$(basename "$client")")" "$(winpath "$COMOBJS_ROOT/examples/catalogue/tools.ini")" 2>&1 | tr -d '\r')"
    check "registration-free client with the shipped manifest" "grep -q 'collection Scanner tools: 4 entries' <<<\"\$out\""
fi

"$wine64" msiexec /i "$(winpath "$msi")" /qn; check "msiexec /i succeeds" "[ $? -eq 0 ]"
check "module installed" "[ -f \"\$folder/comobjs.dll\" ]"
check "tool installed" "[ -f \"\$folder/comobjs-catalogue.exe\" ]"

check "script companion installed" "[ -f \"\$folder/comobjs-catalogues.dll\" ]"
check "documents installed" "[ -f \"\$folder/docs/objects.md\" ] && [ -f \"\$folder/tools/README.md\" ]"

# Every relative link of every installed page leads to an installed file.
out="$("${COMOBJS_PYTHON:-python3}" "$COMOBJS_ROOT/tests/install/check_links.py" "$folder" 10 2>&1)"
check "installed documents: every relative link resolves inside the folder" "[ $? -eq 0 ]"
printf '%s\n' "$out"

# The scripts and clients, as installed, from one batch file. Each writes its
# own output file; the catalogue and the pages are the installed ones.
mkdir "$work/out"
out_w="$(winpath "$work/out")"
cat_w="$winfolder\\examples\\catalogue\\tools.ini"
tests_w="$(winpath "$COMOBJS_ROOT/tests/install")"
clients_w="$(winpath "$client_dir")"
{
    echo '@echo off'
    echo "cscript //nologo \"$winfolder\\examples\\scripts\\list_catalogue.vbs\" > \"$out_w\\list.out\" 2>&1"
    echo "\"$clients_w\\example_c_client.exe\" \"$cat_w\" - \"$out_w\\reference.ini\" > \"$out_w\\c_client.out\" 2>&1"
    echo "cscript //nologo \"$tests_w\\companion_test.vbs\" \"$cat_w\" \"$out_w\" > \"$out_w\\companion.out\" 2>&1"
    for lang in vbs js; do
        echo "cscript //nologo \"$tests_w\\contract_failures.$lang\" \"$winfolder\\docs\\objects.md\" \"$cat_w\" > \"$out_w\\failures_$lang.out\" 2>&1"
    done
    for example in context_id run_strings collector catalogues; do
        for lang in vbs js; do
            echo "cscript //nologo \"$winfolder\\examples\\objects\\$example.$lang\" > \"$out_w\\example_$example.$lang.out\" 2>&1"
        done
    done
    echo "\"$clients_w\\objects_context_id.exe\" > \"$out_w\\example_context_id.cpp.out\" 2>&1"
    echo "\"$clients_w\\objects_run_strings.exe\" \"$cat_w\" > \"$out_w\\example_run_strings.cpp.out\" 2>&1"
    echo "\"$clients_w\\objects_collector.exe\" > \"$out_w\\example_collector.cpp.out\" 2>&1"
} | sed 's/$/\r/' > "$work/run.cmd"
started=$SECONDS
"${host[@]}" /c "$(winpath "$work/run.cmd")" >/dev/null 2>&1
echo "scripts and clients ran in $((SECONDS - started)) s"
# Their outputs, indented: their own END lines are not this test's.
for f in "$work"/out/*.out; do printf '  == %s\n' "$(basename "$f")"; tr -d '\r' < "$f" | sed 's/^/  /'; done
o="$work/out"
check "script example lists the catalogue" "tr -d '\r' < \"\$o/list.out\" | grep -qxF 'Collection Scanner tools: 4 entries'"
check "script example finds by ID" "grep -qF 'IDFind(8): Scan photo' \"\$o/list.out\""
check "script example reaches its end" "[ \"\$(tr -d '\r' < \"\$o/list.out\" | tail -1)\" = done ]"
check "C client of the installed header loads and saves" "grep -q 'saved to' \"\$o/c_client.out\""
check "companion: load, save, load again; its failures with source and description" "grep -qx 'END 0' <(tr -d '\r' < \"\$o/companion.out\")"
check "companion's Save is byte for byte the module's IniSave" "cmp -s \"\$o/reference.ini\" \"\$o/companion.ini\""
check "contract failures from VBScript as docs/objects.md lists them" "grep -qx 'END 0' <(tr -d '\r' < \"\$o/failures_vbs.out\")"
check "contract failures from JScript as docs/objects.md lists them" "grep -qx 'END 0' <(tr -d '\r' < \"\$o/failures_js.out\")"
for f in "$o"/example_*.out; do
    name="$(basename "$f" .out)"
    check "docs/objects.md example ${name#example_} runs to its end" "[ \"\$(tr -d '\r' < \"\$f\" | tail -1)\" = done ]"
done

catalogue="$(winpath "$COMOBJS_ROOT/examples/catalogue/tools.ini")"
out="$("${host[0]}" "$winfolder\\comobjs-catalogue.exe" list "$catalogue" 2>&1 | tr -d '\r')"
check "installed tool lists the catalogue" "grep -q 'Scan photo' <<<\"\$out\""
printf '%s\n' "$out"

export_registry
expected_rows "$rows" MODULE comobjs.dll > "$work/expected.txt"
missing="$(grep -vxFf "$work/registry.txt" "$work/expected.txt")"
check "every registration row written ($(wc -l < "$work/expected.txt") rows)" "[ -z \"\$missing\" ]"
[ -z "$missing" ] || printf 'missing: %s\n' "$missing"
expected_rows "$companion_rows" COMPANION comobjs-catalogues.dll > "$work/expected_companion.txt"
missing="$(grep -vxFf "$work/registry.txt" "$work/expected_companion.txt")"
check "every companion row written ($(wc -l < "$work/expected_companion.txt") rows)" "[ -z \"\$missing\" ]"
[ -z "$missing" ] || printf 'missing: %s\n' "$missing"
ours_exactly "the package writes exactly the registration table's rows" "$work/expected.txt"
ours_exactly "the package writes exactly the companion's rows" "$work/expected_companion.txt"
if [ -n "${COMOBJS_APARTMENT_TEST:-}" ]; then
    mta_client "an MTA client of every class after the package" "${host[0]}" "$COMOBJS_APARTMENT_TEST"
fi

# Version N+1 over N: one product left, at N+1.
"$wine64" msiexec /i "$(winpath "$next_msi")" /qn; check "msiexec /i of $next_version succeeds" "[ $? -eq 0 ]"
export_registry
products="$(grep -i '\\currentversion\\uninstall\\.*|displayname|Orvex Common Objects' "$work/registry.txt" | cut -d'|' -f1)"
check "one product installed after the upgrade" "[ \"\$(printf '%s\n' \"\$products\" | grep -c .)\" -eq 1 ]"
check "the product is at $next_version" "grep -qixF \"\$products|displayversion|$next_version\" \"\$work/registry.txt\""
check "one module file" "[ \"\$(find \"\$WINEPREFIX/drive_c\" -iname comobjs.dll | wc -l)\" -eq 1 ]"

"$wine64" msiexec /x "$(winpath "$next_msi")" /qn; check "msiexec /x succeeds" "[ $? -eq 0 ]"
export_registry
check "no file left" "[ -z \"\$(find \"\$WINEPREFIX/drive_c\" -iname 'comobjs*')\" ]"
# Our classes, interfaces, library, proxy/stub class, AppIDs and ProgIDs, and
# the companion's class, interface and library.
ours='697f[0-9a-f]{4}-0494-11d6|b97e9079|a577c78b|d35e4537|6c464b87|a12aa043|337b4cf1|f5a3b569|1f627454|36d466f3|d8e573bc|89411ab0|0237464c|cc40b67d|orvex|brakt|comobjs'
left="$(grep -iE "$ours" "$work/registry.txt")"
check "no key or value of ours left" "[ -z \"\$left\" ]"
[ -z "$left" ] || printf 'left: %s\n' "$left"

# regsvr32 writes the same rows as the package: the shipped module
# registered from a folder of its own, compared, and unregistered.
if [ -n "${COMOBJS_SHIP_MODULE:-}" ]; then
    mkdir -p "$work/regsvr32"
    cp "$COMOBJS_SHIP_MODULE" "$work/regsvr32/comobjs.dll"
    regdir="$(winpath "$work/regsvr32")"
    "${host[@]}" /c "regsvr32 /s $regdir\\comobjs.dll" >/dev/null 2>&1; check "regsvr32 succeeds" "[ $? -eq 0 ]"
    export_registry
    expected_rows "$rows" MODULE comobjs.dll "$classes_root" "$platform" "$regdir" > "$work/regsvr32.txt"
    ours_exactly "regsvr32 writes exactly the registration table's rows, as the package does" "$work/regsvr32.txt"
    if [ -n "${COMOBJS_APARTMENT_TEST:-}" ]; then
        mta_client "an MTA client of every class after regsvr32" "${host[0]}" "$COMOBJS_APARTMENT_TEST"
    fi
    "${host[@]}" /c "regsvr32 /u /s $regdir\\comobjs.dll" >/dev/null 2>&1; check "regsvr32 /u succeeds" "[ $? -eq 0 ]"
    export_registry
    left="$(grep -iE "$ours" "$work/registry.txt")"
    check "regsvr32 /u leaves no key or value of ours" "[ -z \"\$left\" ]"
    [ -z "$left" ] || printf 'left: %s\n' "$left"
fi

# Both widths in one prefix (64-bit only, given the 32-bit package): the
# 32-bit one removed first, this width's rows (the shared values included)
# stay and its MTA client still works; once this width is removed as well,
# nothing of ours is left but the 32-bit view's copies of the ProgIDs:
# Wine's installer writes a 32-bit component's Classes values below
# Wow6432Node, where Windows keeps one copy for both views, so the values
# the shared component wrote there stay with the width removed first.
if [ "$width" = 64 ]; then
    if [ -z "${COMOBJS_OTHER_WIDTH_MSI:-}" ] || [ ! -f "$COMOBJS_OTHER_WIDTH_MSI" ]; then
        echo "skipped: both widths installed, one removed (no 32-bit package at ${COMOBJS_OTHER_WIDTH_MSI:-?}: build preset win32-release first)"
    else
        started=$SECONDS
        other="$(winpath "$(realpath "$COMOBJS_OTHER_WIDTH_MSI")")"
        "$wine64" msiexec /i "$other" /qn; check "both widths: msiexec /i of the 32-bit package" "[ $? -eq 0 ]"
        "$wine64" msiexec /i "$(winpath "$msi")" /qn; check "both widths: msiexec /i of the 64-bit package" "[ $? -eq 0 ]"
        "$wine64" msiexec /x "$other" /qn; check "both widths: msiexec /x of the 32-bit package" "[ $? -eq 0 ]"
        export_registry
        missing="$(cat "$work/expected.txt" "$work/expected_companion.txt" | grep -vxFf "$work/registry.txt")"
        check "both widths, 32-bit removed: every 64-bit row of the module and the companion left, shared values included" "[ -z \"\$missing\" ]"
        [ -z "$missing" ] || printf 'missing: %s\n' "$missing"
        if [ -n "${COMOBJS_APARTMENT_TEST:-}" ]; then
            mta_client "both widths, 32-bit removed: the 64-bit MTA client of every class" "${host[0]}" "$COMOBJS_APARTMENT_TEST"
        fi
        "$wine64" msiexec /x "$(winpath "$msi")" /qn; check "both widths: msiexec /x of the 64-bit package" "[ $? -eq 0 ]"
        export_registry
        check "both widths removed: no file left" "[ -z \"\$(find \"\$WINEPREFIX/drive_c\" -iname 'comobjs*')\" ]"
        # A key line of the 32-bit view's ProgIDs is Wine's; every other key or value is ours.
        progids='^hkey_local_machine\\software\\(classes\\wow6432node|wow6432node\\classes)\\(orvex|brakt|comobjs)\.[a-z]+(\.1)?(\\(clsid|curver))?\|'
        left="$(grep -iE "$ours" "$work/registry.txt" | grep -vE "$progids")"
        check "both widths removed: no key or value of ours left (but the 32-bit view's ProgIDs)" "[ -z \"\$left\" ]"
        [ -z "$left" ] || printf 'left: %s\n' "$left"
        # (regedit exports the view under both of its names: each key counted once.)
        echo "note: $(grep -iE "$progids" "$work/registry.txt" | grep '|+|$' | sed -E 's/^.*\\(classes|wow6432node)\\//' | sort -u | wc -l) ProgID keys left in the 32-bit view"
        # Those keys removed, so that the next run of either width's test
        # starts from a prefix with nothing of ours in it.
        grep -iE "$progids" "$work/registry.txt" | grep '|+|$' | sed -E 's/^.*\\(classes|wow6432node)\\//; s/[\\|].*//' | sort -u |
            awk 'BEGIN { print "REGEDIT4" } { print "[-HKEY_LOCAL_MACHINE\\Software\\Wow6432Node\\Classes\\" $0 "]" }' |
            sed 's/$/\r/' > "$work/clear.reg"
        "$wine64" regedit /S "$(winpath "$work/clear.reg")" >/dev/null 2>&1
        export_registry
        left="$(grep -iE "$ours" "$work/registry.txt")"
        check "both widths removed: the 32-bit view's ProgIDs cleared for the next run" "[ -z \"\$left\" ]"
        [ -z "$left" ] || printf 'left: %s\n' "$left" | head -20
        echo "both widths ran in $((SECONDS - started)) s"
    fi
fi

wineserver -k 2>/dev/null
echo "END $failures"
[ "$failures" -eq 0 ]
