#!/usr/bin/env bash
# regsvr32 writes exactly the registry data of the module's classes and
# /u removes it; finally the module is registered again for the other tests.
set -u
dll="$(realpath "$1")"
. "$(dirname "$0")/../../scripts/wine-env.sh"
comobjs_wine_prefix
windll="$(comobjs_winpath "$dll")"
failures=0
check() { if eval "$2"; then echo "ok $1"; else echo "FAIL $1"; failures=$((failures + 1)); fi; }
query() { "$COMOBJS_WINE" reg query "$1" /s 2>/dev/null | tr -d '\r'; }
exists() { "$COMOBJS_WINE" reg query "$1" >/dev/null 2>&1; }

"$COMOBJS_WINE" regsvr32 /s "$windll"; check "regsvr32 succeeds" "[ $? -eq 0 ]"
for entry in "Orvex.ComObjInit|OrvexComObjInit Class|{697F4202-0494-11d6-A2B0-0060B0FBD872}|yes" \
             "Orvex.Collector|OrvexCollector Class|{697F4201-0494-11d6-A2B0-0060B0FBD872}|no" \
             "Brakt.RunString|BraktRunString Class|{B97E9079-53EB-4895-9441-8DD4181772B9}|yes" \
             "Brakt.RunStrings|BraktRunStrings Class|{A577C78B-2724-4C2B-BDE3-EBF239F06B84}|yes" \
             "Brakt.RunStringCOB|BraktRunStringCOB Class|{D35E4537-3D54-4731-876A-7BEC087B73FA}|yes" \
             "Brakt.RunStringsCOB|BraktRunStringsCOB Class|{6C464B87-4DD9-4f8f-8CF1-C04D610494C5}|yes"; do
    IFS='|' read -r progid desc clsid programmable <<<"$entry"
    check "$progid class key" "exists 'HKCR\\CLSID\\$clsid'"
    clsid_out="$(query "HKCR\\CLSID\\$clsid")"
    check "$progid description" "grep -q 'REG_SZ *$desc' <<<\"\$clsid_out\""
    check "$progid apartment" "grep -q 'ThreadingModel *REG_SZ *Apartment' <<<\"\$clsid_out\""
    check "$progid inproc path" "grep -qi 'comobjs.dll' <<<\"\$clsid_out\""
    check "$progid ProgID" "grep -q 'REG_SZ *$progid.1' <<<\"\$clsid_out\""
    if [ "$programmable" = yes ]; then
        check "$progid Programmable" "grep -q 'Programmable' <<<\"\$clsid_out\""
    else
        check "$progid has no Programmable" "! grep -q 'Programmable' <<<\"\$clsid_out\""
    fi
    check "$progid version-independent ProgID" "query 'HKCR\\$progid' | grep -q 'CurVer'"
done
# The library's path for this module's width (the other width's stays apart).
platform=win32
[ "${COMOBJS_WINE_ARCH:-win32}" = win64 ] && platform=win64
check "type library registered for $platform" "query 'HKCR\\TypeLib\\{697F4101-0494-11D6-A2B0-0060B0FBD872}\\1.0\\409\\$platform' | grep -qiF '$windll'"

"$COMOBJS_WINE" regsvr32 /s /u "$windll"; check "regsvr32 /u succeeds" "[ $? -eq 0 ]"
check "class key removed" "! exists 'HKCR\\CLSID\\{697F4202-0494-11d6-A2B0-0060B0FBD872}'"
check "ProgID removed" "! exists 'HKCR\\Orvex.ComObjInit'"
check "CLSID key kept" "exists 'HKCR\\CLSID'"
check "type library unregistered" "! query 'HKCR\\TypeLib\\{697F4101-0494-11D6-A2B0-0060B0FBD872}' | grep -qi 'comobjs.dll'"

"$COMOBJS_WINE" regsvr32 /s "$windll"
echo "END $failures"
[ "$failures" -eq 0 ]
