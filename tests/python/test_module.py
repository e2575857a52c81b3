"""The Python module against the program's own results on the same data,
against independent readers (tifffile, h5py), against analytic truth, and
on bad input."""
import math
import os
import sys
import threading
import time

import numpy as np
import pytest

import qorm2
from conftest import COR, COUNT, HEIGHT, SLICE, WIDTH, generate, run_program, truth_slice

h5py = pytest.importorskip("h5py")
tifffile = pytest.importorskip("tifffile")


def h5_path(directory):
    return os.path.join(directory, "sample-7_112keV.h5")


def program_sinogram(dataset):
    d = qorm2.read_data_exchange(h5_path(dataset))
    s = qorm2.sinogram(d["projections"], i0=d["flats"], bg=d["darks"], slice=SLICE, axis="v")
    return s, d["theta"]


def same_as_saved(r, tif):
    """The slice is the program's float TIFF bit for bit; the program's
    region may reach past the slice, where it saves zeros."""
    saved = tifffile.imread(tif)
    n = r.shape[0]
    return (saved.shape[0] >= n and saved.shape[1] >= n
            and np.array_equal(saved[:n, :n], r.astype(np.float32))
            and not saved[n:, :].any() and not saved[:, n:].any())


def disc_sinogram(n_det, angles_deg, cor, x0, z0, radius, mu):
    """Line integrals of a uniform disc (attenuation mu per pixel, centre at
    X = x0, Z = z0) seen at detector positions 0 .. n_det - 1, with the
    program's geometry: position u sees X cos(a) - Z sin(a) = u - cor."""
    a = np.radians(np.asarray(angles_deg))[:, None]
    u = np.arange(n_det)[None, :]
    d = (u - cor) - (x0 * np.cos(a) - z0 * np.sin(a))
    return 2 * mu * np.sqrt(np.clip(radius ** 2 - d ** 2, 0, None))


# Readers ------------------------------------------------------------------

def test_read_image_matches_independent_readers(dataset):
    with h5py.File(h5_path(dataset), "r") as f:
        stack = f["/exchange/data"][:]
    pages = tifffile.imread(os.path.join(dataset, "sample-7_112keV-stack.tif"))
    assert np.array_equal(pages, stack)
    for k in (0, 7, COUNT - 1):
        want = stack[k].astype(np.float32)
        itex = qorm2.read_image(os.path.join(dataset, f"sample-7_112keV-{k + 1:04d}.img"))
        assert itex.dtype == np.float32 and itex.shape == (HEIGHT, WIDTH)
        assert np.array_equal(itex, want)
        page = qorm2.read_image(os.path.join(dataset, "sample-7_112keV-stack.tif"), frame=k)
        assert np.array_equal(page, want)
        assert np.array_equal(qorm2.read_image(h5_path(dataset), frame=k), want)


def test_read_image_frames_of_a_his_file(dataset, tmp_path):
    generate(tmp_path, "--width", "20", "--height", "4", "--projections", "5", "--his",
             "--hdf5")
    with h5py.File(h5_path(tmp_path), "r") as f:
        stack = f["/exchange/data"][:]
    his = os.path.join(tmp_path, "sample-7_112keV-0001.his")
    for k in range(5):
        assert np.array_equal(qorm2.read_image(his, k), stack[k].astype(np.float32))
    with pytest.raises(ValueError, match="frame 5 outside the file's 5 frames"):
        qorm2.read_image(his, 5)


def test_read_data_exchange_matches_h5py(dataset):
    d = qorm2.read_data_exchange(h5_path(dataset))
    with h5py.File(h5_path(dataset), "r") as f:
        assert d["projections"].dtype == f["/exchange/data"].dtype
        assert np.array_equal(d["projections"], f["/exchange/data"][:])
        assert np.array_equal(d["theta"], f["/exchange/theta"][:])
        assert np.allclose(d["flats"], f["/exchange/data_white"][:].mean(axis=0), rtol=1e-15)
        assert np.allclose(d["darks"], f["/exchange/data_dark"][:].mean(axis=0), rtol=1e-15)
    assert d["flats"].shape == (HEIGHT, WIDTH) and d["flats"].dtype == np.float64


