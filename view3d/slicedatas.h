#pragma once

#include "view3d/slicedata.h"
#include "view3d/volumerender.h"

#include <QImage>
#include <QList>
#include <QObject>
#include <QStringList>

#include <atomic>
#include <memory>
#include <shared_mutex>
#include <vector>

// The stack of slices of the 3D view, one per file, index = z, plus its
// value range and histogram. Lives in a worker thread of its own, which
// alone writes it (in filesSelected). The GUI thread reads the stack only
// while `loaded` is set and the histogram only while `histReady` is set;
// filesSelected clears both before it changes anything.
class SliceDatas : public QObject
{
    Q_OBJECT

public:
    explicit SliceDatas(QObject *parent = nullptr);
    ~SliceDatas() override;

    // Memory a set may take, its slices and the view's copy of their values
    // (voxels) together (sliceSetBudget() unless set); a file that would pass
    // it is refused with a warning, the slices before it are kept. Set it
    // only while no load runs.
    void setMemoryBudget(qint64 bytes) { m_budget = bytes; }
    qint64 memoryBudget() const { return m_budget; }

    std::atomic<bool> loaded{false};
    std::vector<std::unique_ptr<SliceData>> slices;
    int nx = 0;
    int ny = 0;
    double dMin = 0;
    double dMax = 1;
    // The display window; the renderer overwrites it with its thresholds.
    double wMin = 0;
    double wMax = 1;

    std::atomic<bool> histReady{false};
    const int nBins = 50;
    const int histH = 100;
    QList<int> counts;
    double binW = 1;
    double maxCount = 0;
    QImage histImage;

    // The values as the view draws them, filled before `loaded` is set.
    VoxelSet voxels;
    // Held shared by a reader of the stack for as long as it reads (a
    // picture takes a while); clearing takes it exclusively, so that a stack
    // is never freed under a picture being made.
    mutable std::shared_mutex readLock;

signals:
    void cleared();
    void loadedNewFile(QString fname);
    void loadFilesFinished();

public slots:
    void filesSelected(QStringList files);

private:
    void clear();
    void loadFiles(const QStringList &files);
    bool loadFile(const QString &fname, qint64 &used, bool &sizeFixed);
    void makeHistogram();
    void makeVoxels();

    qint64 m_budget = sliceSetBudget();
    qint64 m_used = 0; // by the slices of the set
};
