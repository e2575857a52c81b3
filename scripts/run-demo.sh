#!/bin/sh
# Installs what is missing, builds the program and the data generator (not
# the tests), and opens qoRm2 on a reconstructed slice of a demo data set
# written into demo-data/ on the first run. Without a display the demo runs
# headless and says where its results are. "-e" starts it in English.
set -eu
cd "$(dirname "$0")/.."
echo "Checking the Debian packages qoRm2 needs ..."
# The interface starts in Japanese: a font with its characters.
scripts/setup.sh fonts-noto-cjk
echo "Building qorm2 and qorm2-ctgen into build/ (the first time takes a few minutes) ..."
cmake -S . -B build -G Ninja >/dev/null
cmake --build build -j2 --target qorm2 qorm2-ctgen
exec scripts/demo.sh "$@"
