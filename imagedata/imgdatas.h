#pragma once

#include "imagedata/imgdata.h"

#include <QImage>
#include <QList>
#include <QObject>

#include <atomic>

// The projections of the current data set, all of one size, plus read
// access to the I0 and BG images held by the two image selectors.
// Lives in a thread of its own, but add/clear/showImage are called directly
// from the GUI thread; engines read images concurrently and nobody may
// change the set or the selectors' images while they do.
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
    ImgData *image(int i) const { return m_images.at(i); }

    // The I0 / BG image to normalise with. A ready image of another size
    // than the set's is left out (reported once), since the engines read
    // the set's detector lines from it.
    ImgData *i0Image() const;
    ImgData *bgImage() const;

    template<class Bar>
    bool showImage(int index, QImage &target, Bar *bar);

    int width = 0;
    int height = 0;

signals:
    void imageUpdated();

public slots:
    void clear();
    void clearImgs();
    bool add(QString filePath, int idx);

private:
    ImgData *usableRef(ImgData **slot, std::atomic<const ImgData *> &reported,
                       const char *what) const;

    QList<ImgData *> m_images;
    ImgData **m_i0Slot = nullptr;
    ImgData **m_bgSlot = nullptr;
    // Written from whichever thread first meets a mismatching image; only
    // keeps the report to one line per image.
    mutable std::atomic<const ImgData *> m_reportedI0{nullptr};
    mutable std::atomic<const ImgData *> m_reportedBg{nullptr};
};

template<class Bar>
bool ImgDatas::showImage(int index, QImage &target, Bar *bar)
{
    if (index < 0 || index >= count())
        return false;
    image(index)->toImage(target, bar);
    emit imageUpdated();
    return true;
}
