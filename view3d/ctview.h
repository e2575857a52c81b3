#pragma once

#include "ui_ctview.h"
#include "view3d/vec3.h"
#include "view3d/volumerender.h"

#include <QFrame>
#include <QImage>
#include <QList>
#include <QPointer>
#include <QRectF>
#include <QStringList>

#include <QFileDialog>
class SlicesCtrl;

// The volume view: the slice sets of its panels drawn as volumes seen from
// any direction, turned, shifted and zoomed with the mouse, saved as a
// picture or SVG. The picture itself is made by the core (volumerender);
// this frame holds the view vectors and wires the panels. GUI thread.
class CtView : public QFrame, public Ui_CtView
{
    Q_OBJECT

public:
    explicit CtView(const QString &dir, QWidget *parent = nullptr);
    ~CtView() override;

    void addSliceSet();
    QFileDialog *saveDialog() const { return m_saveDialog; }
    ViewVectors viewVectors() const;

    Vec3 A{1, 0, 0};
    Vec3 B{0, 1, 0};
    Vec3 C{0, 0, 1};
    Vec3 D{0, 0, 0};
    double scale = 1.0;
    QString dataDir;
    QString saveDir;
    QList<SlicesCtrl *> panels;
    QImage image;
    QStringList writeFormats;
    bool nativeDialog = false;
    double lastX = 0;
    double lastY = 0;
    int dragMode = 2;
    int edgeMode = 0;

signals:
    void newFiles(QStringList files);
    void initNz(Vec3 nz);
    void newNz(Vec3 nzv);
    void finishing();

public slots:
    void saveImage(QString fname);

private slots:
    void updateNvs(Vec3 rax, double th);
    void changedSliderStat();
    void paintPImg();
    void paintPImg0(QPainter &p, int pw, int ph);
    void paintADataSet(QPainter &p, SlicesCtrl *sCtrl, int sw, int sh, int pw, int ph);
    void paintADataFrame(QPainter &p, int ss, int sw, int sh, bool temae, QColor color);
    void draw(QPainter *p);
    void mousePressedOnDataDisp();
    void mouseMovedOnDataDisp();
    void mouseReleasedOnDataDisp();
    void wheelMovedOnDataDisp(int step);
    void showSaveImageD();
    // A panel's change: one picture per turn of the event loop however
    // many of its fields changed.
    void askPaintPImg();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void toUnitSquare(double &x, double &y);
    // Where the picture is drawn on the surface, in surface pixels.
    QRectF pictureRect() const;

    QPointer<QFileDialog> m_saveDialog;
    bool m_paintAsked = false;
    int m_frameW = 0; // size of the picture the frames are drawn on
    int m_frameH = 0;
};
