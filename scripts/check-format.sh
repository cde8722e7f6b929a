#!/usr/bin/env bash
# Fails when a C++ file differs from what clang-format makes of it (.clang-format at
# the root). It compares clang-format's output with the file itself, since the
# --dry-run check of clang-format 14 misreads the Chinese namespace comments.
set -euo pipefail
cd "$(dirname "$0")/.."
status=0
while IFS= read -r file; do
    if ! clang-format --style=file "$file" | cmp -s - "$file"; then
        echo "not formatted: $file (run: clang-format -i $file)" >&2
        status=1
    fi
done < <(git ls-files '*.cpp' '*.h' 2>/dev/null ||
         find src app tools tests bench -name '*.cpp' -o -name '*.h')
[ $status -eq 0 ] && echo "format: every C++ file as clang-format writes it"
exit $status