def test_read_data_exchange_without_references(tmp_path):
    path = os.path.join(tmp_path, "bare.h5")
    with h5py.File(path, "w") as f:
        f["/exchange/data"] = np.arange(2 * 3 * 4, dtype=np.float32).reshape(2, 3, 4)
    d = qorm2.read_data_exchange(path)
    assert d["flats"] is None and d["darks"] is None and d["theta"] is None
    assert np.array_equal(d["projections"], np.arange(24, dtype=np.float32).reshape(2, 3, 4))


# Sinogram and CoR -----------------------------------------------------------

@pytest.mark.parametrize("axis", ["h", "v"])
def test_sinogram_is_the_absorbance(axis):
    rng = np.random.default_rng(5)
    proj = rng.integers(0, 4000, size=(7, 5, 6)).astype(np.uint16)
    i0 = np.full((5, 6), 3000.0)
    bg = rng.uniform(50, 150, size=(5, 6))
    s = qorm2.sinogram(proj, i0=i0, bg=bg, slice=2, axis=axis)
    if axis == "h":
        raw, a, b = proj[:, :, 2].astype(float), i0[:, 2], bg[:, 2]
    else:
        raw, a, b = proj[:, 2, :].astype(float), i0[2, :], bg[2, :]
    # A difference that is not positive counts as 1.
    want = np.log(np.where(a - b > 0, a - b, 1.0) / np.where(raw - b > 0, raw - b, 1.0))
    assert s.shape == raw.shape
    assert np.allclose(s, want, rtol=1e-14, atol=0)
    # Without references: I0 1, BG 0.
    assert np.allclose(qorm2.sinogram(proj, slice=2, axis=axis), -np.log(np.maximum(raw, 1)),
                       rtol=1e-14, atol=0)


def test_sinogram_of_other_layouts_is_the_same(dataset):
    d = qorm2.read_data_exchange(h5_path(dataset))
    s = qorm2.sinogram(d["projections"], d["flats"], d["darks"], SLICE, "v")
    fortran = np.asfortranarray(d["projections"].astype(np.float32))
    assert np.array_equal(qorm2.sinogram(fortran, d["flats"], d["darks"], SLICE, "v"), s)
    flipped = np.ascontiguousarray(np.swapaxes(d["projections"], 1, 2))
    assert np.array_equal(qorm2.sinogram(flipped, np.swapaxes(d["flats"], 0, 1),
                                         np.swapaxes(d["darks"], 0, 1), SLICE, "h"), s)


@pytest.mark.parametrize("offset, axis", [(0.0, "v"), (6.5, "h"), (-9.0, "v")])
def test_find_cor_finds_an_offset_axis(tmp_path, offset, axis):
    generate(tmp_path, "--width", "128" if axis == "v" else "4",
             "--height", "4" if axis == "v" else "128", "--projections", "180",
             "--axis", axis, "--cor-offset", str(offset), "--hdf5")
    d = qorm2.read_data_exchange(h5_path(tmp_path))
    s = qorm2.sinogram(d["projections"], d["flats"], d["darks"], slice=1, axis=axis)
    assert abs(qorm2.find_cor(s) - (127 / 2 + offset)) < 0.3


def test_find_cor_over_a_full_turn():
    angles = np.arange(360) * 360.0 / 360
    s = disc_sinogram(100, angles, 52.0, 10, -6, 15, 0.02)
    assert abs(qorm2.find_cor(s, range=360) - 52.0) < 0.15


# Reconstruction against truth ---------------------------------------------

