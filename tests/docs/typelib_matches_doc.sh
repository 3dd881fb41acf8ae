#!/usr/bin/env bash
# The member tables of docs/objects.md against the type libraries the
# module and the companion carry (read under Wine from the DLLs).
#   typelib_matches_doc.sh ROOT PYTHON PROGRAM MODULE COMPANION
set -u
root="$1"; python="$2"; program="$3"; module="$4"; companion="$5"
. "$root/scripts/wine-env.sh"
comobjs_wine_prefix
from_doc="$("$python" "$root/docs/generate_objects_doc.py" "$root" --rows)" || exit 1
from_lib="$("$COMOBJS_WINE" "$program" "$(comobjs_winpath "$module")" "$(comobjs_winpath "$companion")" | tr -d '\r')" || exit 1
if [ "$from_doc" != "$from_lib" ]; then
    echo "docs/objects.md and the type libraries differ (- page, + libraries):"
    diff <(printf '%s\n' "$from_doc") <(printf '%s\n' "$from_lib")
    exit 1
fi
echo "$(printf '%s\n' "$from_doc" | wc -l) members agree"
