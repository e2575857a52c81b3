/*
 * Runs directory listings on one pool thread and delivers only the newest result to the lister's
 * thread. list stamps each request with a serial one above m_newest and stores that serial. The
 * worker skips a request that is no longer newest before it starts. deliver drops results that
 * were overtaken while they ran. isListing compares the last delivered serial with the newest one.
 */
#include "dataselect/datasetlister.h"

#include "dataselect/ctfileset.h"

DataSetLister::DataSetLister(QObject *parent) : QObject(parent)
{
    // Registration lets DataSetListing travel through the queued workerDone connection.
    qRegisterMetaType<DataSetListing>();
    // With one thread, requests run one after another, so at most one listing reads the disk at a
    // time.
    m_pool.setMaxThreadCount(1);
    // Queued, so deliver and the listed signal run in the lister's own thread, not in the
    // worker's.
    connect(this, &DataSetLister::workerDone, this, &DataSetLister::deliver, Qt::QueuedConnection);
}

DataSetLister::~DataSetLister()
{
    // Waiting requests are stale now; the running one cannot be cut short.
    m_newest.store(m_newest.load() + 1);
    m_pool.clear();
    m_pool.waitForDone();
}

quint64 DataSetLister::list(SeriesLayout layout, const QString &dir, const QString &pattern)
{
    DataSetListing request;
    request.serial = m_newest.load() + 1;
    request.layout = layout;
    request.dir = dir;
    request.pattern = pattern;
    m_newest.store(request.serial);
    m_pool.start([this, request]() mutable {
        // Checked only at the start; a request overtaken while it is listing still finishes and is
        // filtered out in deliver.
        if (request.serial != m_newest.load())
            return;
        if (request.layout == SeriesLayout::EnergyDirs)
            request.subDirs = listSubDirs(request.dir);
        else
            request.groups = groupByPrefix(listMatchingFiles(request.dir, request.pattern));
        emit workerDone(std::move(request), QPrivateSignal());
    });
    return request.serial;
}

bool DataSetLister::isListing() const
{
    return m_delivered != m_newest.load();
}

void DataSetLister::deliver(const DataSetListing &listing)
{
    // If requests 3 and 4 have both finished, result 3 arrives while m_newest is 4 and is dropped,
    // and isListing stays true until result 4 comes.
    if (listing.serial != m_newest.load())
        return;
    m_delivered = listing.serial;
    emit listed(listing);
}
