// The sequential run over the sets of an energy series, and the companion
// 2D-XAFS viewer driven slice by slice over the link.
#include "mainwindow/body.h"

#include "automation/batch.h"
#include "automation/commandtable.h"
#include "automation/xafsbatch.h"
#include "common/sessionreport.h"
#include "dataselect/selectafile.h"
#include "dataselect/selectdatadir.h"
#include "imagedata/imageloader.h"
#include "link/peerdriver.h"
#include "link/speklalink.h"
#include "recon/calccontroller.h"
#include "recon/procctrl.h"

#include <QDebug>
#include <QScopedValueRollback>
#include <QThread>

#include <algorithm>

// The runner and this window pass control back and forth through these connections. The runner
// asks for the first set, SelDDir loads it, and the end of loading reaches the runner. The runner
// then asks for a calculation, whose end goes back to it, and it asks for the next set, until
// SelDDir has no more sets.
void Body::setupXafsBatch()
{
    m_xafsBatch = new XafsBatch;
    m_xafsThread = new QThread;
    // Moved before its thread starts, so all of its slots run in that thread and signals to it are
    // queued; it has no parent, since an object with a parent cannot be moved.
    m_xafsBatch->moveToThread(m_xafsThread);
    m_xafsThread->start(QThread::InheritPriority);
    connect(SelDDir, &SelectDataDir::newSets, this, &Body::newSets);
    connect(SeqCalc, &QPushButton::clicked, m_xafsBatch, &XafsBatch::start);
    connect(m_xafsBatch, &XafsBatch::setFirstImageSet, this, &Body::setFirstImageSet);
    connect(this, &Body::setFirstSet, SelDDir, &SelectDataDir::setFirstSet);
    connect(this, &Body::finishedLoadingCTFiles, m_xafsBatch, &XafsBatch::loadedDataSet);
    connect(m_xafsBatch, &XafsBatch::execCalculation, this, &Body::seqExecCalculation);
    // A calculation that ends while the run starts it was refused, or was
    // over at once: seqExecCalculation tells which.
    connect(this, &Body::calcFinished, this, [this] {
        // `m_seqStarting` is true only while seqExecCalculation calls requestRun, so an end
        // arriving then is only noted there and passed on afterwards.
        if (m_seqStarting)
            m_seqStartEnded = true;
        else
            emit seqCalcFinished();
    });
    connect(this, &Body::seqCalcFinished, m_xafsBatch, &XafsBatch::calcFinished);
    connect(this, &Body::dataSetNotLoaded, m_xafsBatch, &XafsBatch::dataSetNotLoaded);
    connect(this, &Body::askSeqRun, m_xafsBatch, &XafsBatch::start);
    connect(m_xafsBatch, &XafsBatch::setNextImageSet, this, &Body::setNextImageSet);
    connect(this, &Body::setNextSet, SelDDir, &SelectDataDir::setNextSet);
    connect(SelDDir, &SelectDataDir::noMoreSets, m_xafsBatch, &XafsBatch::noMoreSets);
    connect(m_xafsBatch, &XafsBatch::starting, this, &Body::startingSeqCalc);
    connect(m_xafsBatch, &XafsBatch::finished, this, &Body::finishedSeqCalc);
    connect(m_xafsBatch, &XafsBatch::stage, this, &Body::noticedStage);
    connect(this, &Body::stage, this, &Body::noticedStage);
}

// The thread is stopped and awaited before the runner is deleted, so none of its slots can still
// be running at the deletion.
void Body::endXafsBatch()
{
    m_xafsThread->quit();
    m_xafsThread->wait();
    delete m_xafsBatch;
    delete m_xafsThread;
}

// Fresh flags for a new run: no calculation of it yet and no refusal.
void Body::startingSeqCalc()
{
    SeqCalc->setStyleSheet(contModeStyle(true));
    m_seqRunCalc = false;
    m_seqRunOn = true;
    m_seqRunRefused = false;
}

// A batch command that waits on the run is told "ok" only if no set failed and no calculation was
// refused. A pending quit is checked last, now that `m_seqRunOn` is false.
void Body::finishedSeqCalc()
{
    SeqCalc->setStyleSheet(contModeStyle(false));
    // A run ended at once leaves nothing of its set behind: the slices
    // still being calculated are neither shown nor saved.
    if (m_seqRunCalc && m_calc->isCalculating())
        stopCalcCt();
    m_seqRunCalc = false;
    m_seqRunOn = false;
    const int failed = m_xafsBatch->failedSets();
    if (failed > 0)
        qWarning().noquote() << tr("The sequential run ended; %n set(s) loaded no image", nullptr,
                                   failed);
    if (m_checkEndAfterSeqRun) {
        m_checkEndAfterSeqRun = false;
        m_batch->setLastOk(failed == 0 && !m_seqRunRefused);
        emit callBatchCheckEnd();
    }
    m_seqRunRefused = false;
    closeIfQuitAsked();
}

