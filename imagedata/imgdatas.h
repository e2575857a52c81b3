#pragma once

#include "imagedata/imgdata.h"

#include <QImage>
#include <QList>
#include <QObject>
#include <QString>

#include <atomic>

// The projections of the current data set, all of one size, plus read
// access to the I0 and BG images held by the two image selectors.
// Lives in the GUI thread, which alone changes it. Engines read it from
// their threads while a run holds it: a held set refuses every change, and
// the selectors of the I0 and BG images refuse to replace theirs.
class ImgDatas : public QObject
{
    Q_OBJECT

public:
    // The slots are the places where the I0 and BG selectors keep their
    // current image; they are read, never owned.
    explicit ImgDatas(ImgData **i0Slot = nullptr, ImgData **bgSlot = nullptr,
                      QObject *parent = nullptr);
    ~ImgDatas() override;

    void setRefSlots(ImgData **i0Slot, ImgData **bgSlot);

    int count() const { return int(m_images.size()); }
    // Each image's own angle in degrees, in set order, when every image has
    // one (HDF5 projections with /exchange/theta); empty otherwise.
    std::vector<double> projectionAngles() const;
    ImgData *image(int i) const { return m_images.at(i); }

    // The I0 / BG image to normalise with. A ready image of another size
    // than the set's is left out (reported once), since the engines read
    // the set's detector lines from it.
    ImgData *i0Image() const;
    ImgData *bgImage() const;

    template <class Bar> bool showImage(int index, QImage &target, Bar *bar);

    // GUI thread: a run holds the set from its start to its end; holds nest.
    void hold() { ++m_holds; }
    void release();
    // Any thread.
    bool isHeld() const { return m_holds.load() > 0; }

    int width = 0;
    int height = 0;

    // Why the last add refused its image (the message it wrote), empty
    // after an image was added.
    QString refusal() const { return m_refusal; }

    // The set's images take no more heap together than setMemoryBudget()
    // gave when its first image came; an image beyond it is refused.
    qint64 heapBytes() const { return m_heapBytes; }
    // Where a claim's images go: into the set, or into a new set in its place.
    enum class ClaimFor { ThisSet, NewSet };
    // Why `images` images of imageWidth x imageHeight pixels taking `pixelBytes`
    // of heap each (0 for mapped ones) cannot join the set, or start a new
    // one: the message to tell, or empty when they fit. Asked before a
    // stack or a Data Exchange file is listed, so a claim beyond the
    // memory is refused at once rather than after hours of frames.
    QString claimProblem(const QString &path, qint64 images, int imageWidth, int imageHeight,
                         qint64 pixelBytes, ClaimFor target) const;

signals:
    void imageUpdated();

public slots:
    void clear();
    void clearImgs();
    bool add(QString filePath, int idx);
    // Image idx of the file as the first of a new set: the images held so
    // far are dropped, and the size is the new image's, only once it has
    // opened; a file that does not open leaves the set as it was.
    bool addAsNewSet(QString filePath, int idx);

private:
    bool refuseChange(const char *what) const;
    // The image, opened; null (refusal set) when the file is refused.
    ImgData *openImage(const QString &filePath, int idx);
    ImgData *usableRef(ImgData **slot, std::atomic<const ImgData *> &reported,
                       const char *what) const;

    // Adds img, or refuses it (deleting it) when the set would pass its budget.
    bool keep(ImgData *img, int idx);

    QList<ImgData *> m_images;
    QString m_refusal;
    qint64 m_heapBytes = 0;
    qint64 m_budget = 0;
    std::atomic<int> m_holds{0};
    ImgData **m_i0Slot = nullptr;
    ImgData **m_bgSlot = nullptr;
    // Written from whichever thread first meets a mismatching image; only
    // keeps the report to one line per image.
    mutable std::atomic<const ImgData *> m_reportedI0{nullptr};
    mutable std::atomic<const ImgData *> m_reportedBg{nullptr};
};

template <class Bar> bool ImgDatas::showImage(int index, QImage &target, Bar *bar)
{
    if (index < 0 || index >= count())
        return false;
    image(index)->toImage(target, bar);
    emit imageUpdated();
    return true;
}
