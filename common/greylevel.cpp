#include "common/greylevel.h"

QImage greyImage(const GreyLevel &g, const double *data, int w, int h)
{
    if (!data || w <= 0 || h <= 0)
        return QImage();
    QImage img(w, h, QImage::Format_Grayscale8);
    if (img.isNull())
        return img;
    // A local copy: stores through uchar* may alias the caller's object,
    // which would make the compiler reload the mapping for every pixel.
    const GreyLevel l = g;
    for (int y = 0; y < h; ++y) {
        uchar *line = img.scanLine(y);
        const double *row = data + qsizetype(y) * w;
        for (int x = 0; x < w; ++x)
            line[x] = uchar(l.level(row[x]));
    }
    return img;
}
