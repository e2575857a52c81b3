/*
 * Builds an in-memory image that is the pixel-wise mean of several files' frames of one role.
 * meanImage opens each file through its format, skips files that fail, are cut short or differ in
 * size from the first usable one, and adds each usable frame row by row into a sum of doubles. The
 * first usable image is kept; later ones release their mapped pages once summed. With two or more
 * used files, the sum divided by their number becomes an ImgDataMean, which exposes its vector
 * through a PixelView as F64 samples.
 */
#include "imagedata/meanimage.h"

#include <QDebug>

#include <memory>
#include <new>

ImgDataMean::ImgDataMean(int w, int h, std::vector<double> pixels, const QString &firstPath)
    : m_width(w), m_height(h), m_pixels(std::move(pixels))
{
    filePath = firstPath;
}

bool ImgDataMean::readProps(const QString &, int &w, int &h)
{
    // An empty or mis-sized vector would let a view read past its end, so the image refuses to
    // open.
    if (m_pixels.size() != size_t(m_width) * size_t(m_height) || m_pixels.empty())
        return false;
    w = m_width;
    h = m_height;
    return true;
}

bool ImgDataMean::openData()
{
    m_view.data = reinterpret_cast<const uchar *>(m_pixels.data());
    // The view counts pixels, not bytes: the number of doubles.
    m_view.available = qint64(m_pixels.size());
    // Doubles in the host's order; the views read little-endian samples.
    m_view.kind = Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? PixelKind::F64 : PixelKind::None;
    return m_view.kind != PixelKind::None;
}

MeanImageResult meanImage(const QStringList &files, ImageRole role)
{
    MeanImageResult r;
    std::unique_ptr<ImgData> first;
    std::vector<double> sum, row;
    for (const QString &path : files) {
        const ImageFormat *format = imageFormatOf(path);
        if (!format)
            continue;
        std::unique_ptr<ImgData> img = format->make();
        img->filePath = path;
        if (!img->open(format->frameOf(role)))
            continue;
        // Missing pixels would read 0 and make the absorbance infinite.
        if (!img->isComplete()) {
            qWarning().noquote() << "Image file is cut short, not used:" << path;
            continue;
        }
        if (first && (img->width != first->width || img->height != first->height)) {
            qWarning().noquote() << QStringLiteral("Mismatch image size: (%1, %2) != (%3, %4) : ")
                                            .arg(first->width)
                                            .arg(first->height)
                                            .arg(img->width)
                                            .arg(img->height)
                                        + path;
            continue;
        }
        try {
            if (!first) {
                // The buffers are sized from the first usable image only; later images are checked
                // against it above, so their rows fit.
                sum.assign(size_t(img->width) * size_t(img->height), 0.0);
                row.assign(size_t(img->width), 0.0);
            }
            for (int y = 0; y < img->height; ++y) {
                img->readRow(y, row.data());
                double *s = sum.data() + size_t(y) * size_t(img->width);
                for (int x = 0; x < img->width; ++x)
                    s[x] += row[size_t(x)];
            }
        } catch (const std::bad_alloc &) {
            qWarning().noquote() << "Not enough memory to average the image" << path;
            // The file is not recorded in `used`, so it does not count in the divisor.
            continue;
        }
        r.used << path;
        // The first image is kept for its size and, when it alone is used, as the result. Later
        // ones give back their page hold since they are not read again here.
        if (!first)
            first = std::move(img);
        else
            img->releasePages();
    }
    if (!first)
        return r;
    // With one file, its own image is returned and the sum is discarded, so it reads exactly as a
    // single file does.
    if (r.used.size() == 1) {
        r.image = first.release();
        return r;
    }
    // The divisor is the number of files summed, e.g. three listed files with one cut short give a
    // sum divided by 2.
    const double count = double(r.used.size());
    for (double &v : sum)
        v /= count;
    auto mean =
        std::make_unique<ImgDataMean>(first->width, first->height, std::move(sum), r.used.first());
    if (!mean->open(0))
        return MeanImageResult{nullptr, r.used};
    mean->filePath = r.used.first();
    r.image = mean.release();
    return r;
}