// The index is 0-based and is shown 1-based, as in the list.
void Body::seqSetNotLoaded()
{
    qWarning().noquote() << tr("Set %1 (%2) of the sequential run loaded no image: it is skipped "
                               "and counted as failed")
                                .arg(SelDDir->currentIndex() + 1)
                                .arg(SelDDir->currentTag());
    m_report->add(SessionReport::SetNotLoaded);
    emit failuresUpdated();
    emit dataSetNotLoaded();
}

// Checks run in order: busy, empty list, non-numeric arguments, then range. With 10 sets, "" gives
// 1 to 10, "3" gives 3 to 10, "3 20" gives 3 to 10, and "0" or "5 3" are refused. `m_seqRunOn` is
// set at once, so a second command sent before the runner starts is refused.
void Body::startSeqRunByCommand(const QStringList &args)
{
    const auto refuse = [this](const QString &why) {
        qWarning().noquote() << why;
        m_batch->setLastOk(false);
    };
    if (m_seqRunOn || m_xafsBatch->isRunning()) {
        refuse(tr("A sequential run is on: \"seq_exec_calc\" starts no other"));
        return;
    }
    const int count = SelDDir->count();
    if (count == 0) {
        refuse(tr("The list of data sets is empty: the sequential run does not start"));
        return;
    }
    // 1-based, as the list shows them; all sets when none are given.
    int from = 1, to = count;
    bool fromOk = true, toOk = true;
    // TO is read only when FROM is given.
    if (!argText(args, 0).isEmpty()) {
        from = argText(args, 0).toInt(&fromOk, 10);
        if (!argText(args, 1).isEmpty())
            to = argText(args, 1).toInt(&toOk, 10);
    }
    if (!fromOk || !toOk) {
        refuse(tr("seq_exec_calc %1: FROM and TO are whole numbers; the sequential run does not "
                  "start")
                   .arg(args.join(QLatin1Char(' '))));
        return;
    }
    if (from < 1 || from > count || to < from) {
        refuse(tr("seq_exec_calc %1 %2: the list holds the sets 1 to %3; the sequential run does "
                  "not start")
                   .arg(from)
                   .arg(to)
                   .arg(count));
        return;
    }
    SeqCalcFrom->setValue(from);
    SeqCalcTo->setValue(std::min(to, count));
    m_seqRunOn = true;
    m_seqRunRefused = false;
    m_seqRunAsked = true;
    emit askSeqRun();
}

// `dEt` is shown to a tenth, truncated: 12345 becomes 123, then 12.3. The total is the runner's
// last stage in whole seconds.
void Body::noticedStage(QString msg, qlonglong dEt)
{
    m_stageText = msg;
    ProgressMsg->setText(msg);
    DeltaET->setText(QString::number((dEt / 100) / 10.0));
    TotalET->setText(QString::number(m_xafsBatch->lastStageMs() / 1000));
}

// Each new list resets the range to all of its sets, unless the user asked to keep the range.
void Body::newSets(int count)
{
    if (keepOnNewSet->isChecked())
        return;
    SeqCalcFrom->setValue(1);
    SeqCalcTo->setValue(count);
}

// The 1-based "from" becomes the 0-based index of the first set.
void Body::setFirstImageSet()
{
    emit stage(tr("Loading first Data Set"), m_xafsBatch->takeStageDelta());
    emit setFirstSet(SeqCalcFrom->value() - 1);
}

// Cleared before loading, so finishedSeqCalc never stops a calculation of the set left behind. The
// run's last 0-based index is passed, not the next set's.
void Body::setNextImageSet()
{
    m_seqRunCalc = false;
    emit stage(tr("Loading next Data Set"), m_xafsBatch->takeStageDelta());
    emit setNextSet(SeqCalcTo->value() - 1);
}

