#!/bin/sh
# Installs what is missing, builds, and starts qoRm2 on its demo data.
set -eu
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh
mkdir -p demo-data
cd demo-data
exec ../build/qorm2 -d "$(pwd)" "$@"
