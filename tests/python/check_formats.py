#!/usr/bin/env python3
"""Reads the program's formats with tools of their own (tifffile, h5py).

The generator writes a set as ITEX files, a TIFF stack and a Data Exchange
file; the program, without a window, loads the .h5 by a batch, reconstructs
one slice and saves it as a CT data file and a float TIFF. Checked here:
the .h5 and the stack hold the same projections and the angles; the TIFF
slice holds the data file's values; halved, it matches the generator's true
slice where that is flat.
Exit 77 (skipped) when tifffile, h5py or numpy are missing.
"""
import os
import subprocess
import sys
import tempfile

try:
    import h5py
    import numpy as np
    import tifffile
except ImportError as e:
    print(f"skipped: {e}")
    sys.exit(77)

qorm2, ctgen = sys.argv[1], sys.argv[2]
failures = []
passes = []


def check(ok, what):
    print(("ok   " if ok else "FAIL ") + what)
    (passes if ok else failures).append(what)


with tempfile.TemporaryDirectory() as work:
    data, out = os.path.join(work, "data"), os.path.join(work, "out")
    width, height, count, slice_no = 96, 8, 120, 4
    subprocess.run([ctgen, "-o", data, "--width", str(width), "--height", str(height),
                    "--projections", str(count), "--truth", str(slice_no), "--threads", "1",
                    "--tiff-stack", "--hdf5"], check=True, capture_output=True)
    h5 = os.path.join(data, "sample-7_112keV.h5")
    with h5py.File(h5, "r") as f:
        projections = f["/exchange/data"][:]
        theta = f["/exchange/theta"][:]
        white = f["/exchange/data_white"][:]
        check(projections.shape == (count, height, width), "h5 projections x rows x columns")
        check(f["/exchange/data"].compression == "gzip", "h5 projections deflated")
        check(np.allclose(theta, np.arange(count) * 180.0 / count), "h5 angles in degrees")
        check(white.shape == (1, height, width), "h5 flat")
    stack = tifffile.imread(os.path.join(data, "sample-7_112keV-stack.tif"))
    check(stack.shape == projections.shape and np.array_equal(stack, projections),
          "TIFF stack holds the h5 projections")

    batch = os.path.join(work, "run.bat")
    with open(batch, "w") as b:
        b.write(f"images_load {data} *.h5\n"
                "calc_ct2 1\n"
                "ct_rot_ax_is_v 1\n"
                f"ct_cor {(width - 1) / 2}\n"
                f"ct_proc_slice {slice_no}\n"
                "auto_save_data 1\n"
                f"auto_save_data_path {out}\n"
                "auto_save_data_name slice\n"
                "auto_save_data_offset 0\n"
                "auto_save_tiff 1\n"
                f"auto_save_tiff_path {out}\n"
                "auto_save_tiff_name slice\n"
                "auto_save_in_sub_folders 0\n"
                "calc_exec\n"
                "quit\n")
    env = {k: v for k, v in os.environ.items()
           if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
    run = subprocess.run([qorm2, "-nw", "-e", "-b", batch, "-x"], cwd=work, env=env,
                         capture_output=True, timeout=240)
    check(run.returncode == 0, f"headless run exits 0 (got {run.returncode})")
    tif = os.path.join(out, f"slice--{slice_no:05d}.tif")
    dat = os.path.join(out, f"slice--{slice_no:05d}.dat")
    if not (os.path.exists(tif) and os.path.exists(dat)):
        check(False, "TIFF and data file saved")
        sys.stderr.write(run.stderr.decode(errors="replace"))
    else:
        page = tifffile.imread(tif)
        check(page.dtype == np.float32, "TIFF slice of 32-bit floats")
        values = np.loadtxt(dat, comments="#")
        xs, zs = values[:, 0].astype(int), values[:, 1].astype(int)
        x0, z0 = xs.min(), zs.min()
        check(page.shape == (zs.max() - z0 + 1, xs.max() - x0 + 1), "TIFF slice covers the region")
        from_tif = page[zs - z0, xs - x0].astype(np.float64)
        check(np.allclose(from_tif, values[:, 2], rtol=1e-5, atol=1e-6),
              "TIFF slice holds the data file's values")
        truth = np.loadtxt(os.path.join(data, f"truth-7_112keV-{slice_no:05d}.txt"), comments="#")
        n = truth.shape[0]
        # The region starts at the result's origin and may reach past it.
        if x0 == 0 and z0 == 0 and page.shape[0] >= n and page.shape[1] >= n:
            page = page[:n, :n]
            flat = np.zeros(truth.shape, dtype=bool)
            inner = truth[1:-1, 1:-1]
            same = np.ones_like(inner, dtype=bool)
            for dz in (-1, 0, 1):
                for dx in (-1, 0, 1):
                    same &= truth[1 + dz:n - 1 + dz, 1 + dx:n - 1 + dx] == inner
            flat[1:-1, 1:-1] = same
            zz, xx = np.mgrid[0:n, 0:n]
            flat &= np.hypot(xx - n / 2, zz - n / 2) < n / 2 - 2
            err = np.sqrt(np.sum((page[flat] / 2 - truth[flat]) ** 2) / np.sum(truth[flat] ** 2))
            check(err < 0.1, f"TIFF slice / 2 matches the true slice (relative error {err:.4f})")
        else:
            check(False, f"TIFF slice {page.shape} from {x0}, {z0} holds the true slice's grid {truth.shape}")

print(f"{len(passes)} passed, {len(failures)} failed")
sys.exit(1 if failures else 0)
