#pragma once

#include "dataselect/selectafile.h"
#include "ui_selectaimgfile.h"

#include <QPointer>

class ImgData;
class ImgDispWPV;

// A file selector that loads the chosen file as one image, holds it and
// shows it in a display of its own. The main window keeps its I0 and BG
// images in two of these; the image set reads them through `heldImageSlot`.
class SelectAImgFile : public SelectAFile, protected Ui_SelectAImgFile
{
    Q_OBJECT

public:
    explicit SelectAImgFile(QWidget *parent = nullptr);
    ~SelectAImgFile() override;

    ImgData *heldImage() const { return m_img; }
    ImgData **heldImageSlot() { return &m_img; }
    ImgDispWPV *display() const;
    double expTime() const;

private slots:
    void noticedNewPos(double x, double y);
    void clear();

public slots:
    void setExpTime(double time);

private:
    void loadImage(const QString &fname);

    // Replaced only by a successful load; read by the image set, also from
    // engine threads, so it must not change while a calculation runs.
    ImgData *m_img = nullptr;
    QPointer<ImgDispWPV> m_disp;
    double m_initialExpTime = 0;
};
