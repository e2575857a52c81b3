/*
 * Loads the chosen file, or the mean of several chosen files, as one held image. It shows that
 * image in a display the selector owns and reports the pixel value under the cursor. Every load
 * goes through loadImages, which asks meanImage for an image of the set role and replaces the held
 * image only when one comes back. clear drops the image and restores the exposure time read at
 * construction. The guard set, while held, blocks both replacing and dropping.
 */
#include "dataselect/selectaimgfile.h"

#include "display/imgdispwpv.h"
#include "imagedata/imgdata.h"
#include "imagedata/imgdatas.h"
#include "imagedata/meanimage.h"

#include <QDebug>

#include <cmath>

// The display is made without a parent, so the destructor deletes it; m_disp is a QPointer and
// turns null if the display is deleted first, which the null checks below allow for.
SelectAImgFile::SelectAImgFile(QWidget *parent) : SelectAFile(parent), m_disp(new ImgDispWPV)
{
    // The extra form is set up on a child frame and placed in column 5 of the base form's
    // gridLayout.
    auto *base = new QFrame(this);
    Ui_SelectAImgFile::setupUi(base);
    gridLayout->addWidget(base, 0, 5);
    // The starting exposure time, which clear restores.
    m_initialExpTime = ExpTimeLE->text().toDouble();

    connect(m_disp, &ImgDispWPV::newPosInvY, this, &SelectAImgFile::noticedNewPos);
    connect(this, &SelectAFile::clear, this, &SelectAImgFile::clear);
    connect(this, &SelectAFile::fileSelected, this, &SelectAImgFile::loadImage);
    connect(this, &SelectAFile::filesSelected, this, &SelectAImgFile::loadImages);
    // Several references are averaged, against their noise.
    setMultipleFiles(true);
    // Brings the picture to the front wherever the owner has put it.
    connect(ShowImg, &QPushButton::clicked, this, [this] {
        if (!m_disp)
            return;
        m_disp->show();
        m_disp->window()->show();
        m_disp->window()->raise();
    });
}

SelectAImgFile::~SelectAImgFile()
{
    delete m_disp;
    delete m_img;
}

double SelectAImgFile::expTime() const
{
    return ExpTimeLE->text().toDouble();
}

void SelectAImgFile::setExpTime(double time)
{
    ExpTimeLE->setText(QString::number(time, 'g', 6));
}

bool SelectAImgFile::refuseChange(const QString &fname) const
{
    // With no guard, or a guard not held, any change goes through.
    if (!m_guard || !m_guard->isHeld())
        return false;
    qWarning().noquote() << "Image is in use by a calculation, not replaced:" << fname;
    return true;
}

void SelectAImgFile::loadImage(const QString &fname)
{
    loadImages({fname});
}

void SelectAImgFile::loadImages(const QStringList &files)
{
    // An empty list changes nothing; the refusal warning names only the first file.
    if (files.isEmpty() || refuseChange(files.first()))
        return;
    const MeanImageResult mean = meanImage(files, m_role);
    ImgData *img = mean.image;
    // A failed mean keeps the old image and its file list; only the field turns red.
    if (!img) {
        setStat(false);
        return;
    }
    // The field is rewritten only when meanImage dropped some of several files, e.g. 4 chosen and
    // 3 used shows "first (3 files)", and 1 used shows that file's path.
    if (files.size() > 1 && mean.used.size() != files.size()) {
        // The field tells what the image is made of.
        if (mean.used.size() == 1)
            setPath(mean.used.first());
        else
            setPath(tr("%1 (%n files)", nullptr, int(mean.used.size())).arg(mean.used.first()));
    }
    if (m_img) {
        setStat(false);
        delete m_img;
    }
    setStat(true);
    m_img = img;
    m_files = mean.used;
    if (m_disp) {
        m_img->toImage(m_disp->image, m_disp->CBar);
        m_disp->imageSize = QSize(m_img->width, m_img->height);
        m_disp->newImage();
        m_disp->show();
    }
}

void SelectAImgFile::noticedNewPos(double x, double y)
{
    double value = 0;
    // Cursor coordinates are truncated, e.g. (3.7, 2.2) reads column 3 of row 2; a non-finite or
    // out-of-image position, or an image not ready, shows 0.
    if (m_img && m_img->ready && std::isfinite(x) && std::isfinite(y)) {
        const double ix = std::trunc(x), iy = std::trunc(y);
        if (ix >= 0 && ix < m_img->width && iy >= 0 && iy < m_img->height)
            value = m_img->readRow(int(iy), m_img->rowBuffer.data())[int(ix)];
    }
    if (m_disp)
        m_disp->setVal(value);
}

void SelectAImgFile::clear()
{
    if (refuseChange(m_img ? m_img->filePath : QString()))
        return;
    // Nulling the pointer lets readers of heldImageSlot see that no image is held.
    delete m_img;
    m_img = nullptr;
    m_files.clear();
    setExpTime(m_initialExpTime);
}

ImgDispWPV *SelectAImgFile::display() const
{
    return m_disp;
}
