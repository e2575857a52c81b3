#!/bin/sh
# Fails when a tracked C++ file differs from what clang-format makes of it;
# with --fix, formats them in place instead.
set -eu
cd "$(dirname "$0")/.."
CF=${CLANG_FORMAT:-clang-format}
if [ "${1:-}" = "--fix" ]; then
    git ls-files '*.cpp' '*.h' | xargs "$CF" -i --style=file
    exit 0
fi
bad=0
for f in $(git ls-files '*.cpp' '*.h'); do
    if ! "$CF" --style=file "$f" | cmp -s - "$f"; then
        echo "not formatted: $f (scripts/check-format.sh --fix)"
        bad=1
    fi
done
exit $bad
