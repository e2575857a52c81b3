/*
 * Drives the volume view by keeping the view vectors A, B, C and D and a zoom scale, changing them
 * from mouse drags and wheel steps, and repainting a QImage at the width and height typed in its
 * fields. Each loaded slice set is drawn into that picture through the volumerender core. Panels
 * added by addSliceSet report changes through askPaintPImg, which merges them into one paintPImg
 * per event-loop turn. dispA_ then shows the picture through draw, fitted by pictureRect.
 * Rotations emit newNz with the new C so that every connected panel follows the view direction,
 * and saveImage writes the picture or repaints it into an SVG.
 */
#include "view3d/ctview.h"

#include "common/configstore.h"
#include "common/parallelfor.h"
#include "dataselect/filedialogs.h"
#include "dataselect/recentfolders.h"
#include "view3d/slicesctrl.h"

#include <QCloseEvent>
#include <QDebug>
#include <QFileDialog>
#include <QFileInfo>
#include <QImageWriter>
#include <QPainter>
#include <QSvgGenerator>
#include <QTimer>

#include <cmath>
#include <mutex>
#include <shared_mutex>

CtView::CtView(const QString &dir, QWidget *parent) : QFrame(parent)
{
    // Registering Vec3 lets it travel through queued signal connections such as initNz and newNz.
    qRegisterMetaType<Vec3>();
    setupUi(this);
    dataDir = dir;
    saveDir = dir;
    // Formats are lower-cased so that saveImage's lower-cased suffix can match them.
    for (const QByteArray &f : QImageWriter::supportedImageFormats())
        writeFormats << QString::fromLatin1(f).toLower();
    // The native dialog is used only when the config value "native_dialog" reads as the integer 1;
    // a missing key falls back to "0".
    nativeDialog =
        configStore().valueOfNoCase(QStringLiteral("native_dialog"), QStringLiteral("0")).toInt()
        == 1;
    saveImage_->setToolTip(tr("Supported File Types are : %1\n and also SVG.")
                               .arg(writeFormats.join(QLatin1Char(' '))));
    A = Vec3(1, 0, 0);
    B = Vec3(0, 1, 0);
    C = Vec3(0, 0, 1);
    D = Vec3(0, 0, 0);
    scale = 1.0;
    emit initNz(C);
    // After construction at least one panel always exists.
    addSliceSet();

    connect(addSliceSet_, &QPushButton::clicked, this, &CtView::addSliceSet);
    connect(dispA_, &DispA::drawImage2, this, &CtView::draw);
    connect(&dispA_->mouse, &MouseC::mPressed, this, &CtView::mousePressedOnDataDisp);
    connect(&dispA_->mouse, &MouseC::mMoved, this, &CtView::mouseMovedOnDataDisp);
    connect(&dispA_->mouse, &MouseC::mReleased, this, &CtView::mouseReleasedOnDataDisp);
    connect(&dispA_->mouse, &MouseC::wMoved, this, &CtView::wheelMovedOnDataDisp);
    connect(saveImage_, &QPushButton::clicked, this, &CtView::showSaveImageD);
}

CtView::~CtView()
{
    delete m_saveDialog;
}

ViewVectors CtView::viewVectors() const
{
    ViewVectors v;
    v.A = A;
    v.B = B;
    v.C = C;
    v.D = D;
    v.scale = scale;
    return v;
}

void CtView::addSliceSet()
{
    const int n = int(panels.size());
    auto *panel = new SlicesCtrl(dataDir, this);
    // Colours cycle every three sets, so the fourth set (n = 3) takes the first set's colours
    // again.
    static const QColor volume[3] = {{0, 127, 127}, {127, 0, 127}, {127, 127, 0}};
    static const QColor section[3] = {{127, 0, 0}, {0, 127, 0}, {0, 0, 127}};
    panel->setVColor(volume[n % 3]);
    panel->setSColor(section[n % 3]);
    panel->setSetNumber(n + 1);
    // The first set is opaque; each later one is drawn at alpha 128 so earlier sets show through.
    if (n > 0)
        panel->setAlpha(128);
    connect(panel, &SlicesCtrl::paintPImg, this, &CtView::askPaintPImg);
    connect(panel, &SlicesCtrl::changedSliderStat, this, &CtView::changedSliderStat);
    connect(this, &CtView::initNz, panel, &SlicesCtrl::initNz);
    connect(this, &CtView::newNz, panel, &SlicesCtrl::newNz);
    // The new panel starts from the current view direction because it only hears newNz for later
    // turns.
    panel->nz = C;
    slicesCtrlsLayout_->addWidget(panel, n, 0);
    panels.append(panel);
}

