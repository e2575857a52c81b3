// How a session ends: "quit", and the failures that decide the exit code.
#include "mainwindow/body.h"

#include "automation/batch.h"
#include "common/sessionreport.h"
#include "imagedata/imageloader.h"
#include "recon/calccontroller.h"
#include "recon/datasaver.h"

#include <QDebug>

void Body::connectSessionReport()
{
    m_report = std::make_shared<SessionReport>();
    // Counted in the saver's thread: files still written while the program
    // ends are counted too, after the window has stopped taking events.
    connect(
        m_calc->saver(), &DataSaver::saveFailed, m_calc->saver(),
        [this, report = m_report] {
            report->add(SessionReport::ResultNotSaved);
            emit failuresUpdated();
        },
        Qt::DirectConnection);
    connect(m_batch, &Batch::batchFailed, this, &Body::batchFailed);
    connect(m_batch, &Batch::batchEnded, this, &Body::batchEnded);
    // Queued: a run that starts when loading ends has started by then.
    connect(this, &Body::calcFinished, this, &Body::closeIfQuitAsked, Qt::QueuedConnection);
    connect(this, &Body::finishedLoadingCTFiles, this, &Body::closeIfQuitAsked,
            Qt::QueuedConnection);
}

void Body::batchFailed()
{
    m_report->add(SessionReport::BatchFailed);
    emit failuresUpdated();
}

void Body::refuseRun(const QString &why)
{
    qWarning().noquote() << why;
    ++m_refusedRuns;
    m_report->add(SessionReport::RunNotStarted);
    // Written before the batch hears that calc_exec is complete.
    if (m_calc->state().startedByBatch && m_batch->isRunning())
        m_batch->setLastOk(false);
    // The times shown are this start's, not those of the run before.
    m_startTime = QDateTime::currentDateTime();
    m_calc->stop();
    showProgress(tr("Not calculated"), true);
    emit failuresUpdated();
}

void Body::quitWhenIdle()
{
    m_quitAsked = true;
    // Queued: in the constructor nothing listens to finishing yet.
    QMetaObject::invokeMethod(this, &Body::closeIfQuitAsked, Qt::QueuedConnection);
}

void Body::closeIfQuitAsked()
{
    // Several ends (of a run, a load, the request itself) may call this.
    if (m_quitAsked && !m_quitClosed && !m_loader->isLoading() && !m_startWhenLoaded
        && !m_calc->isCalculating() && !m_seqRunOn) {
        m_quitClosed = true;
        close();
    }
}
