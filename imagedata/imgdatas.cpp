/*
 * Keeps the set of opened images, all of one size and under a heap budget, with the I0 and BG
 * reference slots checked against that size. add and addAsNewSet open a file through openImage and
 * pass it to keep, which owns it from then on, storing or deleting it. The reason for the last
 * refusal stays in m_refusal. While a calculation holds the set, each change is refused with a
 * warning. The first image of an empty set fixes the budget.
 */
#include "imagedata/imgdatas.h"

#include "imagedata/memorybudget.h"

#include <QDebug>

#include <cmath>

ImgDatas::ImgDatas(ImgData **i0Slot, ImgData **bgSlot, QObject *parent)
    : QObject(parent), m_i0Slot(i0Slot), m_bgSlot(bgSlot)
{
}

ImgDatas::~ImgDatas()
{
    qDeleteAll(m_images);
}

void ImgDatas::release()
{
    // A release without a hold leaves the count unchanged.
    if (m_holds.load() > 0)
        --m_holds;
}

bool ImgDatas::refuseChange(const char *what) const
{
    if (!isHeld())
        return false;
    qWarning().noquote() << "Images are in use by a calculation, not changed:" << what;
    return true;
}

void ImgDatas::setRefSlots(ImgData **i0Slot, ImgData **bgSlot)
{
    m_i0Slot = i0Slot;
    m_bgSlot = bgSlot;
}

void ImgDatas::clear()
{
    if (refuseChange("clear"))
        return;
    // Also forgets the size so the next image added sets it; clearImgs alone keeps it.
    clearImgs();
    width = height = 0;
}

void ImgDatas::clearImgs()
{
    if (refuseChange("clear"))
        return;
    for (ImgData *img : std::as_const(m_images))
        delete img;
    m_images.clear();
    m_heapBytes = 0;
}

QString ImgDatas::claimProblem(const QString &path, qint64 images, int imageWidth, int imageHeight,
                               qint64 pixelBytes, ClaimFor target) const
{
    const bool newSet = target == ClaimFor::NewSet;
    // A new or empty set may take the whole budget; otherwise only what the images already held
    // leave of it.
    const qint64 room = newSet || m_images.isEmpty() ? setMemoryBudget() : m_budget - m_heapBytes;
    // Counted in long double so images x bytes cannot overflow; the printed figure is capped below
    // the qint64 limit. Example: 100 images at 10 MiB each need 1000 MiB and are refused where the
    // room is 800 MiB.
    const long double need =
        (long double)(images) * (long double)(pixelBytes + imageOverheadBytes(imageWidth));
    if (need <= (long double)(room))
        return QString();
    return QStringLiteral("%1 images of %2 x %3 pixels would take %4, more than the %5 %6 : %7")
        .arg(images)
        .arg(imageWidth)
        .arg(imageHeight)
        .arg(mibText(qint64(std::min<long double>(need, 9e18L))))
        .arg(mibText(room))
        .arg(newSet || m_images.isEmpty() ? QStringLiteral("a set may take")
                                          : QStringLiteral("left to the set"))
        .arg(path);
}

bool ImgDatas::keep(ImgData *img, int idx)
{
    // Ownership passes here in both outcomes: a refused image is deleted, a kept one is charged
    // its heap plus its per-image overhead against m_budget.
    const qint64 cost = img->heapBytes() + imageOverheadBytes(img->width);
    if (m_heapBytes + cost > m_budget) {
        m_refusal = QStringLiteral("The images of the set would take more than the %1 a set may "
                                   "take; frame %2 not added : %3")
                        .arg(mibText(m_budget))
                        .arg(idx)
                        .arg(img->filePath);
        qWarning().noquote() << m_refusal;
        delete img;
        return false;
    }
    m_heapBytes += cost;
    m_images.append(img);
    return true;
}

ImgData *ImgDatas::openImage(const QString &filePath, int idx)
{
    // Cleared first so a failure leaves only its own reason; makeImgData can write its reason
    // there when it gives no reader.
    m_refusal.clear();
    if (refuseChange(qPrintable(filePath))) {
        m_refusal = QStringLiteral("Images are in use by a calculation, not changed: ") + filePath;
        return nullptr;
    }
    ImgData *img = makeImgData(filePath, &m_refusal).release();
    if (!img)
        return nullptr;
    // Set before open, which reads the path.
    img->filePath = filePath;
    if (!img->open(idx)) {
        // With the reader's reason, which the terminal alone got before.
        m_refusal = QStringLiteral("File is not ready to access ") + filePath;
        if (!img->openProblem.isEmpty())
            m_refusal += QStringLiteral(" (%1)").arg(img->openProblem);
        qWarning().noquote() << m_refusal;
        delete img;
        return nullptr;
    }
    return img;
}

bool ImgDatas::add(QString filePath, int idx)
{
    ImgData *img = openImage(filePath, idx);
    if (!img)
        return false;
    // Width is 0 only at the start or after clear; after clearImgs alone, a new image must still
    // match the old size.
    if (width == 0) {
        width = img->width;
        height = img->height;
    }
    if (m_images.isEmpty())
        m_budget = setMemoryBudget();
    if (img->width == width && img->height == height)
        return keep(img, idx);
    m_refusal = QStringLiteral("Mismatch image size: (%1, %2) != (%3, %4) : ")
                    .arg(width)
                    .arg(height)
                    .arg(img->width)
                    .arg(img->height)
                + filePath;
    qWarning().noquote() << m_refusal;
    delete img;
    return false;
}

bool ImgDatas::addAsNewSet(QString filePath, int idx)
{
    // Opened before the old set is cleared, so a file that fails leaves the set as it was.
    ImgData *img = openImage(filePath, idx);
    if (!img)
        return false;
    clearImgs();
    width = img->width;
    height = img->height;
    m_budget = setMemoryBudget();
    return keep(img, idx);
}

std::vector<double> ImgDatas::projectionAngles() const
{
    std::vector<double> deg;
    deg.reserve(size_t(m_images.size()));
    for (const ImgData *img : m_images) {
        // All or nothing: one image without a finite angle gives an empty list, as does an empty
        // set.
        if (!std::isfinite(img->angleDeg))
            return {};
        deg.push_back(img->angleDeg);
    }
    return deg;
}

ImgData *ImgDatas::usableRef(ImgData **slot, std::atomic<const ImgData *> &reported,
                             const char *what) const
{
    ImgData *img = slot ? *slot : nullptr;
    // Returned as it is when the slot is empty, the image is not ready, the set has no size yet,
    // or the sizes match.
    if (!img || !img->ready || width == 0 || (img->width == width && img->height == height))
        return img;
    // The exchange remembers the last refused image, so the warning is given once until another
    // image is refused, even when several threads ask.
    if (reported.exchange(img) != img)
        qWarning().noquote() << QStringLiteral(
                                    "%1 image size (%2, %3) differs from the images (%4, %5); "
                                    "it is not used :")
                                    .arg(QLatin1String(what))
                                    .arg(img->width)
                                    .arg(img->height)
                                    .arg(width)
                                    .arg(height)
                             << img->filePath;
    return nullptr;
}

ImgData *ImgDatas::i0Image() const
{
    return usableRef(m_i0Slot, m_reportedI0, "I0");
}

ImgData *ImgDatas::bgImage() const
{
    return usableRef(m_bgSlot, m_reportedBg, "BG");
}
