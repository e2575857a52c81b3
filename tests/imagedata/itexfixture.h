#pragma once

// ITEX files built byte by byte for the reader tests, independent of the
// project's own writer.

#include "tests/fixturefile.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QtEndian>

inline QByteArray itexBytes(int commentLength, int headerWidth, int headerHeight, int pixelType,
                            int frames, const QByteArray &comment, const QByteArray &pixels)
{
    QByteArray h(64, '\0');
    h[0] = 'I';
    h[1] = 'M';
    qToLittleEndian<quint16>(quint16(commentLength), h.data() + 2);
    qToLittleEndian<quint16>(quint16(headerWidth), h.data() + 4);
    qToLittleEndian<quint16>(quint16(headerHeight), h.data() + 6);
    qToLittleEndian<quint16>(quint16(pixelType), h.data() + 12);
    qToLittleEndian<quint16>(quint16(frames), h.data() + 14);
    return h + comment + pixels;
}

inline QByteArray sizeComment(int w, int h)
{
    return QStringLiteral("Prop_ImageWidth=%1,Prop_ImageHeight=%2,").arg(w).arg(h).toUtf8();
}

// Pixel i of a w x h u16 frame holds (i * 7 + seed) mod 65536.
inline QByteArray u16Ramp(int w, int h, int seed = 0)
{
    QByteArray p(w * h * 2, '\0');
    for (int i = 0; i < w * h; ++i)
        qToLittleEndian<quint16>(quint16((i * 7 + seed) & 0xFFFF), p.data() + 2 * i);
    return p;
}

inline QString writeFile(const QString &path, const QByteArray &bytes)
{
    if (!writeFixtureFile(path, bytes))
        qFatal("cannot write fixture %s", qPrintable(path));
    return path;
}

// A grey scale with the calls a colour bar offers.
struct FakeBar
{
    bool fixed = false;
    double min = 0, max = 1;
    int calls = 0;
    bool isFixed() const { return fixed; }
    void setMin(double v) { min = v; }
    void setMax(double v) { max = v; }
    int level(double v)
    {
        ++calls;
        return max > min ? int((v - min) / (max - min) * 255.0) : 0;
    }
};
