/*
 * Keeps the run's state machine: m_awaiting names the one reply the run waits for, each slot acts
 * only on that reply, and every transition reports a stage whose time comes from takeStageDelta.
 */
#include "automation/xafsbatch.h"

XafsBatch::XafsBatch(QObject *parent) : QObject(parent) {}

qint64 XafsBatch::takeStageDelta()
{
    std::lock_guard<std::mutex> lock(m_clockMutex);
    if (!m_clock.isValid())
        return 0;
    const qint64 now = m_clock.elapsed();
    // With the last report at 1200 ms and now 1500 ms, this gives 300 and moves the mark to 1500.
    const qint64 delta = now - m_lastStage;
    m_lastStage = now;
    return delta;
}

qint64 XafsBatch::elapsedMs() const
{
    std::lock_guard<std::mutex> lock(m_clockMutex);
    return m_clock.isValid() ? m_clock.elapsed() : 0;
}

qint64 XafsBatch::lastStageMs() const
{
    std::lock_guard<std::mutex> lock(m_clockMutex);
    return m_lastStage;
}

void XafsBatch::report(const QString &msg)
{
    emit stage(msg, takeStageDelta());
}

void XafsBatch::start()
{
    if (m_running.load()) {
        // Pressed again: no step after the set under way. Once told, the
        // set's own end ends the run.
        if (!m_lastSet && m_awaiting != Awaiting::Nothing) {
            m_lastSet = true;
            report(tr("Last set: the run ends after it"));
        }
        return;
    }
    m_running.store(true);
    m_failedSets.store(0);
    m_lastSet = false;
    {
        std::lock_guard<std::mutex> lock(m_clockMutex);
        // The clock restarts before the first report, so "Data Loading" carries a dEt near 0.
        m_clock.start();
        m_lastStage = 0;
    }
    m_awaiting = Awaiting::Load;
    emit starting();
    report(tr("Data Loading"));
    emit setFirstImageSet();
}

void XafsBatch::loadedDataSet()
{
    if (!m_running.load() || m_awaiting != Awaiting::Load)
        return;
    m_awaiting = Awaiting::Calc;
    report(tr("Calculating"));
    emit execCalculation();
}

void XafsBatch::calcFinished()
{
    if (!m_running.load() || m_awaiting != Awaiting::Calc)
        return;
    report(tr("Finished Calc."));
    if (m_lastSet) {
        finish();
        return;
    }
    m_awaiting = Awaiting::Load;
    emit setNextImageSet();
}

void XafsBatch::dataSetNotLoaded()
{
    if (!m_running.load() || m_awaiting != Awaiting::Load)
        return;
    ++m_failedSets;
    report(tr("Not loaded"));
    if (m_lastSet) {
        finish();
        return;
    }
    // m_awaiting stays Load, so the next set's load or failure is taken.
    emit setNextImageSet();
}

void XafsBatch::noMoreSets()
{
    if (m_running.load())
        finish();
}

void XafsBatch::finish()
{
    m_running.store(false);
    end(tr("Finished"));
}

void XafsBatch::stopNow()
{
    // exchange lets only one caller queue endStopped, and the queued call runs end in the runner's
    // own thread.
    if (m_running.exchange(false))
        QMetaObject::invokeMethod(this, &XafsBatch::endStopped, Qt::QueuedConnection);
}

void XafsBatch::endStopped()
{
    end(tr("Stopped"));
}

void XafsBatch::end(const QString &msg)
{
    // Nothing awaited makes late loads and calculation ends fall through the slots' checks.
    m_awaiting = Awaiting::Nothing;
    m_lastSet = false;
    report(msg);
    emit finished();
}
