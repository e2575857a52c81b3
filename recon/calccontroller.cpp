/*
 * Runs reconstructions from the GUI thread by creating the engines and a result saver, each moved
 * to a thread of its own, and handing the engines slices through signals that reach every engine,
 * where the engine pointer picks the one addressed. beginRun holds the image set and makes a new
 * CalcRun identity. freezeRun copies the conditions into that run once and sends it to the engines
 * before any slice. Each slice handed out appends the run's id to that engine's pending queue, and
 * engineFinished pops it, so busy counts, staleness and the release of the set all follow from
 * these queues. execMulti and handOutPreview run again on each engine report and stop the run once
 * nothing is left to hand out and no engine of this run is busy.
 */
#include "recon/calccontroller.h"

#include "common/parallelfor.h"
#include "imagedata/imgdatas.h"
#include "recon/ctcalc2.h"
#include "recon/datasaver.h"
#include "recon/reconstruct.h"
#include "recon/sinogramgen.h"
#include "recon/slicerange.h"

#include <QThread>

#include <QDebug>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>

// Every engine reads the same m_conds and m_blocks through pointers; an engine count of zero or
// less means one engine per hardware thread.
CalcController::CalcController(ImgDatas *set, int engines, QObject *parent)
    : QObject(parent), m_set(set)
{
    m_conds.dataSetRange = 180.0;
    m_conds.usingImages = 180;
    m_saver = new DataSaver;
    m_saverThread = new QThread;
    m_saver->moveToThread(m_saverThread);
    m_saverThread->start(QThread::InheritPriority);

    const int count = engines > 0 ? engines : hardwareThreads();
    for (int k = 0; k < count; ++k) {
        auto *engine = new CtCalc2;
        engine->setSources(set, &m_conds);
        engine->setSinogramBlocks(&m_blocks);
        // runForEngines and startCt go to every engine, and each engine lives in another thread,
        // so each engine receives them in its own thread in the order they were emitted.
        connect(this, &CalcController::runForEngines, engine, &CtCalc2::setRun);
        connect(this, &CalcController::startCt, engine, &CtCalc2::startCt);
        connect(engine, &CtCalc2::calcFinished, this, &CalcController::engineFinished);
        connect(engine, &CtCalc2::previewReady, this, &CalcController::enginePreviewReady);
        // Save requests go from the engine straight to the saver's thread, without passing through
        // the controller.
        connect(engine, &CtCalc2::saveDataWDiscard, m_saver, &DataSaver::saveDataWDiscard);
        connect(engine, &CtCalc2::saveImgWDiscard, m_saver, &DataSaver::saveImgWDiscard);
        connect(this, &CalcController::saveSettings, engine, &CtCalc2::setSaveSettings);
        auto *thread = new QThread;
        engine->moveToThread(thread);
        thread->start(QThread::InheritPriority);
        m_engines << engine;
        m_threads << thread;
        // One pending queue per engine, kept at the same index as m_engines and m_threads.
        m_pending << std::deque<quint64>();
    }
}

// The stop flag makes engines abandon their slice; each thread is joined before its engine is
// deleted, and the saver is drained only after every engine is gone, so no request can come after
// the drain.
CalcController::~CalcController()
{
    if (m_run)
        m_run->stopped = true;
    for (QThread *t : std::as_const(m_threads)) {
        t->quit();
        t->wait();
    }
    qDeleteAll(m_engines);
    qDeleteAll(m_threads);
    // Requests are handled in order: once this empty call has run, every
    // record the engines sent has been written and deleted.
    QMetaObject::invokeMethod(
        m_saver, [] {}, Qt::BlockingQueuedConnection);
    m_saverThread->quit();
    m_saverThread->wait();
    delete m_saver;
    delete m_saverThread;
}

QList<QThread *> CalcController::threads() const
{
    return m_threads + QList<QThread *>{m_saverThread};
}

// The saver's fields are written directly from this thread, while the targets reach engines as a
// queued signal.
void CalcController::setSaveConds(const SaveConds &s)
{
    m_saver->subDirs = s.subDirs;
    m_saver->ofEnergy = s.ofEnergy;
    m_saver->ofSlice = s.ofSlice;
    emit saveSettings(s.image, s.data, s.tiff, s.limits);
}

