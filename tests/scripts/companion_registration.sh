#!/usr/bin/env bash
# regsvr32 of the script companion writes every row the installers write for
# it (the same table, companion/registration.inc), and /u takes them all away.
#   companion_registration.sh COMPANION ROWS
set -u
dll="$(realpath "$1")"; rows="$2"
. "$(dirname "$0")/../../scripts/wine-env.sh"
comobjs_wine_prefix
windll="$(comobjs_winpath "$dll")"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0
check() { if eval "$2"; then echo "ok $1"; else echo "FAIL $1"; failures=$((failures + 1)); fi; }
platform=win32
[ "${COMOBJS_WINE_ARCH:-win32}" = win64 ] && platform=win64

# The companion's keys under HKEY_CLASSES_ROOT as "key|name|value" lines
# (lower-case key and name), from reg query of each.
export_classes() {
    for key in 'Comobjs.Catalogues' 'Comobjs.Catalogues.1' 'CLSID\{89411AB0-E4C7-4104-9032-8C001D712A96}' \
               'TypeLib\{0237464C-2C2A-49F4-8ECD-80544EEEEAEA}' 'Interface\{CC40B67D-8C88-4FC0-9626-E4CE69C4DC13}'; do
        "$COMOBJS_WINE" reg query "HKCR\\$key" /s 2>/dev/null
    done | tr -d '\r' | awk '
        /^HKEY_/ { key = tolower($0); sub(/^hkey_classes_root\\/, "", key); print key "|+|"; next }
        /^    / { line = substr($0, 5); i = index(line, "    "); if (i == 0) next
                  name = substr(line, 1, i - 1); rest = substr(line, i + 4); j = index(rest, "    ")
                  value = j ? substr(rest, j + 4) : ""
                  if (name == "(Default)") name = "@"
                  print key "|" tolower(name) "|" value }' > "$work/classes.txt"
}
folder="${windll%\\*}\\"
while IFS='|' read -r key name value; do
    [ -n "$key" ] || continue
    key="$(printf '%s' "$key" | tr 'A-Z' 'a-z')"
    key="${key//\\win32/\\$platform}"
    value="${value//\[COMPANION\]/$windll}"
    value="${value//\[FOLDER\]/$folder}"
    printf '%s|%s|%s\n' "$key" "$(printf '%s' "$name" | tr 'A-Z' 'a-z')" "$value"
done < "$rows" > "$work/expected.txt"

"$COMOBJS_WINE" regsvr32 /s "$windll"; check "regsvr32 succeeds" "[ $? -eq 0 ]"
export_classes
missing="$(grep -vixFf "$work/classes.txt" "$work/expected.txt")"
check "every installer row written ($(wc -l < "$work/expected.txt") rows)" "[ -z \"\$missing\" ]"
[ -z "$missing" ] || printf 'missing: %s\n' "$missing"

"$COMOBJS_WINE" regsvr32 /s /u "$windll"; check "regsvr32 /u succeeds" "[ $? -eq 0 ]"
export_classes
left="$(grep -iE '89411ab0-e4c7|0237464c-2c2a|cc40b67d-8c88|comobjs\.catalogues' "$work/classes.txt")"
check "no key of the companion left" "[ -z \"\$left\" ]"
[ -z "$left" ] || printf 'left: %s\n' "$left"
echo "END $failures"
[ "$failures" -eq 0 ]