void CtView::askPaintPImg()
{
    // Three panel signals in a row queue a single timer; the flag is cleared before painting, so a
    // request made during painting queues another.
    if (m_paintAsked)
        return;
    m_paintAsked = true;
    QTimer::singleShot(0, this, [this] {
        m_paintAsked = false;
        paintPImg();
    });
}

void CtView::paintPImg()
{
    const int pw = imgPixWidth_->text().toInt();
    const int ph = imgPixHeight_->text().toInt();
    // A zero or non-numeric size (toInt gives 0) leaves a null picture, which draw skips.
    image = QImage();
    if (pw > 0 && ph > 0) {
        image = QImage(pw, ph, QImage::Format_ARGB32);
        // A null image here means the allocation of pw x ph ARGB pixels failed.
        if (image.isNull()) {
            qWarning().noquote()
                << QStringLiteral("3D view: no memory for a picture of %1 x %2").arg(pw).arg(ph);
        } else {
            QPainter p(&image);
            paintPImg0(p, image.width(), image.height());
        }
    }
    dispA_->update();
}

void CtView::paintPImg0(QPainter &p, int pw, int ph)
{
    // paintADataFrame reads these because it receives only the data sizes, not the picture size.
    m_frameW = pw;
    m_frameH = ph;
    p.fillRect(QRect(0, 0, pw, ph), QColor(255, 255, 255, 255));
    for (SlicesCtrl *panel : panels) {
        // A set being replaced waits for the picture, never the reverse.
        std::shared_lock<std::shared_mutex> lock(panel->datas.readLock);
        const SliceDatas &d = panel->datas;
        if (!d.loaded || d.nx <= 0 || d.ny <= 0)
            continue;
        const int ns = int(d.slices.size());
        // The frame is drawn twice: the call with temae false goes under the volume and the call
        // with true goes over it.
        if (panel->showFrame())
            paintADataFrame(p, ns, d.nx, d.ny, false, panel->vColor);
        if (panel->showVolume())
            paintADataSet(p, panel, d.nx, d.ny, pw, ph);
        if (panel->showFrame())
            paintADataFrame(p, ns, d.nx, d.ny, true, panel->vColor);
    }
    dispA_->update();
}

void CtView::paintADataSet(QPainter &p, SlicesCtrl *sCtrl, int, int, int pw, int ph)
{
    SliceDatas &d = sCtrl->datas;
    const double rMin = sCtrl->rMin(), rMax = sCtrl->rMax();
    // The window is set as percentages of the range; for example, rMin 0, rMax 2000, minPC 10 and
    // maxPC 90 give wMin 200 and wMax 1800.
    d.wMin = rMin + sCtrl->minPC() * (rMax - rMin) / 100;
    d.wMax = rMin + sCtrl->maxPC() * (rMax - rMin) / 100;
    VolumeSet set;
    set.voxels = &d.voxels;
    set.wMin = d.wMin;
    set.wMax = d.wMax;
    set.vColor = sCtrl->vColor;
    set.sColor = sCtrl->sColor;
    set.alpha = sCtrl->alpha();
    set.showSection = sCtrl->showCSection();
    set.slider = sCtrl->sliderValue();
    set.nz = sCtrl->nz;
    // The set is rendered at the picture size pw x ph with the current view vectors and then
    // painted onto p over the sets drawn before it.
    drawSetLayer(p, renderSetLayer(set, viewVectors(), pw, ph, hardwareThreads()));
}

void CtView::paintADataFrame(QPainter &p, int ss, int sw, int sh, bool temae, QColor color)
{
    drawSetFrame(p, viewVectors(), ss, sw, sh, temae, color, m_frameW, m_frameH);
}