def test_reconstruct_an_analytic_disc():
    # A disc off the centre, 360 angles over 180 degrees, axis at 70 of 141.
    cor, n_det, mu = 70.0, 141, 0.01
    angles = np.arange(360) * 0.5
    x0, z0, radius = 20.0, -12.0, 25.0
    s = disc_sinogram(n_det, angles, cor, x0, z0, radius, mu)
    r = qorm2.reconstruct(s, cor)
    n = 2 * int(min(cor, n_det - 1 - cor)) - 2
    assert r.shape == (n, n) and r.dtype == np.float64
    z, x = np.mgrid[0:n, 0:n]
    dist = np.hypot(x - n / 2 - x0, z - n / 2 - z0)
    inside = dist < radius - 2
    outside = (dist > radius + 2) & (np.hypot(x - n / 2, z - n / 2) < n / 2 - 4)
    # Twice the attenuation per pixel inside, 0 outside, the disc in its place.
    assert abs(np.mean(r[inside]) / 2 / mu - 1) < 0.01
    assert np.sqrt(np.mean(r[outside] ** 2)) < 0.03 * 2 * mu
    body = r > mu
    assert abs(np.mean(x[body]) - n / 2 - x0) < 0.2 and abs(np.mean(z[body]) - n / 2 - z0) < 0.2
    # Given as angles, the same angles give the same slice.
    assert np.allclose(qorm2.reconstruct(s, cor, angles=angles), r, atol=1e-9 * mu)


def test_reconstruct_matches_the_true_slice(dataset):
    s, _ = program_sinogram(dataset)
    r = qorm2.reconstruct(s, COR)
    truth = truth_slice(dataset, SLICE)
    assert r.shape == truth.shape
    # Away from edges: pixels whose 3 x 3 neighbourhood is uniform in truth.
    n = truth.shape[0]
    flat = np.zeros(truth.shape, dtype=bool)
    inner = truth[1:-1, 1:-1]
    same = np.ones_like(inner, dtype=bool)
    for dz in (-1, 0, 1):
        for dx in (-1, 0, 1):
            same &= truth[1 + dz:n - 1 + dz, 1 + dx:n - 1 + dx] == inner
    flat[1:-1, 1:-1] = same
    z, x = np.mgrid[0:n, 0:n]
    flat &= np.hypot(x - n / 2, z - n / 2) < n / 2 - 2
    err = np.sqrt(np.sum((r[flat] / 2 - truth[flat]) ** 2) / np.sum(truth[flat] ** 2))
    assert err < 0.08


def test_reconstruct_uneven_angles():
    # Two thirds of the rows crowd the first 60 degrees: weighted by their
    # share of the half turn, the disc keeps its value.
    angles = np.concatenate([np.linspace(0, 60, 240, endpoint=False),
                             np.linspace(60, 180, 120, endpoint=False)])
    s = disc_sinogram(121, angles, 60.0, 0, 0, 30, 0.01)
    r = qorm2.reconstruct(s, 60.0, angles=angles)
    n = r.shape[0]
    z, x = np.mgrid[0:n, 0:n]
    inside = np.hypot(x - n / 2, z - n / 2) < 25
    assert abs(np.mean(r[inside]) / 0.02 - 1) < 0.02


# Against the program --------------------------------------------------------

@pytest.mark.parametrize("name", ["plain", "hann", "sorting", "wavelet"])
def test_reconstruct_is_the_programs_slice_bit_for_bit(dataset, program_slices, name):
    run = program_slices[name]
    s, theta = program_sinogram(dataset)
    r = qorm2.reconstruct(s, COR, angles=theta, filter=run["filter"],
                          ring_removal=run["rings"], ring_strength=run["strength"], threads=1)
    assert same_as_saved(r, run["tif"])
    # Any thread count gives the same slice.
    assert np.array_equal(qorm2.reconstruct(s, COR, angles=theta, filter=run["filter"],
                                            ring_removal=run["rings"],
                                            ring_strength=run["strength"], threads=0), r)


