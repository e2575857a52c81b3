#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <cstdint>
#include <cstdlib>
#include <unistd.h>

// The readers take paths: each input is written to one file of this
// process, named with `suffix` (the readers look at no suffix, people do).
inline QString fuzzInputFile(const uint8_t *data, size_t size, const char *suffix)
{
    static const QString path = [suffix] {
        const QByteArray dir = qgetenv("TMPDIR").isEmpty() ? QByteArray("/tmp") : qgetenv("TMPDIR");
        return QStringLiteral("%1/qorm2-fuzz-%2%3")
            .arg(QString::fromLocal8Bit(dir))
            .arg(::getpid())
            .arg(QLatin1String(suffix));
    }();
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(reinterpret_cast<const char *>(data), qint64(size));
    return path;
}

// Messages of the readers would drown the fuzzer's own.
inline void fuzzQuiet()
{
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
}
