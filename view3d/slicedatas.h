#pragma once

#include "view3d/slicedata.h"

#include <QImage>
#include <QList>
#include <QObject>
#include <QStringList>

#include <atomic>
#include <memory>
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

    // Memory all slices of a set may take together (kSliceSetBudget unless
    // set); a file that would pass it is refused with a warning, the slices
    // before it are kept. Set it only while no load runs.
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

    qint64 m_budget = kSliceSetBudget;
};