def test_reconstruct_evenly_spread_is_the_programs_itex_slice(dataset, tmp_path):
    run_program(str(tmp_path), [
        f"images_load {dataset} sample-*.img", f"i0_load {dataset}/I0-7_112keV-0001.img",
        f"bg_load {dataset}/BG-0001.img", "calc_ct2 1", "ct_rot_ax_is_v 1", f"ct_cor {COR}",
        f"ct_proc_slice {SLICE}", "auto_save_data_offset 0", "auto_save_tiff 1",
        f"auto_save_tiff_path {tmp_path}", "auto_save_tiff_name itex",
        "auto_save_in_sub_folders 0", "calc_exec"])
    images = np.stack([qorm2.read_image(os.path.join(dataset, f"sample-7_112keV-{k + 1:04d}.img"))
                       for k in range(COUNT)])
    i0 = qorm2.read_image(os.path.join(dataset, "I0-7_112keV-0001.img"))
    bg = qorm2.read_image(os.path.join(dataset, "BG-0001.img"))
    r = qorm2.reconstruct(qorm2.sinogram(images, i0, bg, SLICE, "v"), COR)
    # The program clips to -10 .. 10 here; the phantom stays far inside.
    assert same_as_saved(r, os.path.join(tmp_path, f"itex--{SLICE:05d}.tif"))


def test_slice_files_are_the_programs(dataset, program_slices, tmp_path):
    run = program_slices["plain"]
    s, theta = program_sinogram(dataset)
    r = qorm2.reconstruct(s, COR, angles=theta)
    # The program's region, zeros past the slice.
    rows, cols = tifffile.imread(run["tif"]).shape
    region = np.zeros((rows, cols))
    region[:r.shape[0], :r.shape[1]] = r
    for suffix in ("tif", "dat"):
        mine = os.path.join(tmp_path, f"mine.{suffix}")
        qorm2.write_slice(mine, region)
        with open(mine, "rb") as a, open(run[suffix], "rb") as b:
            assert a.read() == b.read(), suffix
    assert np.array_equal(qorm2.read_slice(run["tif"]), tifffile.imread(run["tif"]).astype(float))
    values = np.loadtxt(run["dat"], comments="#")
    back = qorm2.read_slice(run["dat"])
    assert np.array_equal(back[values[:, 1].astype(int), values[:, 0].astype(int)], values[:, 2])
    assert np.allclose(back, region, rtol=1e-5, atol=1e-6 * np.abs(r).max())


def test_write_slice_offset_and_limits(tmp_path):
    a = np.array([[1.0, -3.0], [0.5, 20.0]])
    path = os.path.join(tmp_path, "s.tif")
    qorm2.write_slice(path, a, offset=10, lower=-2, upper=10)
    # Outside the limits: 0, then the offset.
    assert np.array_equal(tifffile.imread(path), np.array([[11, 10], [10.5, 10]], np.float32))


def test_remove_rings_takes_out_stripes():
    # Stripes where the sinogram is smooth across the detector (a median
    # keeps a stripe on a slope steeper than the stripe itself).
    rng = np.random.default_rng(3)
    angles = np.arange(240) * 0.75
    clean = disc_sinogram(101, angles, 50.0, 2, 1, 45, 0.002) + rng.normal(0, 1e-4, (240, 101))
    columns = [41, 50, 58]
    stripes = np.zeros(101)
    stripes[columns] = [0.01, -0.008, 0.012]
    s = clean + stripes
    # Sorting takes out most of a one-pixel stripe, the one-level wavelet
    # filter about half of it.
    for method, most in (("sorting", 0.2), ("wavelet-fft", 0.6)):
        left = (qorm2.remove_rings(s, method) - qorm2.remove_rings(clean, method)).mean(axis=0)
        assert np.all(np.abs(left[columns]) < most * np.abs(stripes[columns])), (method, left)
    assert np.array_equal(qorm2.remove_rings(s, "none"), s)
    assert not np.array_equal(qorm2.remove_rings(s, "sorting", strength=21),
                              qorm2.remove_rings(s, "sorting"))


def test_ring_removal_in_reconstruct_is_the_programs_filter(dataset, program_slices):
    # The filter on the whole detector lines, as the program applies it
    # before the cut about the CoR; the program carries the filter's change
    # through the intensities, so the two agree to rounding.
    s, theta = program_sinogram(dataset)
    saved = tifffile.imread(program_slices["sorting"]["tif"])
    for r in (qorm2.reconstruct(qorm2.remove_rings(s, "sorting"), COR, angles=theta),
              qorm2.reconstruct(s, COR, angles=theta, ring_removal="sorting")):
        n = r.shape[0]
        assert np.allclose(saved[:n, :n], r, rtol=0, atol=1e-5 * np.abs(r).max())


