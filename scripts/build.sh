#!/bin/sh
# Configures and builds qoRm2 into build/ (Release with debug info).
set -eu
cd "$(dirname "$0")/.."
# ccache, when installed, makes a second build of the same sources quick.
launcher=""
command -v ccache >/dev/null 2>&1 && launcher="-DCMAKE_CXX_COMPILER_LAUNCHER=ccache"
cmake -S . -B build -G Ninja $launcher "$@"
cmake --build build -j2
