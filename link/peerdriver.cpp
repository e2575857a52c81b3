/*
 * Steps the 2D-XAFS viewer over the link through one slice or a range: load the slice's data
 * files, then optionally analyse them. Each busy report from the link emits sklStatChanged, which
 * calls sklStageCtrl. When the viewer is idle, that compares the link's last finished command with
 * the stage and moves on. m_sklStage records what was last asked, and in continuous mode a
 * finished analysis requests the next slice.
 */
#include "link/peerdriver.h"

#include "link/speklalink.h"
#include "recon/savingrecords.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>

#include <utility>

namespace {
// These are the command names the link reports as last done; sklStageCtrl compares against them.
const QString kLoadPattern = QStringLiteral("LOAD_I1_FILES_OF_PATTERN");
const QString kLoadFiles = QStringLiteral("LOAD_I1_FILES");
const QString kExec2dA = QStringLiteral("ANALYZER_EXEC_2DA");

QStringList dataFilesOf(const QDir &dir, const QString &s)
{
    QStringList files;
    const QFileInfoList entries =
        dir.entryInfoList({QStringLiteral("*-%1.dat").arg(s)}, QDir::Files, QDir::Name);
    files.reserve(entries.size());
    for (const QFileInfo &fi : entries)
        files << fi.absoluteFilePath();
    return files;
}
} // namespace

PeerDriver::PeerDriver(QObject *parent) : QObject(parent)
{
    // Every change of the peer's busy state then re-runs the stage control right away, in this
    // thread.
    connect(this, &PeerDriver::sklStatChanged, this, &PeerDriver::sklStageCtrl);
}

void PeerDriver::setSettingsSource(std::function<PeerSettings()> source)
{
    m_source = std::move(source);
}

void PeerDriver::setSettings(const PeerSettings &settings)
{
    m_settings = settings;
}

PeerSettings PeerDriver::settings() const
{
    return m_source ? m_source() : m_settings;
}

void PeerDriver::setLink(SpeklaLink *link)
{
    if (m_link) {
        // The old link's connections are cut both ways, so a replaced link can neither drive this
        // driver nor receive its requests.
        disconnect(m_link, nullptr, this, nullptr);
        disconnect(this, nullptr, m_link, nullptr);
    }
    m_link = link;
    sklInitFlags();
    if (!link)
        return;
    // A new connection of the link resets the state, since a request pending before it would never
    // be answered.
    connect(link, &SpeklaLink::connected, this, &PeerDriver::sklInitFlags);
    connect(link, &SpeklaLink::changedIsBusy, this, &PeerDriver::sklChangedIsBusy);
    connect(this, &PeerDriver::sklLoadFilesOfPattern, link, &SpeklaLink::loadFilesOfPattern);
    connect(this, &PeerDriver::sklLoadFiles, link, &SpeklaLink::loadFiles);
    connect(this, &PeerDriver::exec2dA, link, &SpeklaLink::exec2dA);
}

QString PeerDriver::sliceText(int slice)
{
    return sliceNumberText(slice);
}

PeerDriver::SliceFiles PeerDriver::findSliceFiles(const PeerSettings &settings, int slice)
{
    const QString s = sliceText(slice);
    const QDir base(settings.dataSaveDir);
    SliceFiles found;
    if (!settings.saveInSubFolders) {
        found.files = dataFilesOf(base, s);
    } else if (settings.ofSlice) {
        // The viewer runs on this machine: the platform's separators.
        found.folder = QDir::toNativeSeparators(base.absoluteFilePath(s) + QLatin1Char('/'));
    } else {
        // One sub-folder per energy; "." and ".." would add the files of the
        // directory itself and of its parent.
        const QStringList dirs = base.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
        for (const QString &d : dirs)
            found.files << dataFilesOf(QDir(base.filePath(d)), s);
    }
    return found;
}