// Counts engines with any slice pending, including slices of runs that have ended.
int CalcController::busyEngines() const
{
    return int(std::count_if(m_pending.cbegin(), m_pending.cend(),
                             [](const std::deque<quint64> &p) { return !p.empty(); }));
}

// Counts only this run's pending slices among the first `engines` engines; e.g. queues {1,2}, {},
// {2} with run 2 and engines 2 give 1.
int CalcController::runBusy(int engines) const
{
    const quint64 id = runId();
    int busy = 0;
    for (int k = 0; k < engines && k < m_pending.size(); ++k)
        busy += int(std::count(m_pending[k].cbegin(), m_pending[k].cend(), id));
    return busy;
}

// The front entry is the slice the engine reports next; an engine not in the list is never stale.
bool CalcController::isStale(const CtCalc2 *engine) const
{
    const int k = int(m_engines.indexOf(const_cast<CtCalc2 *>(engine)));
    return k >= 0 && !m_pending[k].empty() && m_pending[k].front() != runId();
}

int CalcController::firstEngines() const
{
    return std::clamp(m_conds.threads, 1, engineCount());
}

// The previous run is flagged so its engines let go, but the set is held only once: a hold left
// over from a run whose engines are still busy carries over.
void CalcController::beginRun()
{
    if (m_run)
        m_run->stopped = true;
    m_run = std::make_shared<CalcRun>();
    m_run->id = ++m_runSerial;
    m_runFrozen = false;
    m_rangeDone = false;
    m_refused = false;
    m_state.calculating = true;
    m_progress = 0;
    m_blocksPlanned = false;
    m_blocks.clear();
    m_previewCors.clear();
    m_previewNext = 0;
    m_clock.start();
    if (m_set && !m_holding) {
        m_set->hold();
        m_holding = true;
    }
}

// Makes a run when beginRun has not, so a slice always has an id; later calls leave the frozen
// conditions untouched.
void CalcController::freezeRun()
{
    if (!m_run) {
        m_run = std::make_shared<CalcRun>();
        m_run->id = ++m_runSerial;
    }
    if (m_runFrozen)
        return;
    m_runFrozen = true;
    m_run->conds = m_conds;
    emit runForEngines(m_run);
}

void CalcController::handOut(int k, int slice, bool showResult)
{
    // Queued behind any slice of an earlier run the engine is still
    // abandoning; its report is then told apart by the run it belongs to.
    m_pending[k].push_back(m_run->id);
    emit startCt(m_engines[k], m_conds.rotAxIsV, m_conds.cor, slice, showResult);
}

// Without an image set there is nothing to check, so the run proceeds.
bool CalcController::runnable() const
{
    if (!m_set)
        return true;
    if (m_set->count() == 0) {
        qWarning() << "No images are loaded; nothing is calculated";
        return false;
    }
    const int n = lineLength(*m_set, m_conds.rotAxIsV);
    if (!sinogramGeometry(m_conds.cor, n).valid) {
        qWarning().noquote() << QStringLiteral("The CoR %1 leaves no sinogram on a detector line "
                                               "of %2 pixels; nothing is calculated")
                                    .arg(m_conds.cor)
                                    .arg(n);
        return false;
    }
    return true;
}

// The checks are skipped once the run is frozen; calcCt1 and calcCt2 may both be set, asking the
// panel and engine 0 for the same slice.
void CalcController::execSingle(bool showResult)
{
    m_showResult = showResult;
    if (!m_runFrozen && !runnable()) {
        m_refused = true;
        stop();
        return;
    }
    freezeRun();
    if (m_state.calcCt1)
        emit singleEngineRequested();
    if (m_state.calcCt2 && !m_engines.isEmpty())
        handOut(0, m_conds.sliceNo, showResult);
}

