#pragma once

#include "dataselect/selectafile.h"
#include "imagedata/imageformat.h"
#include "ui_selectaimgfile.h"

#include <QPointer>

class ImgData;
class ImgDatas;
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
    // The files the held image is the mean of (one for a plain image).
    QStringList files() const { return m_files; }
    double expTime() const;
    // While this set is held by a run, the image is neither replaced nor
    // dropped: engines read it.
    void setGuard(const ImgDatas *set) { m_guard = set; }
    // The reference the selector holds: Flat for I0 (a file holding its own
    // flats gives their average), Dark for BG.
    void setRole(ImageRole role) { m_role = role; }

private slots:
    void noticedNewPos(double x, double y);
    void clear();

public slots:
    void setExpTime(double time);

private:
    void loadImage(const QString &fname);
    void loadImages(const QStringList &files);

    bool refuseChange(const QString &fname) const;

    // Replaced only by a successful load; read by the image set, also from
    // engine threads, so it does not change while the guard is held.
    ImgData *m_img = nullptr;
    const ImgDatas *m_guard = nullptr;
    QPointer<ImgDispWPV> m_disp;
    double m_initialExpTime = 0;
    QStringList m_files;
    ImageRole m_role = ImageRole::Projection;
};