void PeerDriver::sklRequestSlice(int slice)
{
    // The stage is set before the load is emitted, so the busy and idle reports it causes find
    // stage 1.
    emit askSetSlice(slice);
    m_sklStage = 1;
    m_sklSlice = slice;
    const PeerSettings st = settings();
    const SliceFiles found = findSliceFiles(st, slice);
    if (!found.folder.isEmpty()) {
        emit sklLoadFilesOfPattern(found.folder);
        return;
    }
    // An empty list is still sent; the viewer's finished load then moves the stages on as usual.
    if (found.files.isEmpty())
        qDebug().noquote() << QStringLiteral("No data files of slice %1 in").arg(sliceText(slice))
                           << QDir(st.dataSaveDir).absolutePath();
    emit sklLoadFiles(found.files);
}

void PeerDriver::setContMode(bool on)
{
    if (on == m_contMode)
        return;
    m_contMode = on;
    emit contModeUpdated(on);
}

void PeerDriver::setPeerBusy(bool f)
{
    m_peerBusy = f;
    emit peerBusyUpdated(f);
    // Emitted even when the value is unchanged, as from sklInitFlags, so the stage control runs
    // after every call.
    emit sklStatChanged();
}

void PeerDriver::sklInitFlags()
{
    m_sklStage = 0;
    setContMode(false);
    m_contFirst = m_contLast = 0;
    m_sklSlice = 0;
    setPeerBusy(false);
}

void PeerDriver::sklChangedIsBusy(bool f)
{
    // Repeated reports of the same state neither re-emit nor re-run the stage control.
    if (f != m_peerBusy)
        setPeerBusy(f);
}

void PeerDriver::sklStageCtrl()
{
    // The driver acts only once the viewer is idle and a request is pending.
    if (m_peerBusy || m_sklStage == 0)
        return;
    const QString done = m_link ? m_link->lastDone() : QString();
    switch (m_sklStage) {
    case 1:
        // An idle report for any other command leaves the stage waiting.
        if (done != kLoadPattern && done != kLoadFiles)
            return;
        if (settings().with2DA || m_contMode) {
            m_sklStage = 2;
            emit exec2dA(sliceText(m_sklSlice));
        } else {
            m_sklStage = 0;
        }
        return;
    case 2:
        if (done != kExec2dA)
            return;
        if (!m_contMode) {
            m_sklStage = 0;
            return;
        }
        // Example: from 10 to 14 with step 2 gives 10, 12, 14; then 16 passes the last slice and
        // the mode ends. With step -2 from 10, the next slice, 8, falls below the first and the
        // mode ends after one slice.
        m_sklSlice += m_contStep;
        // A step below 0 would never pass the last slice: the range is left
        // at either end.
        if (m_sklSlice > m_contLast || m_sklSlice < m_contFirst) {
            setContMode(false);
            m_sklStage = 0;
            return;
        }
        sklRequestSlice(m_sklSlice);
        return;
    default:
        m_sklStage = 0;
        return;
    }
}

void PeerDriver::exec2dA0()
{
    emit exec2dA(sliceText(settings().slice));
}

void PeerDriver::sklStartCont2dA()
{
    // Turning the mode off leaves the stage as it is: the pending request finishes, and the stage
    // control, seeing no continuous mode, returns to idle instead of requesting another slice.
    if (m_contMode) {
        setContMode(false);
        return;
    }
    setContMode(true);
    const PeerSettings st = settings();
    m_contFirst = st.sliceFrom;
    m_contLast = st.sliceTo;
    m_contStep = st.sliceStep;
    m_sklSlice = m_contFirst;
    sklRequestSlice(m_sklSlice);
}

QString peerBusyStyle(bool busy)
{
    // Red-tinted while the viewer is busy, green-tinted when idle.
    return busy ? QStringLiteral("background-color: rgb(255, 192, 192);")
                : QStringLiteral("background-color: rgb(211, 255, 241);");
}

QString contModeStyle(bool on)
{
    return on ? QStringLiteral("background-color: rgb(255, 255, 128);")
              : QStringLiteral("background-color: rgb(213, 245, 255);");
}
