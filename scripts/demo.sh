#!/bin/sh
# Opens qoRm2 on a reconstructed slice of the demo data set, made once with
# the generator. Without a display (or with --headless) the same runs
# through a batch file without a window and the results are saved.
#   QORM2_BUILD_DIR  where qorm2 and tools/qorm2-ctgen are (default build/)
#   QORM2_DEMO_DIR   where the demo data go (default demo-data/)
# Further arguments go to qorm2 ("-e": English).
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
bin=${QORM2_BUILD_DIR:-$top/build}
data=${QORM2_DEMO_DIR:-$top/demo-data}

headless=0
if [ "${1:-}" = "--headless" ]; then
  headless=1
  shift
fi
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  headless=1
fi

# 360 projections of 512 x 256 pixels around a horizontal axis 1.5 pixels
# below the detector's middle line: CoR 129, slice 256 has its true slice.
# Eight detector pixels are 3 % off in the projections and not in I0, as
# pixels that drifted since the flat field: rings, for "Rings" to take out.
# A set written before it had them is written again.
if [ ! -f "$data/BG-0001.img" ] || [ ! -f "$data/.bad-columns" ]; then
  echo "Writing the demo data set into $data (once) ..."
  mkdir -p "$data"
  "$bin/tools/qorm2-ctgen" -o "$data" --width 512 --height 256 --projections 360 \
    --axis h --cor-offset 1.5 --noise --bad-columns 8 --truth 256 >/dev/null
  touch "$data/.bad-columns"
fi

results="$data/results"
# A batch argument in double quotes, with " ' and \ escaped.
q() { printf '"%s"' "$(printf '%s' "$1" | sed 's/[\\"'"'"']/\\&/g')"; }
batch="$data/demo.bat"
{
  echo "# The demo: load, reconstruct slice 256 at CoR 129, show it."
  echo "images_load $(q "$data") sample-*.img"
  echo "i0_load $(q "$data/I0-7_112keV-0001.img")"
  echo "bg_load $(q "$data/BG-0001.img")"
  echo "ct_proc_slice 256"
  echo "ct_cor 129"
  echo "# \"Rings\" on the processing panel: \"none\" shows the rings of the bad pixels."
  echo "ct_ring_removal profile"
  echo "show_sinogram"
  if [ "$headless" -eq 1 ]; then
    # The engines save their slices; the picture of CT1 is only shown.
    echo "calc_ct2 1"
    echo "auto_save_data 1"
    echo "auto_save_data_path $(q "$results")"
    echo "auto_save_data_name demo"
    # The file holds the reconstructed values themselves.
    echo "auto_save_data_offset 0"
    echo "auto_save_image 1"
    echo "auto_save_image_path $(q "$results")"
    echo "auto_save_image_name demo"
    echo "auto_save_in_sub_folders 0"
  fi
  echo "calc_exec"
  if [ "$headless" -eq 1 ]; then
    echo "quit"
  else
    echo "show_ct1"
  fi
} >"$batch"

cd "$data"
if [ "$headless" -eq 1 ]; then
  echo "No display: reconstructing the demo slice without a window ..."
  "$bin/qorm2" -nw -b "$batch" -x "$@"
  echo "Done. The reconstructed slice 256 is in $results:"
  ls "$results"
  echo "demo--00256.dat holds twice the attenuation per pixel of each pixel;"
  echo "the phantom's true slice (attenuation per pixel) is $data/truth-7_112keV-00256.txt"
else
  echo "Starting qoRm2 on the demo data in $data ..."
  exec "$bin/qorm2" -d "$data" -b "$batch" -x "$@"
fi
