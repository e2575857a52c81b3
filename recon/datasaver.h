#pragma once

#include "recon/savingrecords.h"

#include <QObject>
#include <QString>

#include <atomic>

// Writes the engines' results: CT data files and pictures, named and put
// into sub-folders as the three flags say. Created without parent and moved
// to a thread of its own; requests arrive queued and are handled one at a
// time in their order. Every file is written whole or not at all; a failure
// gets one debug line naming the file (and the `saveFailed` signal), and the
// next request is handled as usual.
class DataSaver : public QObject
{
    Q_OBJECT

public:
    explicit DataSaver(QObject *parent = nullptr);

    // Set in the GUI thread before a run, while no request is pending.
    std::atomic<bool> subDirs{false};
    std::atomic<bool> ofEnergy{false};
    std::atomic<bool> ofSlice{false};

    // "name-tag-number.ext", or "tag-number.ext" without a name.
    static QString fileName(const QString &name, const QString &tag, const QString &number,
                            const QString &ext);
    // The directories a result goes to, in writing order.
    static QStringList targetDirs(const QString &path, const QString &tag, const QString &number,
                                  bool subDirs, bool ofEnergy, bool ofSlice);

signals:
    // One per file that could not be written, with the reason.
    void saveFailed(QString message);

public slots:
    void saveDataWDiscard(SavingData *data);
    void saveData(SavingData *data);
    void saveImg(SavingImg *img);
    void saveImgWDiscard(SavingImg *img);

private:
    // Creates the directories a record needs; false (reported) when one can
    // not be made.
    QStringList prepareDirs(const QString &path, const QString &tag, const QString &number);
    void report(const QString &message);
};
