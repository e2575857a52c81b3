#pragma once

#include <QByteArray>
#include <QString>

// Writing ITEX files: a 64-byte header, a comment of properties, pixels row
// by row. Multi-frame ".his" files repeat a 64-byte header (without comment)
// before every frame after the first.

// Bytes per pixel of ITEX pixel types 0..4; 0 for others.
int itexBytesPerPixel(int pixelType);

// The comment the readers need: size properties, each item closed by a comma.
QByteArray itexComment(int width, int height, double exposureTime = 1.0);

QByteArray itexHeader(int width, int height, int pixelType, int frameCount, int commentLength);

// Rounds (integer types) and clamps to the type's range; NaN becomes 0.
void encodeItexPixels(const double *values, qint64 count, int pixelType, char *out);

// Byte offset of frame k's pixels in a file with this comment and frame size.
qint64 itexFrameOffset(int commentLength, qint64 frameBytes, int frame);

bool writeItexImage(const QString &path, int width, int height, int pixelType, const double *pixels,
                    QString *error = nullptr);
