"""Fixtures of the module's tests: generated data sets and the program's own
results on them.

ctest sets PYTHONPATH to the module's directory and QORM2_BINARY and
QORM2_CTGEN to the program and the generator; run by hand from the source
tree, build/ is assumed.
"""
import os
import subprocess
import sys

import numpy as np
import pytest

SOURCE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
BUILD = os.path.join(SOURCE, "build")
if "qorm2" not in sys.modules and not os.environ.get("PYTHONPATH"):
    sys.path.insert(0, os.path.join(BUILD, "python"))

QORM2 = os.environ.get("QORM2_BINARY", os.path.join(BUILD, "qorm2"))
CTGEN = os.environ.get("QORM2_CTGEN", os.path.join(BUILD, "tools", "qorm2-ctgen"))

# A vertical axis at detector position 48 (whole, so that the program's
# sinogram, resampled about the CoR, holds the detector's own samples).
WIDTH, HEIGHT, COUNT, SLICE, COR = 96, 6, 120, 3, 48


def generate(out, *options):
    subprocess.run([CTGEN, "-o", str(out), "--threads", "1", *options], check=True,
                   capture_output=True)
    return out


def run_program(work, batch_lines):
    """Runs the program without a window on a batch file; fails the test
    with its output when it does not end well."""
    batch = os.path.join(work, "run.bat")
    with open(batch, "w") as b:
        b.write("\n".join(batch_lines + ["quit"]) + "\n")
    env = {k: v for k, v in os.environ.items()
           if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
    run = subprocess.run([QORM2, "-nw", "-e", "-b", batch, "-x"], cwd=work, env=env,
                         capture_output=True, timeout=240)
    assert run.returncode == 0, run.stderr.decode(errors="replace")


@pytest.fixture(scope="session")
def dataset(tmp_path_factory):
    """A phantom as ITEX files, a TIFF stack and a Data Exchange file, with
    its true slice SLICE."""
    out = tmp_path_factory.mktemp("set")
    generate(out, "--width", str(WIDTH), "--height", str(HEIGHT), "--projections", str(COUNT),
             "--cor-offset", "0.5", "--truth", str(SLICE), "--tiff-stack", "--hdf5")
    return out


@pytest.fixture(scope="session")
def program_slices(dataset, tmp_path_factory):
    """The program's slice SLICE at CoR COR of the Data Exchange file, saved
    with offset 0 and limits that keep every value, as data file and float
    TIFF: one per (name, filter, ring removal)."""
    work = tmp_path_factory.mktemp("run")
    runs = [("plain", "ramp", "none"), ("hann", "hann", "none"),
            ("sorting", "ramp", "sorting"), ("wavelet", "shepp-logan", "wavelet-fft 3")]
    lines = [f"images_load {dataset} *.h5", "calc_ct2 1", "ct_rot_ax_is_v 1",
             f"ct_cor {COR}", f"ct_proc_slice {SLICE}", "ct_threads 1",
             "auto_save_data 1", f"auto_save_data_path {work}",
             "auto_save_data_offset 0", "auto_save_data_upper_limit 1e30",
             "auto_save_data_lower_limit -1e30",
             "auto_save_tiff 1", f"auto_save_tiff_path {work}", "auto_save_in_sub_folders 0"]
    for name, window, rings in runs:
        lines += [f"ct_filter {window}", f"ct_ring_removal {rings}",
                  f"auto_save_data_name {name}", f"auto_save_tiff_name {name}", "calc_exec"]
    run_program(str(work), lines)
    found = {}
    for name, window, rings in runs:
        base = os.path.join(work, f"{name}--{SLICE:05d}")
        found[name] = {"dat": base + ".dat", "tif": base + ".tif", "filter": window,
                       "rings": rings.split()[0],
                       "strength": float(rings.split()[1]) if " " in rings else None}
        assert os.path.exists(found[name]["tif"]), f"the program saved no {name} slice"
    return found


def truth_slice(directory, slice_no):
    return np.loadtxt(os.path.join(directory, f"truth-7_112keV-{slice_no:05d}.txt"), comments="#")
