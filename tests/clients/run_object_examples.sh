#!/usr/bin/env bash
# Runs the C++ examples of docs/objects.md as written, with the module
# registered in a registry file of their own (Linux).
#   run_object_examples.sh REGISTER MODULE CATALOGUE BIN_DIR
set -u
register="$1"; module="$2"; catalogue="$3"; bin="$4"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export COMOBJS_REGISTRY="$work/registry.txt"
"$register" "$module" >/dev/null || { echo "registration failed"; exit 1; }
failures=0
for example in context_id run_strings collector; do
    args=()
    [ "$example" = run_strings ] && args=("$catalogue")
    out="$("$bin/objects_$example" "${args[@]}" 2>&1)"; rc=$?
    printf '== %s\n%s\n' "$example" "$out"
    if [ $rc -ne 0 ] || [ "$(printf '%s\n' "$out" | tail -1)" != done ]; then
        echo "FAIL $example (exit $rc)"; failures=$((failures + 1))
    fi
done
echo "END $failures"
[ "$failures" -eq 0 ]
