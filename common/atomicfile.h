#pragma once

#include <QByteArray>
#include <QString>

class QImage;

// Writes a whole file or nothing: the content goes to a temporary file in
// the same directory, which is flushed to disk and then renamed over the
// final name. A full disk, a crash or a cut write therefore never leaves a
// half-written file under the final name nor harms the file it replaces.
// On failure `error` (when given) says why, naming the file, and
// `notOpened` (when given) whether the file could not even be opened.
bool writeFileAtomically(const QString &path, const QByteArray &bytes, QString *error = nullptr,
                         bool *notOpened = nullptr);

// The same for a picture; the format follows the suffix of `path`.
bool saveImageAtomically(const QImage &image, const QString &path, QString *error = nullptr);
