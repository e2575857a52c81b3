#!/bin/sh
# Installs what is missing, builds, and runs every test (headless); arguments
# go to CMake.
set -eu
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh "$@"
cd build
QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j2
