#pragma once

// The tests' one writer of fixture files.
#include <QByteArray>
#include <QFile>
#include <QString>

// Writes `bytes` as the whole of `path`; false when it cannot.
inline bool writeFixtureFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}
