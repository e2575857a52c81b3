#!/bin/sh
# Runs one libFuzzer target over N inputs, from its seed corpus in
# fuzz/corpus/TARGET. Builds build-fuzz (clang-14, QORM2_FUZZ) when needed.
#   scripts/fuzz.sh TARGET N [SECONDS]
# TARGET: hdf5 tiff itex metafile slicedata config. SECONDS caps the run
# (default 1800). Inputs the fuzzer keeps go to build-fuzz/corpus/TARGET,
# crashes to build-fuzz/crashes/TARGET; the seeds stay as they are.
set -eu
if [ $# -lt 2 ]; then
    echo "usage: $0 TARGET N [SECONDS]" >&2
    exit 2
fi
target=$1
runs=$2
seconds=${3:-1800}
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build-fuzz
seeds=$root/fuzz/corpus/$target
[ -d "$seeds" ] || { echo "no seed corpus $seeds" >&2; exit 2; }
if [ ! -f "$build/build.ninja" ]; then
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE= -DCMAKE_CXX_FLAGS="-O1 -gline-tables-only" \
        -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 -DQORM2_FUZZ=ON
fi
cmake --build "$build" --target "fuzz_$target"
mkdir -p "$build/corpus/$target" "$build/crashes/$target"
# libhdf5 leaks on the error paths of corrupt files and crashes inside
# itself on some (README, "Fuzzing the readers"); that is not ours to mend:
# the hdf5 target runs in fork mode and goes on past them, keeping each
# crashing input for a look.
leaks=
[ "$target" = hdf5 ] && leaks="-detect_leaks=0 -fork=2 -ignore_crashes=1 -ignore_ooms=1 -ignore_timeouts=1"
cd "$build/crashes/$target"
# Qt's offscreen platform for the picture readers; small inputs, a bound on
# memory and on the time of one input.
QT_QPA_PLATFORM=offscreen exec "$build/fuzz/fuzz_$target" -runs="$runs" \
    -max_total_time="$seconds" -max_len=65536 -rss_limit_mb=3072 -timeout=20 \
    -print_final_stats=1 $leaks "$build/corpus/$target" "$seeds"