// Leaves the range alone when there are no images; after clipping, a current slice outside the new
// range restarts at sliceFrom.
bool CalcController::clipRange(int step)
{
    CalcConds &c = m_conds;
    if (!m_set || m_set->count() == 0)
        return true;
    const long long lines = sliceLines();
    const SliceRange r = clipSliceRange(c.sliceFrom, c.sliceTo, step, lines);
    if (r.empty) {
        qWarning().noquote() << QStringLiteral("No slice of the range %1 .. %2 lies on the %3 "
                                               "slices of the images; nothing is calculated")
                                    .arg(c.sliceFrom)
                                    .arg(c.sliceTo)
                                    .arg(lines);
        return false;
    }
    if (!r.clipped)
        return true;
    qWarning().noquote() << QStringLiteral("The slice range %1 .. %2 is clipped to the %3 slices "
                                           "of the images: %4 .. %5")
                                .arg(c.sliceFrom)
                                .arg(c.sliceTo)
                                .arg(lines)
                                .arg(r.first)
                                .arg(r.last);
    c.sliceFrom = int(r.first);
    c.sliceTo = int(r.last);
    if (!inRange(c.currentSlice))
        c.currentSlice = c.sliceFrom;
    return true;
}

// With a vertical axis slices run along the image height, otherwise along its width.
int CalcController::sliceLines() const
{
    if (!m_set)
        return 0;
    return m_conds.rotAxIsV ? m_set->height : m_set->width;
}

// Accepts ranges written in either order; after the next slice has overflowed an int, nothing is
// in range.
bool CalcController::inRange(int slice) const
{
    if (m_rangeDone)
        return false;
    const int lo = std::min(m_conds.sliceFrom, m_conds.sliceTo);
    const int hi = std::max(m_conds.sliceFrom, m_conds.sliceTo);
    return slice >= lo && slice <= hi;
}

// Called to start a range and again on every engine report; when calcCt2 is off it returns without
// stopping the run.
void CalcController::execMulti(bool showResult)
{
    m_showResult = showResult;
    if (!m_state.calculating)
        return;
    if (!m_conds.autoExec) {
        stop();
        return;
    }
    if (!m_state.calcCt2)
        return;
    CalcConds &c = m_conds;
    // A step of 0 would hand out one slice for ever.
    const int step = c.sliceStep != 0 ? c.sliceStep : (c.sliceTo < c.sliceFrom ? -1 : 1);
    // The checks, the freeze and block planning happen on the first call of a run only.
    if (!m_blocksPlanned) {
        m_blocksPlanned = true;
        if (!runnable() || !clipRange(step)) {
            m_refused = true;
            stop();
            return;
        }
        freezeRun();
        planBlocks(step);
    }
    const int T = firstEngines();
    for (int k = 0; k < T; ++k) {
        if (!inRange(c.currentSlice) || isEngineBusy(k))
            continue;
        handOut(k, c.currentSlice, showResult);
        // A step beyond the range leaves it; in 64 bits, so it never wraps
        // back into it.
        const long long next = static_cast<long long>(c.currentSlice) + step;
        c.currentSlice = int(std::clamp<long long>(next, INT_MIN, INT_MAX));
        if (next != c.currentSlice)
            m_rangeDone = true;
    }
    const int busy = runBusy(T);
    // Slices handed out, counted one ahead, over the slices of the range;
    // by magnitude, so that a downward range counts up too.
    const int s = std::abs(step) >= 2 ? std::abs(step) : 1;
    const long long done = std::llabs(static_cast<long long>(c.currentSlice) - c.sliceFrom) / s;
    const long long total = std::llabs(static_cast<long long>(c.sliceTo) - c.sliceFrom) / s + 1;
    // E.g. range 0..9 step 1, current slice 4, two busy: done 4, total 10,
    // trunc((4-2+1)/10*1000)/10 gives 30.0.
    const double p = std::trunc(double(done - busy + 1) / double(total) * 1000) / 10;
    m_progress = std::clamp(p, 0.0, 100.0);
    emit progressUpdated(m_progress);
    // The run ends only after its last slice is reported, not when the last one is handed out.
    if (!inRange(c.currentSlice) && busy == 0)
        stop();
}

// Only horizontal-axis ranges get block sinograms, over the slices clipped to 0 .. width-1.
void CalcController::planBlocks(int step)
{
    const CalcConds &c = m_conds;
    if (c.rotAxIsV || !m_set)
        return;
    // The slices still to hand out that lie on the images, in their order;
    // the others make their own (empty) sinograms and say why.
    const long long lo = std::max(std::min(c.sliceFrom, c.sliceTo), 0);
    const long long hi = std::min<long long>(std::max(c.sliceFrom, c.sliceTo), m_set->width - 1);
    long long s = c.currentSlice;
    // Moves the start onto the step grid inside the range: from -5 with step 2 and lo 0,
    // (0+5+1)/2*2 = 6 gives 1.
    if (step > 0 && s < lo)
        s += (lo - s + step - 1) / step * step;
    else if (step < 0 && s > hi)
        s -= (s - hi - step - 1) / -step * -step;
    std::vector<int> slices;
    for (; s >= lo && s <= hi; s += step)
        slices.push_back(int(s));
    // A single slice gets no block.
    if (slices.size() >= 2)
        m_blocks.plan(m_set, c.cor, partialOf(c), std::move(slices), c.ringRemoval);
}

