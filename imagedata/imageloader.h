#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

class ImgDatas;
struct FrameListing;
struct ImageFormat;

// The loading chain: takes the selected files into the image set one step
// per turn of the event loop (a file, or one frame of a multi-frame file),
// so that the window stays responsive and a new selection can replace the
// rest of the queue. Lives in the thread of the set, which alone changes it.
class ImageLoader : public QObject
{
    Q_OBJECT

public:
    explicit ImageLoader(ImgDatas *set, QObject *parent = nullptr);

    // Queues `files`: as a new set (of the size of its own first image; the
    // set loaded before stays until that image has opened) or added to the
    // set. During a chain the queue is replaced and the end is announced
    // once, for the last selection.
    void select(const QStringList &files, bool newSet);
    // A selection made while the set is held: kept, and counted as loading,
    // until taken (takeDeferred) or dropped.
    void defer(const QStringList &files, bool newSet);
    bool takeDeferred(QStringList *files, bool *newSet);
    void dropDeferred();
    bool hasDeferred() const { return m_selectionDeferred; }

    // A chain is taking files from the queue, or a selection waits.
    bool isLoading() const { return m_loading; }
    // A new set was asked for and none of its files has opened yet.
    bool newSetPending() const { return m_newSetPending; }
    // The new selection opened nothing: the set before stays as it is.
    void abandonNewSet() { m_newSetPending = false; }
    // Files of the current chain the set refused, with why.
    const QStringList &refused() const { return m_refused; }
    // Images the current chain has added to the set.
    int added() const { return m_chainAdded; }

signals:
    // The chain's own steps, one per turn (queued to itself).
    void askLoadNextDataFile();
    void askLoadNextMultiData(int idx);
    void noticeFinishedLoadDataFiles();
    // File `done` of `total` is taken from the queue; frame `frame` (from 0)
    // of its `frames` is listed.
    void fileStarted(int done, int total);
    void frameStarted(int done, int total, int frame, int frames);
    // The first image of a new selection opened: the set is the new one.
    void newSetStarted();
    // An image joined the set under this name: the file, or "path(k)".
    void imageListed(const QString &name);
    // A file listed holds its own flats or darks.
    void referencesFound(const QString &path, bool flats, bool darks);
    // A file listed tells the turn its angles span.
    void angleRangeFound(double degrees);
    // The chain has ended (a turn after its last file).
    void finished();

private:
    void loadNextDataFile();
    void loadNextMultiData(int idx);
    // Starts listing a file: refuses it (-1, with why) when it claims more
    // memory than the set may take; tells its notes and its references and
    // angles. The frames it offers otherwise.
    int startListing(const QString &path, const FrameListing &listing);
    // Tells a file refused before its first frame, and keeps it for the
    // end-of-loading line.
    void refuseListing(const QString &problem);
    // Adds image idx of the file to the set, or starts the new set with it;
    // a refused file is remembered with why.
    bool addImage(const QString &file, int idx);

    ImgDatas *m_imgDatas;
    QStringList m_pendingFiles;
    QString m_currentFile;
    // The format of the file being listed; null when none reads it.
    const ImageFormat *m_currentFormat = nullptr;
    // Frames of the current file from its listing, read once when the file
    // is taken from the queue.
    int m_currentFrames = 0;
    bool m_newSetPending = false;
    QStringList m_refused;
    bool m_loading = false;
    int m_chainAdded = 0;
    // Files taken from the queue since loading began, and all there are.
    int m_loadDone = 0;
    int m_loadTotal = 0;
    QStringList m_deferredFiles;
    bool m_deferredClear = false;
    bool m_selectionDeferred = false;
};
