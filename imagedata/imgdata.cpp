#include "imagedata/imgdata.h"

#include "imagedata/dxchange.h"

#include <QDebug>
#include <QFileInfo>

#include <new>

namespace {

// 0: no two bytes could be read, -1: not openable, else the two bytes.
int firstTwoBytes(const QString &path, const char *checkText)
{
    // A FIFO or device would block the open or never end; imageFormatOf
    // says so.
    const QFileInfo info(path);
    if (info.exists() && !info.isFile())
        return -1;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        qDebug().noquote() << QString::fromLatin1(checkText) << path;
        return -1;
    }
    char b[2];
    if (f.read(b, 2) != 2)
        return 0;
    return (uchar(b[0]) << 8) | uchar(b[1]);
}

} // namespace

ImgData::~ImgData() = default;

bool ImgData::open(int frame)
{
    ready = false;
    try {
        return openFrame(frame);
    } catch (const std::bad_alloc &) {
        // The readers bound what they allocate; this is the net for a
        // machine that has less memory left than the bound.
        qWarning().noquote() << "Not enough memory to open the image" << filePath;
        return false;
    }
}

bool ImgData::openFrame(int frame)
{
    if (!readProps(filePath, width, height))
        return false;
    minMaxValid = false;
    minimum = std::numeric_limits<double>::max();
    maximum = -std::numeric_limits<double>::max();
    frameIndex = frame;
    m_shortfallReported = false;
    if (!openData()) {
        qDebug().noquote() << "Can not open ImgData" << filePath;
        return false;
    }
    m_view.width = width;
    m_view.height = height;
    // A view of no sample kind reads 0 by design, not for want of pixels.
    const qint64 pixels = qint64(width) * height;
    if (m_view.kind != PixelKind::None && m_view.available < pixels && !m_shortfallReported)
        qWarning().noquote() << QStringLiteral("%1 %2 has %3 of %4 pixels; the rest read as 0")
                                    .arg(frameLabel())
                                    .arg(frameIndex)
                                    .arg(m_view.available)
                                    .arg(pixels)
                             << filePath;
    rowBuffer.assign(size_t(width), 0.0);
    ready = true;
    return true;
}

template <class Read> void ImgData::withView(Read &&read) const
{
    if (!m_frameMap) {
        read(m_view);
        return;
    }
    const FramePin pin(*m_frameMap);
    PixelView view = m_view;
    view.data = pin.data();
    if (!view.data)
        view.available = 0; // told by the pin; the pixels read as 0
    read(view);
}

double *ImgData::readRow(int y, double *out) const
{
    withView([&](const PixelView &v) { v.readRow(y, out); });
    return out;
}

double *ImgData::readColumn(int x, double *out) const
{
    withView([&](const PixelView &v) { v.readColumn(x, out); });
    return out;
}

double *ImgData::readSamples(int y, const int *xs, int n, double *out) const
{
    withView([&](const PixelView &v) { v.readSamples(y, xs, n, out); });
    return out;
}

double *ImgData::readSpan(int y, int x0, int count, double *out) const
{
    withView([&](const PixelView &v) { v.readSpan(y, x0, count, out); });
    return out;
}

void ImgData::releasePages() const
{
    if (m_frameMap)
        m_frameMap->releasePages();
}

void ImgData::updateMinMax()
{
    if (!ready || minMaxValid)
        return;
    double lo = std::numeric_limits<double>::max();
    double hi = -std::numeric_limits<double>::max();
    // A lying header's image is mostly missing pixels: they are all 0, so
    // only the rows the file reaches are read.
    const qint64 pixels = qint64(width) * height;
    const qint64 present =
        m_view.kind == PixelKind::None ? 0 : std::clamp<qint64>(m_view.available, 0, pixels);
    if (present < pixels)
        lo = hi = 0.0;
    const int rows = int((present + width - 1) / width);
    for (int y = 0; y < rows; ++y) {
        readRow(y, rowBuffer.data());
        for (double v : rowBuffer) {
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
    }
    minimum = lo;
    maximum = hi;
    minMaxValid = true;
}

bool isItexFile(const QString &path)
{
    return firstTwoBytes(path, "Check File Type (ITEX):: Can not open") == 0x494D;
}

bool isTiffFile(const QString &path)
{
    const int b = firstTwoBytes(path, "Check File Type (TIFF):: Can not open");
    return b == 0x4949 || b == 0x4D4D;
}

bool refusedAsNotRegular(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists() || info.isFile())
        return false;
    qWarning().noquote() << QStringLiteral("Not a regular file, not read : ") + path;
    return true;
}