# Bad input -------------------------------------------------------------------

def test_bad_files(tmp_path):
    with pytest.raises(FileNotFoundError, match="no such file"):
        qorm2.read_image(os.path.join(tmp_path, "missing.img"))
    text = os.path.join(tmp_path, "text.img")
    with open(text, "w") as f:
        f.write("no image here\n")
    with pytest.raises(OSError, match="Unknown file type"):
        qorm2.read_image(text)
    with pytest.raises(OSError):
        qorm2.read_data_exchange(text)
    with pytest.raises(OSError, match="Slice file refused"):
        qorm2.read_slice(text)
    with pytest.raises(FileNotFoundError):
        qorm2.read_slice(os.path.join(tmp_path, "missing.dat"))
    with pytest.raises(OSError):
        qorm2.write_slice(os.path.join(tmp_path, "no", "such", "dir.tif"), np.ones((2, 2)))
    cut = os.path.join(tmp_path, "cut.img")
    with open(cut, "wb") as f:
        f.write(b"IM\x40\x00")
    with pytest.raises(OSError):
        qorm2.read_image(cut)


def test_bad_frame(dataset):
    with pytest.raises(ValueError, match="frame"):
        qorm2.read_image(h5_path(dataset), frame=COUNT)
    with pytest.raises(ValueError, match="frame"):
        qorm2.read_image(h5_path(dataset), frame=-1)


BAD_CALLS = [
    ("1-D sinogram", lambda: qorm2.reconstruct(np.ones(10), 5)),
    ("3-D sinogram", lambda: qorm2.reconstruct(np.ones((3, 4, 5)), 2)),
    ("empty sinogram", lambda: qorm2.reconstruct(np.ones((0, 10)), 5)),
    ("empty rows", lambda: qorm2.reconstruct(np.ones((10, 0)), 5)),
    ("CoR off the detector", lambda: qorm2.reconstruct(np.ones((10, 20)), 25)),
    ("negative CoR", lambda: qorm2.reconstruct(np.ones((10, 20)), -3)),
    ("CoR at the edge", lambda: qorm2.reconstruct(np.ones((10, 20)), 18.5)),
    ("NaN CoR", lambda: qorm2.reconstruct(np.ones((10, 20)), math.nan)),
    ("angles of another count", lambda: qorm2.reconstruct(np.ones((10, 20)), 10, angles=np.arange(9))),
    ("NaN angle", lambda: qorm2.reconstruct(np.ones((3, 20)), 10, angles=[0, math.nan, 2])),
    ("zero range", lambda: qorm2.reconstruct(np.ones((10, 20)), 10, range=0)),
    ("unknown filter", lambda: qorm2.reconstruct(np.ones((10, 20)), 10, filter="box")),
    ("unknown algorithm", lambda: qorm2.reconstruct(np.ones((10, 20)), 10, algorithm="art")),
    ("unknown ring removal", lambda: qorm2.reconstruct(np.ones((10, 20)), 10, ring_removal="x")),
    ("negative threads", lambda: qorm2.reconstruct(np.ones((10, 20)), 10, threads=-1)),
    ("strings", lambda: qorm2.reconstruct(np.array([["a", "b"], ["c", "d"]]), 1)),
    ("None", lambda: qorm2.reconstruct(None, 1)),
    ("1 row for the guess", lambda: qorm2.find_cor(np.ones((1, 20)))),
    ("NaN range for the guess", lambda: qorm2.find_cor(np.ones((10, 20)), range=math.nan)),
    ("2-D projections", lambda: qorm2.sinogram(np.ones((4, 5)))),
    ("slice outside", lambda: qorm2.sinogram(np.ones((4, 5, 6)), slice=6)),
    ("row outside", lambda: qorm2.sinogram(np.ones((4, 5, 6)), slice=5, axis="v")),
    ("unknown axis", lambda: qorm2.sinogram(np.ones((4, 5, 6)), axis="x")),
    ("I0 of another size", lambda: qorm2.sinogram(np.ones((4, 5, 6)), i0=np.ones((6, 5)))),
    ("unknown ring method", lambda: qorm2.remove_rings(np.ones((10, 20)), "median")),
    ("strength no number", lambda: qorm2.remove_rings(np.ones((10, 20)), "sorting", "wide")),
    ("1-D slice to write", lambda: qorm2.write_slice("x.tif", np.ones(4))),
]