// Ignored once the run has handed out slices; it forces the engine panel and turns auto execution
// off, and previewSlices makes isPreview true.
void CalcController::execPreview(const std::vector<double> &cors)
{
    m_showResult = false;
    if (!m_state.calculating || m_runFrozen)
        return;
    if (cors.empty() || m_engines.isEmpty() || !runnable()) {
        if (cors.empty())
            qWarning() << "No CoR of the preview leaves a sinogram; nothing is calculated";
        m_refused = true;
        stop();
        return;
    }
    m_state.calcCt1 = false;
    m_state.calcCt2 = true;
    m_conds.autoExec = false;
    m_previewCors = cors;
    m_previewNext = 0;
    if (m_run)
        m_run->previewSlices = int(cors.size());
    freezeRun();
    handOutPreview();
}

// E.g. 5 CoRs, 3 handed out, 2 busy: trunc(1/5*1000)/10 gives 20.0.
void CalcController::handOutPreview()
{
    const int T = firstEngines();
    for (int k = 0; k < T && m_previewNext < m_previewCors.size(); ++k) {
        if (isEngineBusy(k))
            continue;
        m_pending[k].push_back(m_run->id);
        emit startCt(m_engines[k], m_conds.rotAxIsV, m_previewCors[m_previewNext++],
                     m_conds.sliceNo, false);
    }
    const int busy = runBusy(T);
    const double total = double(m_previewCors.size());
    m_progress =
        std::clamp(std::trunc((double(m_previewNext) - busy) / total * 1000) / 10, 0.0, 100.0);
    emit progressUpdated(m_progress);
    if (m_previewNext >= m_previewCors.size() && busy == 0)
        stop();
}

// Previews of an older run or of a stopped run are dropped.
void CalcController::enginePreviewReady(quint64 runId, double cor, CtResult result, int size)
{
    if (runId != this->runId() || !m_state.calculating)
        return;
    emit previewSliceReady(cor, std::move(result), size);
}

// The elapsed time is kept for spentMs; the set may stay held until the last engine reports.
void CalcController::stop()
{
    const bool single = m_state.calcCt1;
    m_state.calculating = false;
    if (m_run)
        m_run->stopped = true;
    m_blocks.clear();
    m_spentMs = m_clock.isValid() ? m_clock.elapsed() : 0;
    releaseWhenIdle();
    // Its end is not reported again: the run is over already.
    if (single)
        emit singleEngineStopRequested();
    emit runStopped();
    if (m_state.startedByBatch) {
        m_state.startedByBatch = false;
        emit batchCalcFinished();
    }
    emit calcFinished();
}

// Runs from stop and from every engine report, so the set is released by whichever of them comes
// last.
void CalcController::releaseWhenIdle()
{
    if (m_holding && !m_state.calculating && !anyEngineBusy()) {
        m_set->release();
        m_holding = false;
        emit setReleased();
    }
}

// The sender identifies the engine; its oldest entry is popped whatever run it belongs to, since
// engines answer requests in order.
void CalcController::engineFinished()
{
    const int k = int(m_engines.indexOf(qobject_cast<CtCalc2 *>(sender())));
    if (k < 0 || m_pending[k].empty())
        return;
    const bool ofThisRun = m_pending[k].front() == runId();
    m_pending[k].pop_front();
    releaseWhenIdle();
    if (!m_state.calculating)
        return;
    if (isPreview()) {
        handOutPreview();
        return;
    }
    // An engine that let go of an ended run's slice is free for this one's;
    // a single-slice run waits for its own.
    if (ofThisRun || m_conds.autoExec)
        execMulti(m_showResult);
}

// The single-engine panel's end stops the run only when no engine run is part of it.
void CalcController::ctCalcFinished()
{
    if (m_state.calculating && !m_state.calcCt2)
        stop();
}
