/*
 * Turns queued save requests into files. Each record's file name comes from fileName, and its
 * directories come from targetDirs through prepareDirs; each directory gets its own atomic write.
 * Any failure goes through report, which logs it and emits saveFailed, and the loop goes on with
 * the next directory. The WDiscard slots take ownership of the record and delete it after saving,
 * while the plain slots leave it to the caller.
 */
#include "recon/datasaver.h"

#include "common/atomicfile.h"
#include "recon/savingrecords.h"

#include <QDebug>
#include <QDir>

#include <memory>

DataSaver::DataSaver(QObject *parent) : QObject(parent)
{
    // Registered so that these pointer types can be passed through queued connections into this
    // object's thread.
    qRegisterMetaType<SavingData *>();
    qRegisterMetaType<SavingImg *>();
}

QString DataSaver::fileName(const QString &name, const QString &tag, const QString &number,
                            const QString &ext)
{
    if (!name.isEmpty())
        return QStringLiteral("%1-%2-%3.%4").arg(name, tag, number, ext);
    return QStringLiteral("%1-%2.%3").arg(tag, number, ext);
}

QStringList DataSaver::targetDirs(const QString &path, const QString &tag, const QString &number,
                                  bool subDirs, bool ofEnergy, bool ofSlice)
{
    // An empty path is the working directory.
    const QDir base(path.isEmpty() ? QStringLiteral(".") : path);
    if (!subDirs)
        return {base.path()};
    QStringList dirs;
    if (ofEnergy)
        dirs << base.filePath(tag);
    // With ofEnergy set and ofSlice clear a result goes only to base/tag; with ofEnergy clear it
    // goes to base/number; with both set it goes to base/tag and then base/number.
    if (!ofEnergy || ofSlice)
        dirs << base.filePath(number);
    return dirs;
}

void DataSaver::report(const QString &message)
{
    qWarning().noquote() << message;
    emit saveFailed(message);
}

QStringList DataSaver::prepareDirs(const QString &path, const QString &tag, const QString &number)
{
    const QStringList dirs = targetDirs(path, tag, number, subDirs, ofEnergy, ofSlice);
    QStringList ready;
    for (const QString &d : dirs) {
        // The base directory is made by the run's start; sub-folders here.
        if (subDirs && !QDir().mkpath(d)) {
            report(QStringLiteral("Can not create directory : %1").arg(d));
            // A directory that cannot be made is skipped, and the remaining directories still get
            // the file.
            continue;
        }
        ready << d;
    }
    return ready;
}

void DataSaver::saveData(SavingData *data)
{
    if (!data)
        return;
    // A record that arrives with an error text is only reported; nothing is written for it.
    if (!data->error.isEmpty()) {
        report(data->error);
        return;
    }
    const QString name = fileName(data->name, data->tag, data->number,
                                  data->suffix.isEmpty() ? QStringLiteral("dat") : data->suffix);
    for (const QString &d : prepareDirs(data->path, data->tag, data->number)) {
        QString error;
        if (!writeFileAtomically(QDir(d).absoluteFilePath(name), data->bytes, &error))
            report(error);
    }
}

void DataSaver::saveImg(SavingImg *img)
{
    if (!img)
        return;
    const QString name = fileName(img->name, img->tag, img->number, QStringLiteral("png"));
    for (const QString &d : prepareDirs(img->path, img->tag, img->number)) {
        QString error;
        if (!saveImageAtomically(img->image, QDir(d).absoluteFilePath(name), &error))
            report(error);
    }
}

void DataSaver::saveDataWDiscard(SavingData *data)
{
    std::unique_ptr<SavingData> owned(data);
    saveData(owned.get());
}

void DataSaver::saveImgWDiscard(SavingImg *img)
{
    std::unique_ptr<SavingImg> owned(img);
    saveImg(owned.get());
}
