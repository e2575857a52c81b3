/*
 * Lists a selection of files into an ImgDatas set, one file or frame per step, each step a queued
 * signal back to this object so the event loop runs between them. select queues the files and
 * starts the chain; loadNextDataFile takes one file, asks its format for a frame listing and vets
 * it in startListing, then adds it whole or hands it to loadNextMultiData, which adds one frame
 * per step and calls the format's endListing after the last. While m_loading is set, a new select
 * only replaces the pending files; defer parks a selection and holds that flag until takeDeferred
 * or dropDeferred.
 */
#include "imagedata/imageloader.h"

#include "imagedata/imageformat.h"
#include "imagedata/imgdatas.h"

#include <QDebug>

#include <utility>

ImageLoader::ImageLoader(ImgDatas *set, QObject *parent) : QObject(parent), m_imgDatas(set)
{
    // Queued, so each step returns to the event loop first and the chain never recurses however
    // many files or frames it walks.
    connect(this, &ImageLoader::askLoadNextDataFile, this, &ImageLoader::loadNextDataFile,
            Qt::QueuedConnection);
    connect(this, &ImageLoader::askLoadNextMultiData, this, &ImageLoader::loadNextMultiData,
            Qt::QueuedConnection);
    connect(this, &ImageLoader::noticeFinishedLoadDataFiles, this, &ImageLoader::finished,
            Qt::QueuedConnection);
}

void ImageLoader::defer(const QStringList &files, bool newSet)
{
    m_deferredFiles = files;
    m_deferredClear = newSet;
    m_selectionDeferred = true;
    m_loading = true;
}

bool ImageLoader::takeDeferred(QStringList *files, bool *newSet)
{
    if (!m_selectionDeferred)
        return false;
    m_selectionDeferred = false;
    m_loading = false;
    *files = std::exchange(m_deferredFiles, {});
    *newSet = m_deferredClear;
    return true;
}

void ImageLoader::dropDeferred()
{
    if (!m_selectionDeferred)
        return;
    // Returns early when nothing is parked, so it never clears an m_loading that a running chain
    // owns.
    m_selectionDeferred = false;
    m_loading = false;
    m_deferredFiles.clear();
}

void ImageLoader::select(const QStringList &files, bool newSet)
{
    if (newSet) {
        // The next addImage that succeeds opens a new set rather than adding to the current one.
        m_newSetPending = true;
        m_refused.clear();
        // The rest of a multi-frame file being listed belongs to the old set.
        m_currentFrames = 0;
    }
    m_pendingFiles = files;
    qDebug() << "data file selected";
    // A chain is running: these files replace its unread rest and the total counts what was done
    // plus them; e.g. 3 of 10 done, then 4 new files, so the next file reports 4 of 7.
    if (m_loading) {
        m_loadTotal = m_loadDone + int(files.size());
        return;
    }
    m_loadDone = 0;
    m_loadTotal = int(files.size());
    m_refused.clear();
    m_chainAdded = 0;
    m_loading = true;
    emit askLoadNextDataFile();
}

void ImageLoader::loadNextDataFile()
{
    // An empty select also ends here at once, still emitting the finished notice.
    if (m_pendingFiles.isEmpty()) {
        m_loading = false;
        emit noticeFinishedLoadDataFiles();
        return;
    }
    m_currentFile = m_pendingFiles.takeFirst();
    ++m_loadDone;
    emit fileStarted(m_loadDone, m_loadTotal);
    m_currentFormat = recognisedFormat(m_currentFile);
    // A file no format reads is refused, with why, as the set opens it.
    const FrameListing listing =
        m_currentFormat ? m_currentFormat->listFrames(m_currentFile) : FrameListing();
    // With no format the default listing has 0 frames and is not named, so the file goes to
    // addImage as one image.
    m_currentFrames = startListing(m_currentFile, listing);
    if (m_currentFrames < 0) {
        // Zeroed after a refusal so a stray loadNextMultiData stops at once.
        m_currentFrames = 0;
        emit askLoadNextDataFile();
        return;
    }
    // A file of several frames, or one that names each, is listed frame by
    // frame.
    if (listing.named()) {
        emit askLoadNextMultiData(0);
        return;
    }
    if (addImage(m_currentFile, 0))
        emit imageListed(m_currentFile);
    emit askLoadNextDataFile();
}

void ImageLoader::loadNextMultiData(int idx)
{
    // Past the last frame, or once a new-set select has zeroed m_currentFrames, the format lets go
    // of what it kept open (for HDF5, the data file) before the next file is taken.
    if (idx < 0 || idx >= m_currentFrames) {
        if (m_currentFormat && m_currentFormat->endListing)
            m_currentFormat->endListing();
        emit askLoadNextDataFile();
        return;
    }
    emit frameStarted(m_loadDone, m_loadTotal, idx, m_currentFrames);
    if (addImage(m_currentFile, idx))
        emit imageListed(QStringLiteral("%1(%2)").arg(m_currentFile).arg(idx));
    emit askLoadNextMultiData(idx + 1);
}

int ImageLoader::startListing(const QString &path, const FrameListing &listing)
{
    if (!listing.problem.isEmpty()) {
        // Only recorded, not printed: FrameListing's problem has already been told.
        m_refused << listing.problem;
        return -1;
    }
    if (listing.claimFrames > 0) {
        // The claim is weighed for a new set when this file will open one, otherwise against the
        // set as it stands.
        const QString tooMuch = m_imgDatas->claimProblem(
            path, listing.claimFrames, listing.claimWidth, listing.claimHeight,
            listing.claimFrameBytes,
            m_newSetPending ? ImgDatas::ClaimFor::NewSet : ImgDatas::ClaimFor::ThisSet);
        if (!tooMuch.isEmpty()) {
            // The format's prefix and the set's reason join, e.g. "TIFF stack refused: its "
            // followed by why.
            refuseListing(listing.claimRefusal + tooMuch);
            return -1;
        }
    }
    for (const QString &note : listing.notes)
        qWarning().noquote() << note;
    // The selectors take the file's own averages of its flats and darks.
    if (listing.hasFlats || listing.hasDarks)
        emit referencesFound(path, listing.hasFlats, listing.hasDarks);
    // The sinogram's half turn and the CoR guess follow the file's angles;
    // the reconstruction takes each projection's own.
    if (listing.angleRangeDeg > 0) {
        emit angleRangeFound(listing.angleRangeDeg);
        qDebug().noquote() << QStringLiteral("Data set range %1 degrees from the angles of")
                                  .arg(listing.angleRangeDeg, 0, 'g', 8)
                           << path;
    }
    // 0 here is not a refusal: a file not named is then added as one image, and a named one ends
    // its frame loop at once.
    return listing.frames;
}

void ImageLoader::refuseListing(const QString &problem)
{
    qWarning().noquote() << problem;
    m_refused << problem;
}

bool ImageLoader::addImage(const QString &file, int idx)
{
    const bool added =
        m_newSetPending ? m_imgDatas->addAsNewSet(file, idx) : m_imgDatas->add(file, idx);
    if (!added) {
        m_refused << m_imgDatas->refusal();
        return false;
    }
    if (m_newSetPending) {
        m_newSetPending = false;
        emit newSetStarted();
    }
    // Counts images added in this chain; select resets it only when no chain is running.
    ++m_chainAdded;
    return true;
}
