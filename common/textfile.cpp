/*
 * Reads an outside text file whole only if it is a regular file within a size bound, and otherwise
 * reports why; readAtMost reads in pieces of at most 1 MiB.
 */
#include "common/textfile.h"

#include <QFile>
#include <QFileInfo>

OutsideTextFile readOutsideTextFile(const QString &path, qint64 maxBytes)
{
    OutsideTextFile out;
    const QFileInfo info(path);
    // An empty path, a missing file or a failed open keep the status NotOpened.
    if (path.isEmpty() || !info.exists())
        return out;
    if (!info.isFile()) {
        out.status = OutsideTextFile::NotRegular;
        return out;
    }
    if (info.size() > maxBytes) {
        out.status = OutsideTextFile::TooLarge;
        return out;
    }
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return out;
    // The file may have grown since it was measured.
    QByteArray bytes = readAtMost(f, maxBytes + 1);
    // Reading one byte past the bound shows growth beyond it.
    if (bytes.size() > maxBytes) {
        out.status = OutsideTextFile::TooLarge;
        return out;
    }
    out.status = OutsideTextFile::Read;
    out.bytes = std::move(bytes);
    return out;
}

QByteArray readAtMost(QIODevice &device, qint64 maxBytes)
{
    QByteArray bytes;
    while (bytes.size() < maxBytes) {
        const QByteArray part = device.read(std::min<qint64>(maxBytes - bytes.size(), 1 << 20));
        if (part.isEmpty())
            break;
        bytes += part;
    }
    return bytes;
}
