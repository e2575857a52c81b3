#!/bin/sh
# Installs what is missing, builds, writes a small synthetic data set into
# demo-data/ (once) and starts qorm2 with its file dialogs opening there.
set -eu
cd "$(dirname "$0")/.."
# The interface starts in Japanese: a font with its characters ("-e" gives
# English).
scripts/setup.sh fonts-noto-cjk
scripts/build.sh
if [ ! -f demo-data/BG-0001.img ]; then
  build/tools/qorm2-ctgen -o demo-data --width 512 --height 256 --projections 360 \
    --axis h --cor-offset 1.5 --noise --truth 256
fi
cd demo-data
exec ../build/qorm2 -d "$(pwd)" "$@"
