// qorm2-h5probe FILE: probes FILE as a Data Exchange file and reads its
// first projection, as qorm2 does. Exit code 0 when it came through
// (whether the file is usable or not is for qorm2 to say); a crash or a
// hang inside libhdf5 ends this process instead of qorm2.
#include "imagedata/dxchange.h"

#include <QByteArray>
#include <QString>

#include <cstdio>

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: qorm2-h5probe FILE\n");
        return 2;
    }
    // Messages are qorm2's to give.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    setHdf5ProbeProgram(QString());
    const QString path = QString::fromLocal8Bit(argv[1]);
    const DataExchangeInfo info = probeDataExchange(path);
    if (info.ok) {
        QByteArray frame;
        QString why;
        readDataExchangeProjection(path, info, 0, frame, &why);
    }
    return 0;
}
