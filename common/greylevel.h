#pragma once

#include <QImage>
#include <QMetaType>

#include <algorithm>

// Pictures of images larger than this on a side are decimated: no screen
// shows more, and a header claiming 65536 x 16384 pixels would otherwise
// cost a 1 GiB picture and seconds of the GUI thread for every view.
constexpr int kMaxPictureSide = 4096;

// Picture pixels along an image side of n pixels.
inline int pictureSide(int n)
{
    return std::clamp(n, 0, kMaxPictureSide);
}

// The image pixel that picture pixel i (of `side`) shows along a side of n:
// the one under its centre, as picture pixel i stands for image pixels
// i n / side up to (i + 1) n / side. The identity when side == n.
inline int pictureSource(int i, int n, int side)
{
    return int((2 * qint64(i) + 1) * n / (2 * qint64(side)));
}

// The value-to-grey mapping of the colour bar, kept free of widgets so that
// image builders (also in engine threads, on a copy) call it per pixel.
struct GreyLevel
{
    double minV = 0; // data value at the bottom of the scale
    double maxV = 1; // data value at the top of the scale
    double lo = 0;   // lower handle, fraction of the bar height from the bottom
    double hi = 1;   // upper handle

    // Grey level 0..255 of a data value: black at or below the lower handle,
    // white at or above the upper one. A degenerate range gives 0 or 255, and
    // 0 where the value is undefined (NaN must never reach the int cast).
    int level(double v) const
    {
        const double t = (v - minV) / (maxV - minV);
        const double g = (t - lo) * 256 / (hi - lo);
        if (!(g > 0))
            return 0;
        if (g >= 255)
            return 255;
        return int(g);
    }

    GreyLevel greyLevel() const { return *this; }
};

// An 8-bit grey picture of w x h values stored row after row; a null image
// when the size is not positive or no data is given.
QImage greyImage(const GreyLevel &g, const double *data, int w, int h);

Q_DECLARE_METATYPE(GreyLevel)
