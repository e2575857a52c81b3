/*
 * Encodes double pixel values into a raw little-endian format: a 64-byte header, a text comment,
 * then each frame's pixels. writeItexImage writes a single-frame file through QSaveFile, so a
 * failed write leaves any earlier file at the path in place. Pixel type codes 0 to 4 pick the
 * sample encoding, and itexBytesPerPixel and encodeItexPixels must agree on them.
 */
#include "imagedata/itexwriter.h"

#include <QFile>
#include <QSaveFile>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace {

// NaN is written as 0. Integer types round to the nearest value and clamp to the type's range, so
// 70000.4 as qint16 becomes 32767. Floats are cast directly.
template <class T> void encodeAs(const double *values, qint64 count, char *out)
{
    constexpr bool isInt = std::numeric_limits<T>::is_integer;
    for (qint64 i = 0; i < count; ++i) {
        double v = values[i];
        if (std::isnan(v))
            v = 0.0;
        T t;
        if constexpr (isInt) {
            v = std::clamp(std::nearbyint(v), double(std::numeric_limits<T>::lowest()),
                           double(std::numeric_limits<T>::max()));
            t = T(v);
        } else {
            t = T(v);
        }
        t = qToLittleEndian(t);
        std::memcpy(out + i * qint64(sizeof(T)), &t, sizeof(T));
    }
}

} // namespace

int itexBytesPerPixel(int pixelType)
{
    switch (pixelType) {
    case 0:
        return 1;
    case 1:
    case 2:
        return 2;
    case 3:
    case 4:
        return 4;
    default:
        return 0;
    }
}

QByteArray itexComment(int width, int height, double exposureTime)
{
    return QStringLiteral("Prop_ImageWidth=%1,Prop_ImageHeight=%2,Prop_ExposureTime1=%3,")
        .arg(width)
        .arg(height)
        .arg(exposureTime)
        .toUtf8();
}

QByteArray itexHeader(int width, int height, int pixelType, int frameCount, int commentLength)
{
    QByteArray h(64, '\0');
    // Each field is a 16-bit little-endian value at a fixed offset, clamped to 0..65535, so a
    // width of 70000 is stored as 65535. Bytes not set stay zero.
    auto put = [&h](int offset, int value) {
        qToLittleEndian<quint16>(quint16(std::clamp(value, 0, 65535)), h.data() + offset);
    };
    h[0] = 'I';
    h[1] = 'M';
    put(2, commentLength);
    put(4, width);
    put(6, height);
    put(12, pixelType);
    put(14, frameCount);
    return h;
}

void encodeItexPixels(const double *values, qint64 count, int pixelType, char *out)
{
    switch (pixelType) {
    case 0:
        encodeAs<quint8>(values, count, out);
        break;
    case 1:
        encodeAs<qint16>(values, count, out);
        break;
    case 2:
        encodeAs<quint16>(values, count, out);
        break;
    case 3:
        encodeAs<qint32>(values, count, out);
        break;
    case 4:
        encodeAs<float>(values, count, out);
        break;
    default:
        break;
    }
}

qint64 itexFrameOffset(int commentLength, qint64 frameBytes, int frame)
{
    // Each frame takes its pixels plus 64 bytes. For a comment of 60 bytes and 1000-byte frames,
    // frame 2 starts at 64 + 60 + 2 * 1064 = 2252.
    return 64 + qint64(commentLength) + qint64(frame) * (64 + frameBytes);
}

bool writeItexImage(const QString &path, int width, int height, int pixelType, const double *pixels,
                    QString *error)
{
    const QByteArray comment = itexComment(width, height);
    const qint64 n = qint64(width) * height;
    // An unknown pixel type gives 0 bytes per pixel, so the data is empty and nothing is encoded.
    std::vector<char> data(size_t(n * itexBytesPerPixel(pixelType)));
    encodeItexPixels(pixels, n, pixelType, data.data());
    QSaveFile f(path);
    // Each write must report its full length before commit makes the file visible at the path.
    const bool ok = f.open(QIODevice::WriteOnly)
                    && f.write(itexHeader(width, height, pixelType, 1, int(comment.size()))) == 64
                    && f.write(comment) == comment.size()
                    && f.write(data.data(), qint64(data.size())) == qint64(data.size())
                    && f.commit();
    if (!ok && error)
        *error = QStringLiteral("Can not write %1: %2").arg(path, f.errorString());
    return ok;
}
