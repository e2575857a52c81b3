#include "recon/ctdisp.h"

#include "display/fieldwidth.h"

CtDisp::CtDisp(QWidget *parent) : QFrame(parent)
{
    setupUi(this);
    // The seek control counts pictures; this names the slice in view.
    fitFieldWidth(SliceNo, FieldText::Count);
    SliceNo->setMaximumWidth(SliceNo->minimumWidth());
    // One slice a step, as the spin box beside it steps.
    seeker_->setStep(1);
    connect(seeker_, &SeekCtrl::newIndex, this, &CtDisp::showImg);
}

void CtDisp::clear()
{
    m_entries.clear();
}

void CtDisp::addImg(int no, const QImage &img)
{
    // A slice number seen before goes behind the pictures that have it.
    int at = count();
    while (at > 0 && m_entries.at(at - 1).no > no)
        --at;
    m_entries.insert(at, Entry{no, img.copy()});
    const int last = count() - 1;
    seeker_->setMaximum(last);
    // The seek control shows the last entry when its index moves; when it
    // stays (the first picture of a list) it is shown here.
    if (seeker_->index() == last)
        showImg(last);
    else
        seeker_->Seek->setValue(last);
}

void CtDisp::showImg(int idx)
{
    if (idx < 0 || idx >= count())
        return;
    dispA_->image = m_entries.at(idx).image;
    dispA_->newImage();
    SliceNo->setText(QString::number(m_entries.at(idx).no));
    update();
}

QList<QImage> CtDisp::getQImages() const
{
    QList<QImage> images;
    images.reserve(m_entries.size());
    for (const Entry &e : m_entries)
        images.append(e.image);
    return images;
}