void CtView::draw(QPainter *p)
{
    // Nothing is drawn while no panel has data, even if an old picture remains.
    bool any = false;
    for (SlicesCtrl *panel : panels)
        any = any || panel->datas.loaded;
    if (!any || image.isNull())
        return;
    p->drawImage(pictureRect(), image, image.rect());
}

QRectF CtView::pictureRect() const
{
    // The picture's own aspect, as large as the surface lets it be, centred:
    // a cube on screen is as high as it is wide.
    const double W = dispA_->width(), H = dispA_->height();
    if (image.isNull() || W <= 0 || H <= 0)
        return QRectF(0, 0, W, H);
    // With a surface of 800 x 400 and a 400 x 400 picture, s = min(2, 1) = 1, giving a 400 x 400
    // rectangle at (200, 0).
    const double s = std::min(W / image.width(), H / image.height());
    const double w = image.width() * s, h = image.height() * s;
    return QRectF((W - w) / 2, (H - h) / 2, w, h);
}

// The pointer as fractions of the picture, y growing upward.
void CtView::toUnitSquare(double &x, double &y)
{
    ChCoord &c = dispA_->coord;
    const QRectF r = pictureRect();
    // The screen mapping is flipped, so the picture's bottom row maps to world y 0 and its top row
    // to 1.
    c.setScreen(r.left(), r.bottom() - 1, r.right() - 1, r.top());
    c.setWorld(0, 0, 1, 1);
    x = c.sToWx(dispA_->mouse.pos.x());
    y = c.sToWy(dispA_->mouse.pos.y());
}

void CtView::mousePressedOnDataDisp()
{
    double x, y;
    toUnitSquare(x, y);
    lastX = x;
    lastY = y;
    const MouseC::MStat stat = dispA_->mouse.pressStat();
    // A right drag or a shift-left drag pans (mode 1), a plain left drag rotates (mode 0), and any
    // other press gets mode 2, which moves ignore.
    if (stat == MouseC::RightNone || stat == MouseC::LeftShift) {
        dragMode = 1;
    } else if (stat == MouseC::LeftNone) {
        dragMode = 0;
        edgeMode = 0;
        // Edge bands are 15% wide; top and bottom are tested first, so corners belong to them, and
        // the middle gives the free tumble of edgeMode 0.
        if (y > 0.85)
            edgeMode = 3;
        else if (y < 0.15)
            edgeMode = 4;
        else if (x > 0.85)
            edgeMode = 2;
        else if (x < 0.15)
            edgeMode = 1;
    } else {
        dragMode = 2;
    }
}

void CtView::mouseMovedOnDataDisp()
{
    double x, y;
    toUnitSquare(x, y);
    const double dx = x - lastX, dy = y - lastY;
    if (dragMode == 1) {
        // The pan is measured in pixels of the zoomed picture: a width of 500, scale 1 and dx 0.1
        // move D by 50 against A, and a positive dy moves it along B.
        const double m = std::trunc(image.width() * scale);
        const double l = std::trunc(image.height() * scale);
        D = D - (m * dx) * A + (l * dy) * B;
        paintPImg();
    } else if (dragMode == 0) {
        Vec3 axis = C;
        double angle = 0;
        bool turn = true;
        switch (edgeMode) {
        case 0: {
            // The axis lies in the A-B plane across the drag direction, and a drag across the
            // whole picture turns by π; for example, g = 0.5 gives π/2. When g is 0 nothing turns.
            const double g = std::sqrt(dx * dx + dy * dy);
            turn = g != 0;
            if (turn) {
                axis = (dx / g) * B + (dy / g) * A;
                angle = g * M_PI;
            }
            break;
        }
        case 1:
            // Edge drags spin about C; opposite edges carry opposite signs, so the same drag
            // direction turns opposite ways on them.
            angle = dy * M_PI;
            break;
        case 2:
            angle = -dy * M_PI;
            break;
        case 3:
            angle = dx * M_PI;
            break;
        case 4:
            angle = -dx * M_PI;
            break;
        default:
            turn = false;
        }
        if (turn)
            updateNvs(axis, angle);
    }
    // The last point moves with every event, so each angle covers only one step and the steps add
    // up.
    lastX = x;
    lastY = y;
}

