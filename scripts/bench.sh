#!/bin/sh
# Installs Debian's ctsim (the reference the back-projection benchmark is
# compared with), builds the benchmarks into build/ and runs the kernel
# benchmark. Further arguments go to bench_fbp (e.g. 1024 900 --paths).
set -eu
cd "$(dirname "$0")/.."
if ! command -v ctsimtext >/dev/null 2>&1; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update -q
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q --no-install-recommends ctsim
fi
scripts/setup.sh
cmake -S . -B build -G Ninja
cmake --build build -j2 --target bench_fbp
build/bench/bench_fbp "$@"
