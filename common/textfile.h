#pragma once

#include <QByteArray>
#include <QString>

// Reading a text file that comes from outside (batch files, meta files)
// whole and within a bound. It is looked at before it is opened: opening a
// FIFO would wait for a writer, a device would never end, and a wrong file
// (a disk image, a log) must not fill the memory.
struct OutsideTextFile
{
    enum Status { Read, NotRegular, TooLarge, NotOpened };
    Status status = NotOpened;
    QByteArray bytes; // the whole file in text mode ("\r" dropped) when Read
};

OutsideTextFile readOutsideTextFile(const QString &path, qint64 maxBytes);

class QIODevice;
// Up to `maxBytes` bytes from an open device, in pieces: one read of
// maxBytes would allocate all of it first, however short the file.
QByteArray readAtMost(QIODevice &device, qint64 maxBytes);