void CtView::mouseReleasedOnDataDisp()
{
    dragMode = 2;
}

void CtView::wheelMovedOnDataDisp(int step)
{
    // Each step scales by 0.9, so one step up and one down restore the scale up to rounding.
    if (step > 0)
        scale *= 0.9;
    else if (step < 0)
        scale /= 0.9;
    paintPImg();
}

void CtView::updateNvs(Vec3 rax, double th)
{
    // All three axes turn by the same axis and angle, while D, the shift, is left as it is.
    A = rotated(A, rax, th);
    B = rotated(B, rax, th);
    C = rotated(C, rax, th);
    emit newNz(C);
    paintPImg();
}

void CtView::changedSliderStat()
{
    // sender() casts to null when this is called directly, and then only a repaint is asked.
    auto *from = qobject_cast<SlicesCtrl *>(sender());
    if (from && linkCSection_->isChecked()) {
        for (SlicesCtrl *panel : panels) {
            if (panel == from)
                continue;
            // Set quietly: one picture for the whole change.
            const QSignalBlocker b1(panel->cSlider_), b2(panel->csFixDir_);
            // Only differing values are written, which avoids needless work on the blocked
            // widgets.
            if (panel->cSlider_->value() != from->sliderValue())
                panel->cSlider_->setValue(from->sliderValue());
            if (panel->csFixDir_->isChecked() != from->fixDir())
                panel->csFixDir_->setChecked(from->fixDir());
        }
    }
    askPaintPImg();
}

void CtView::showSaveImageD()
{
    // The dialog is built once; the QPointer turns null if the dialog is destroyed, and it is then
    // built again.
    if (!m_saveDialog) {
        m_saveDialog = newFileDialog(this, saveDir);
        RecentFolders::follow(m_saveDialog, QStringLiteral("ViewPictures"), saveDir);
        m_saveDialog->setAcceptMode(QFileDialog::AcceptSave);
        m_saveDialog->setFileMode(QFileDialog::AnyFile);
        m_saveDialog->setNameFilter(tr("Any (* *.*)"));
        m_saveDialog->setOption(QFileDialog::DontUseNativeDialog, !nativeDialog);
        connect(m_saveDialog, &QFileDialog::fileSelected, this, &CtView::saveImage);
    }
    showFileDialog(m_saveDialog, this);
}

void CtView::saveImage(QString fname)
{
    // Remembering the dialog's directory lets the next save start there.
    saveDir =
        m_saveDialog ? m_saveDialog->directory().absolutePath() : QFileInfo(fname).absolutePath();
    const QString suffix = QFileInfo(fname).suffix().toLower();
    if (writeFormats.contains(suffix)) {
        qDebug() << "saving" << fname;
        // A null picture (no size typed) counts as a failed save.
        if (image.isNull() || !image.save(fname, suffix.toLatin1().constData()))
            qWarning().noquote() << QStringLiteral("3D view: picture not saved :") << fname;
    } else if (suffix == QLatin1String("svg")) {
        const int pw = imgPixWidth_->text().toInt();
        const int ph = imgPixHeight_->text().toInt();
        if (pw <= 0 || ph <= 0)
            return;
        // The SVG is repainted at the typed size instead of copying the raster picture, so it
        // holds vector drawing.
        QSvgGenerator svg;
        svg.setFileName(fname);
        svg.setSize(QSize(pw, ph));
        svg.setViewBox(QRect(0, 0, pw, ph));
        // The painter ends when it leaves scope, which completes the SVG file.
        QPainter p;
        if (!p.begin(&svg)) {
            qWarning().noquote() << QStringLiteral("3D view: picture not saved :") << fname;
            return;
        }
        paintPImg0(p, pw, ph);
    }
}

void CtView::closeEvent(QCloseEvent *event)
{
    // Listeners hear finishing before the frame's own close handling runs.
    emit finishing();
    QFrame::closeEvent(event);
}