// A start counts as refused when refuseRun was called during it, or when the calculation ended at
// once and reports itself refused. An immediate end that was not refused is passed on here, after
// the flag is back to false.
void Body::seqExecCalculation()
{
    // The runner may still be told of a load it no longer waits for.
    if (!m_xafsBatch->isRunning())
        return;
    const int refusedBefore = m_refusedRuns;
    m_seqRunCalc = true;
    m_seqStartEnded = false;
    {
        // `m_seqStarting` returns to its earlier value when this block ends.
        const QScopedValueRollback<bool> starting(m_seqStarting, true);
        requestRun();
    }
    // A run that does not start never ends: the series stops here, before
    // the runner hears of an end and loads the next set.
    const bool refused =
        m_refusedRuns != refusedBefore || (m_seqStartEnded && m_calc->runRefused());
    if (refused) {
        qWarning().noquote() << tr("The sequential run stops: the calculation of set %1 did "
                                   "not start")
                                    .arg(SelDDir->currentIndex() + 1);
        m_seqRunRefused = true;
        m_xafsBatch->stopNow();
    } else if (m_seqStartEnded) {
        emit seqCalcFinished();
    }
}

// The link is started only after every connection is made, so its first state changes are already
// shown.
void Body::setupSpeklaLink()
{
    m_link = new SpeklaLink(this);
    m_peer = new PeerDriver(this);
    Link2dSpekla->setStyleSheet(linkButtonStyle(m_link->linkState()));
    connect(m_link, &SpeklaLink::linkStateUpdated, this,
            [this](SpeklaLink::LinkState s) { Link2dSpekla->setStyleSheet(linkButtonStyle(s)); });
    connect(Link2dSpekla, &QPushButton::clicked, m_link, &SpeklaLink::doConnect);
    connect(m_link, &TcpClient::linkConnectedUpdated, this, [this] {
        showLinkState(tr("2dSpekla connected (%1:%2)").arg(m_link->host()).arg(m_link->port()));
    });
    connect(m_link, &TcpClient::linkUnreachableUpdated, this, [this](const QString &reason) {
        showLinkState(tr("2dSpekla is not reachable at %1:%2 (%3); the link tries again every "
                         "second")
                          .arg(m_link->host())
                          .arg(m_link->port())
                          .arg(reason));
    });

    // Called whenever the peer needs settings, so it always reads the current values rather than a
    // copy taken here.
    m_peer->setSettingsSource([this] {
        PeerSettings s;
        s.slice = procCtrl->sliceNo();
        s.sliceFrom = procCtrl->sliceFrom();
        s.sliceTo = procCtrl->sliceTo();
        s.sliceStep = procCtrl->sliceStep();
        s.with2DA = With2DA->isChecked();
        s.dataSaveDir = SelectDataSaveDir->path();
        s.saveInSubFolders = SaveInSubFolders->isChecked();
        s.ofSlice = SubOfSlice->isChecked();
        return s;
    });
    m_peer->setLink(m_link);
    // The viewer can move the slice through procCtrl.
    connect(m_peer, &PeerDriver::askSetSlice, procCtrl, &ProcCtrl::setSliceNo);
    // The light shows what the viewer reports, not what a request expects.
    SKLIsBusy->setStyleSheet(peerBusyStyle(false));
    connect(m_link, &SpeklaLink::viewerBusyUpdated, this,
            [this](bool busy) { SKLIsBusy->setStyleSheet(peerBusyStyle(busy)); });
    connect(m_link, &SpeklaLink::requestNotSent, this, &Body::showLinkState);
    connect(m_link, &SpeklaLink::exchangeUpdated, this, &Body::showLinkExchange);
    showLinkExchange();
    connect(m_peer, &PeerDriver::contModeUpdated, this,
            [this](bool on) { Cont2DA->setStyleSheet(contModeStyle(on)); });
    connect(Exec2DA, &QPushButton::clicked, m_peer, &PeerDriver::exec2dA0);
    connect(Cont2DA, &QPushButton::clicked, m_peer, &PeerDriver::sklStartCont2dA);
    m_link->doConnect();
}

void Body::showLinkState(const QString &text)
{
    // Told once per change, in the log and in the status line, but no
    // warning: a program without its viewer works on.
    qInfo().noquote() << text;
    StatusMessage->setText(text);
    StatusMessage->setCursorPosition(0);
    StatusMessage->setToolTip(text);
    StatusMessage->setStyleSheet(QString());
}

void Body::showLinkExchange()
{
    const QString none = tr("none");
    Link2dSpekla->setToolTip(
        tr("2dSpekla at %1:%2\nLast request: %3\nLast answer: %4")
            .arg(m_link->host())
            .arg(m_link->port())
            .arg(m_link->lastRequest().isEmpty() ? none : m_link->lastRequest(),
                 m_link->lastAnswer().isEmpty() ? none : m_link->lastAnswer()));
}

// Nothing is sent unless sending to the viewer is checked.
void Body::requestSliceOfPeer(int slice)
{
    if (SendMsg2Spekla->isChecked())
        m_peer->sklRequestSlice(slice);
}
