#!/usr/bin/env python3
"""Times the Python module's reconstruct() on one thread against
scikit-image's iradon (Debian's python3-skimage, skipped when missing) and a
plain numpy back-projection, and two reconstructions in two Python threads
at once against one: with the GIL released they overlap.

    PYTHONPATH=build/python python3 bench/bench_python.py [detector] [angles]
"""
import sys
import threading
import time

import numpy as np

import qorm2


def disc_sinogram(n_det, angles_deg, cor, radius):
    a = np.radians(angles_deg)[:, None]
    u = np.arange(n_det)[None, :]
    d = (u - cor) - (0.2 * radius * np.cos(a) - 0.1 * radius * np.sin(a))
    return 2 * 0.01 * np.sqrt(np.clip(radius ** 2 - d ** 2, 0, None))


def best_of(repeats, call):
    times = []
    for _ in range(repeats):
        t0 = time.perf_counter()
        call()
        times.append(time.perf_counter() - t0)
    return min(times)


def numpy_backprojection(sgm, cor, angles_deg):
    """Ramp filter by FFT, then a back-projection with linear interpolation,
    vectorised over the pixels, one angle at a time."""
    rows, w = sgm.shape
    n = 2 * int(min(cor, w - 1 - cor)) - 2
    pad = 2 * w
    ramp = np.abs(np.fft.rfftfreq(pad)) * 2 * np.pi
    filtered = np.fft.irfft(np.fft.rfft(sgm, pad, axis=1) * ramp, pad, axis=1)[:, :w]
    z, x = np.mgrid[0:n, 0:n]
    X, Z = x - n / 2, z - n / 2
    out = np.zeros((n, n))
    for row, a in zip(filtered, np.radians(angles_deg)):
        out += np.interp(X * np.cos(a) - Z * np.sin(a) + cor, np.arange(w), row, left=0, right=0)
    return out * np.pi / rows


def main():
    n_det = int(sys.argv[1]) if len(sys.argv) > 1 else 512
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 360
    angles = np.arange(count) * 180.0 / count
    cor = n_det // 2
    sgm = disc_sinogram(n_det, angles, cor, 0.35 * n_det)
    print(f"sinogram {count} angles x {n_det} pixels, slice "
          f"{2 * int(min(cor, n_det - 1 - cor)) - 2} pixels a side")

    qorm2.reconstruct(sgm, cor, threads=1)  # FFT plans made once per length
    one = best_of(3, lambda: qorm2.reconstruct(sgm, cor, threads=1))
    print(f"qorm2.reconstruct, 1 thread:   {one * 1e3:9.1f} ms")
    allc = best_of(3, lambda: qorm2.reconstruct(sgm, cor, threads=0))
    print(f"qorm2.reconstruct, all cores:  {allc * 1e3:9.1f} ms")

    plain = best_of(1, lambda: numpy_backprojection(sgm, cor, angles))
    print(f"numpy back-projection:         {plain * 1e3:9.1f} ms  ({plain / one:.0f}x)")
    try:
        from skimage.transform import iradon
        sk = best_of(1, lambda: iradon(sgm.T, theta=angles, filter_name="ramp",
                                       interpolation="linear"))
        print(f"skimage iradon:                {sk * 1e3:9.1f} ms  ({sk / one:.0f}x)")
    except ImportError:
        print("skimage iradon:                not installed (python3-skimage)")

    # Two Python threads, one engine thread each.
    def two_at_once():
        ts = [threading.Thread(target=qorm2.reconstruct, args=(sgm, cor), kwargs={"threads": 1})
              for _ in range(2)]
        for t in ts:
            t.start()
        for t in ts:
            t.join()

    both = best_of(3, two_at_once)
    print(f"two threads at once:           {both * 1e3:9.1f} ms  ({both / one:.2f}x one; "
          f"1 with the GIL released on 2 free cores, 2 if held)")


if __name__ == "__main__":
    main()
