#pragma once

#include <QString>

#include <array>

// Windows that multiply the ramp filter of the reconstruction. All but
// Unpadded filter zero-padded rows with the sampled Ram-Lak kernel; Unpadded
// is the filter of earlier versions (ramp |k| x 2 pi / n on the row as it is,
// no DC term), kept to compare with results made with it.
enum class FilterWindow {
    Ramp,
    SheppLogan,
    Cosine,
    Hamming,
    Hann,
    Unpadded,
};

constexpr std::array<FilterWindow, 6> kFilterWindows{FilterWindow::Ramp,   FilterWindow::SheppLogan,
                                                     FilterWindow::Cosine, FilterWindow::Hamming,
                                                     FilterWindow::Hann,   FilterWindow::Unpadded};

// The word batch and setup files use: "ramp", "shepp-logan", "cosine",
// "hamming", "hann", "unpadded".
QString filterWindowName(FilterWindow w);
// The window of a name, regardless of case and surrounding blanks; false in
// *ok (and Ramp) for a name that is none.
FilterWindow filterWindowFromName(const QString &name, bool *ok);

// The factor the window puts on the ramp at normalised frequency nu (0 at DC,
// 1 at Nyquist; clamped to [0, 1]).
double filterResponse(FilterWindow w, double nu);

// Transform length for rows of n samples: at least 2n, so that the circular
// convolution of a row with the kernel never wraps onto the row, even, and a
// product of 2, 3, 5 and 7, the lengths FFTW transforms fast. 0 for n < 1
// and for n > 2^29.
int paddedLength(int n);