@pytest.mark.parametrize("what, call", BAD_CALLS, ids=[b[0] for b in BAD_CALLS])
def test_bad_arguments_raise_value_error(what, call):
    with pytest.raises(ValueError):
        call()


def test_names_are_listed_in_the_message():
    assert "fbp" in qorm2.algorithms and "hann" in qorm2.filters
    assert qorm2.ring_methods == ("none", "sorting", "wavelet-fft", "profile")
    assert qorm2.algorithms == ("fbp", "gridrec")
    with pytest.raises(ValueError, match="sorting, wavelet-fft"):
        qorm2.remove_rings(np.ones((4, 4)), "median")
    with pytest.raises(ValueError, match="shepp-logan"):
        qorm2.reconstruct(np.ones((10, 20)), 10, filter="box")
    with pytest.raises(ValueError, match="fbp"):
        qorm2.reconstruct(np.ones((10, 20)), 10, algorithm="art")


def test_nan_and_infinity_do_not_crash():
    s = disc_sinogram(61, np.arange(90) * 2.0, 30.0, 0, 0, 20, 0.01)
    s[5, 10] = np.nan
    s[7, 11] = np.inf
    # No slice of values that are not numbers; the filters and the guess
    # pass them on.
    for bad in (s, np.full((8, 12), np.nan)):
        with pytest.raises(ValueError, match="not finite"):
            qorm2.reconstruct(bad, 6, ring_removal="sorting")
    for method in ("sorting", "wavelet-fft"):
        assert qorm2.remove_rings(s, method).shape == s.shape
    assert math.isfinite(qorm2.find_cor(s))
    proj = np.full((3, 4, 5), np.nan)
    assert np.all(np.isnan(qorm2.sinogram(proj, slice=1)))


def test_other_dtypes_and_layouts_are_converted():
    s = disc_sinogram(61, np.arange(90) * 2.0, 30.0, 4, 2, 20, 0.01)
    r = qorm2.reconstruct(s, 30)
    assert np.array_equal(qorm2.reconstruct(np.asfortranarray(s), 30), r)
    assert np.array_equal(qorm2.reconstruct(s.tolist(), 30), r)
    big = np.zeros((90, 122))
    big[:, ::2] = s
    assert np.array_equal(qorm2.reconstruct(big[:, ::2], 30), r)
    r32 = qorm2.reconstruct(s.astype(np.float32), 30)
    assert np.allclose(r32, r, atol=1e-6)


# Threads -------------------------------------------------------------------

def test_reconstruct_releases_the_gil():
    # With a switch interval far longer than the call, the thread that holds
    # the GIL keeps it until it waits or gives it up: this thread sees the
    # other inside reconstruct() only if the call releases the GIL. (The
    # time two threads take at once is in bench/bench_python.py.)
    s = disc_sinogram(401, np.arange(360) * 0.5, 200.0, 30, -20, 100, 0.001)
    state = {"inside": False, "seen": 0, "done": False, "error": None}

    def work():
        try:
            for _ in range(3):
                state["inside"] = True
                qorm2.reconstruct(s, 200.0, threads=1)
                state["inside"] = False
        except Exception as e:  # reported below, in the test's thread
            state["error"] = e
        finally:
            state["inside"] = False
            state["done"] = True

    interval = sys.getswitchinterval()
    sys.setswitchinterval(100)
    try:
        worker = threading.Thread(target=work)
        worker.start()
        while not state["done"]:
            if state["inside"]:
                state["seen"] += 1
            time.sleep(0.0005)
        worker.join()
    finally:
        sys.setswitchinterval(interval)
    assert state["error"] is None, state["error"]
    assert state["seen"] > 0
