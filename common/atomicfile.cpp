#include "common/atomicfile.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QSaveFile>

#include <unistd.h>

namespace {
bool fail(QString *error, const QString &text)
{
    if (error)
        *error = text;
    return false;
}

// Puts the temporary file in place only when every byte reached the disk.
// The save file's own commit flushes its buffer without looking at the
// outcome, so a full disk would otherwise put a cut file in place.
bool finish(QSaveFile &file, const QString &path, QString *error)
{
    if (!file.flush() || ::fsync(file.handle()) != 0) {
        const QString why = file.errorString();
        file.cancelWriting();
        file.commit();
        return fail(error, QStringLiteral("Can not write file : %1 (%2)").arg(path, why));
    }
    if (!file.commit())
        return fail(error,
                    QStringLiteral("Can not write file : %1 (%2)").arg(path, file.errorString()));
    return true;
}
} // namespace

bool writeFileAtomically(const QString &path, const QByteArray &bytes, QString *error,
                         bool *notOpened)
{
    QSaveFile file(path);
    const bool opened = file.open(QIODevice::WriteOnly);
    if (notOpened)
        *notOpened = !opened;
    if (!opened)
        return fail(error, QStringLiteral("Can not open file for writing : %1 (%2)")
                               .arg(path, file.errorString()));
    if (file.write(bytes) != bytes.size()) {
        const QString why = file.errorString();
        file.cancelWriting();
        file.commit();
        return fail(error, QStringLiteral("Can not write file : %1 (%2)").arg(path, why));
    }
    return finish(file, path, error);
}

bool saveImageAtomically(const QImage &image, const QString &path, QString *error)
{
    if (image.isNull())
        return fail(error, QStringLiteral("No picture to save : %1").arg(path));
    const QByteArray format = QFileInfo(path).suffix().toLower().toLatin1();
    if (!QImageWriter::supportedImageFormats().contains(format))
        return fail(error, QStringLiteral("Unknown picture format : %1").arg(path));
    // Encoded in memory first, so the encoder never meets a failing disk
    // (the PNG encoder leaks when a write fails under it).
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    if (!writer.write(image))
        return fail(
            error,
            QStringLiteral("Can not encode picture : %1 (%2)").arg(path, writer.errorString()));
    return writeFileAtomically(path, bytes, error);
}
