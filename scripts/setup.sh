#!/bin/sh
# Installs the Debian packages qoRm2 needs, only those that are missing;
# further package names given as arguments are installed too.
set -eu

PACKAGES="cmake ninja-build g++ pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev qt6-tools-dev qt6-tools-dev-tools qt6-l10n-tools
  libqt6network6 libqt6svg6 libgl-dev libfftw3-dev libtiff-dev libhdf5-dev
  python3-tifffile python3-h5py python3-dev pybind11-dev python3-pybind11 python3-numpy python3-pytest
  slurm-wlm munge $*"

missing=""
for p in $PACKAGES; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing="$missing $p"
  fi
done
[ -z "$missing" ] && exit 0

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
echo "Installing:$missing"
$SUDO apt-get update -q
# shellcheck disable=SC2086
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q --no-install-recommends $missing
