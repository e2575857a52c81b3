#pragma once

#include "dataselect/dataseries.h"

#include <QFileInfoList>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QThreadPool>

#include <atomic>

// What a data directory holds, listed for one layout of a series.
struct DataSetListing
{
    quint64 serial = 0;
    SeriesLayout layout = SeriesLayout::KveFiles;
    QString dir, pattern;
    QStringList subDirs;         // EnergyDirs: listSubDirs(dir)
    QList<QFileInfoList> groups; // KveFiles: listMatchingFiles grouped by prefix
};
Q_DECLARE_METATYPE(DataSetListing)

// Lists data directories off the GUI thread: a directory may hold 100 000
// files, and a network disk may take seconds over it. Requests are run one
// after another in a pool of one thread of its own; a newer request makes
// the older ones stale, so a request still waiting is skipped and only the
// newest result is delivered.
class DataSetLister : public QObject
{
    Q_OBJECT

public:
    explicit DataSetLister(QObject *parent = nullptr);
    // Waits for a listing that is running; waiting ones are dropped.
    ~DataSetLister() override;

    // Returns the request's serial, which its result carries.
    // Lists `dir` for energy directories or for files (a meta file is read
    // where it is chosen).
    quint64 list(SeriesLayout layout, const QString &dir, const QString &pattern);
    // A request has not been delivered yet.
    bool isListing() const;

signals:
    // In the lister's thread, for the newest request only.
    void listed(DataSetListing listing);
    // Worker to lister thread, queued.
    void workerDone(DataSetListing listing, QPrivateSignal);

private:
    void deliver(const DataSetListing &listing);

    QThreadPool m_pool;
    // Written by the lister's thread; read by the worker to skip stale work.
    std::atomic<quint64> m_newest{0};
    quint64 m_delivered = 0; // lister's thread only
};
