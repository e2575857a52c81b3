/*
 * Shows a CoR preview as a strip of slice tiles in its own window. CorPreviewWindow owns the
 * CorPreview: start resets it, addSlice stores each arriving slice and redraws every picture on
 * one grey scale, and runEnded only changes the status text. CorStrip reads the preview through a
 * pointer to paint the tiles, their labels and the frames for bestIndex and the last clicked
 * slice. A click becomes sliceClicked, which the window turns into corChosen with that slice's
 * CoR. Wheel and drag change m_tile and m_offset and clear m_fitted, so resizing no longer refits
 * until a right click.
 */
#include "recon/corpreviewwindow.h"

#include "common/greylevel.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <limits>

CorStrip::CorStrip(QWidget *parent) : QWidget(parent)
{
    setMinimumSize(320, 200);
    setMouseTracking(false);
}

void CorStrip::setPreview(const CorPreview *preview)
{
    m_preview = preview;
    m_chosen = -1;
    fit();
}

void CorStrip::setPictures(std::vector<QImage> pictures)
{
    m_pictures = std::move(pictures);
    update();
}

void CorStrip::fit()
{
    // An empty or missing preview counts as one slice, so the division never meets zero. For
    // example, a width of 1100 with 5 slices gives (1100 - 8) / 5 - 8 = 210 pixels.
    const int count = m_preview ? std::max(1, m_preview->count()) : 1;
    const int byWidth = (width() - kGap) / count - kGap;
    const int byHeight = height() - kLabelHeight - 2 * kGap;
    // The smaller of the two fits wins, and the clamp keeps a tiny or huge window from giving a
    // tile that cannot be seen or drawn. Fitting also scrolls back to the start.
    m_tile = std::clamp(std::min(byWidth, byHeight), 24, 2048);
    m_offset = 0;
    m_fitted = true;
    update();
}

QRect CorStrip::tileRect(int i) const
{
    // Tile i starts kGap plus i pitches from the strip's left, less the scroll. For example, tile
    // 160, pitch 168, i = 2 and offset 100 give x = 8 + 336 - 100 = 244.
    return QRect(int(std::lround(kGap + i * pitch() - m_offset)), kGap, m_tile, m_tile);
}

int CorStrip::sliceAt(const QPoint &p) const
{
    if (!m_preview)
        return -1;
    // The label band under a tile counts as that slice too, so clicking the text chooses it.
    for (int i = 0; i < m_preview->count(); ++i)
        if (tileRect(i).adjusted(0, 0, 0, kLabelHeight).contains(p))
            return i;
    return -1;
}

void CorStrip::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(40, 40, 40));
    if (!m_preview)
        return;
    // Computed once per paint, since bestIndex walks every slice.
    const int best = m_preview->bestIndex();
    for (int i = 0; i < m_preview->count(); ++i) {
        const QRect r = tileRect(i);
        // Tiles wholly scrolled out of view are not drawn.
        if (r.right() < 0 || r.left() > width())
            continue;
        // After start the pictures are empty, and slices not yet reconstructed have null images,
        // so both show the placeholder.
        const QImage &pic = i < int(m_pictures.size()) ? m_pictures[size_t(i)] : QImage();
        if (pic.isNull()) {
            p.fillRect(r, QColor(70, 70, 70));
            p.setPen(Qt::lightGray);
            p.drawText(r, Qt::AlignCenter, tr("calculating"));
        } else {
            p.drawImage(r, pic);
        }
        if (i == best) {
            p.setPen(QPen(QColor(255, 80, 80), 3));
            p.drawRect(r.adjusted(-2, -2, 2, 2));
        }
        // Outside the best one's frame: both show on one tile.
        if (i == m_chosen) {
            p.setPen(QPen(QColor(255, 220, 60), 2));
            p.drawRect(r.adjusted(-4, -4, 4, 4));
        }
        // As wide as the tile and its gap: a small tile still shows it.
        const QRect label(r.left() - kGap / 2, r.bottom() + 2, r.width() + kGap, kLabelHeight);
        p.setPen(i == best       ? QColor(255, 120, 120)
                 : i == m_chosen ? QColor(255, 220, 60)
                                 : Qt::white);
        // One item a line: a small tile's label must not run into the next.
        QString text = tr("CoR %1").arg(m_preview->cors()[size_t(i)], 0, 'g', 6);
        if (m_preview->hasResult(i))
            text += QLatin1Char('\n') + tr("TV %1").arg(m_preview->variation(i), 0, 'g', 4);
        if (i == best && i == m_chosen)
            text += QLatin1Char('\n') + tr("best, chosen");
        else if (i == best)
            text += QLatin1Char('\n') + tr("best");
        else if (i == m_chosen)
            text += QLatin1Char('\n') + tr("chosen");
        p.drawText(label, Qt::AlignHCenter | Qt::AlignTop, text);
    }
}

void CorStrip::mousePressEvent(QMouseEvent *e)
{
    if (e->button() == Qt::RightButton) {
        fit();
        return;
    }
    if (e->button() != Qt::LeftButton)
        return;
    m_pressed = true;
    m_dragged = false;
    m_pressPos = m_lastPos = e->position().toPoint();
}

void CorStrip::mouseMoveEvent(QMouseEvent *e)
{
    if (!m_pressed)
        return;
    const QPoint pos = e->position().toPoint();
    // Moves of up to 4 pixels still count as a click. Beyond that the press becomes a pan and
    // chooses nothing on release.
    if ((pos - m_pressPos).manhattanLength() > 4)
        m_dragged = true;
    if (m_dragged) {
        // Moving the pointer right lowers the offset, so the strip follows the pointer.
        m_offset -= pos.x() - m_lastPos.x();
        m_fitted = false;
        update();
    }
    m_lastPos = pos;
}

void CorStrip::mouseReleaseEvent(QMouseEvent *e)
{
    if (e->button() != Qt::LeftButton || !m_pressed)
        return;
    m_pressed = false;
    if (!m_dragged) {
        const int i = sliceAt(e->position().toPoint());
        if (i >= 0) {
            m_chosen = i;
            update();
            emit sliceClicked(i);
        }
    }
}

void CorStrip::wheelEvent(QWheelEvent *e)
{
    // One notch is 120 units and zooms by 1.25 per notch. For example, a 160 tile becomes 200
    // after one notch up and 128 after one notch down.
    const double steps = e->angleDelta().y() / 120.0;
    if (steps == 0)
        return;
    const double x = e->position().x();
    // The strip point under the pointer stays there.
    const double at = (x + m_offset) / pitch();
    m_tile = std::clamp(int(std::lround(m_tile * std::pow(1.25, steps))), 24, 2048);
    m_offset = at * pitch() - x;
    m_fitted = false;
    update();
}

void CorStrip::resizeEvent(QResizeEvent *)
{
    // Only a strip the user has not zoomed or panned follows the window's size.
    if (m_fitted)
        fit();
}

CorPreviewWindow::CorPreviewWindow(QWidget *parent) : QWidget(parent, Qt::Window)
{
    setWindowTitle(tr("CoR Preview"));
    resize(1100, 330);
    auto *layout = new QVBoxLayout(this);
    m_strip = new CorStrip(this);
    // The strip reads the window's own member, which lives as long as the strip, its child.
    m_strip->setPreview(&m_preview);
    m_status = new QLabel(this);
    m_status->setWordWrap(true);
    m_algorithm = new QComboBox(this);
    m_algorithm->setObjectName(QStringLiteral("PreviewAlgorithm"));
    for (const ReconAlgorithm a : kReconAlgorithms)
        m_algorithm->addItem(reconAlgorithmLabel(a), reconAlgorithmName(a));
    setAlgorithm(ReconAlgorithm::Gridrec);
    m_algorithm->setToolTip(tr("Method of the trial slices of the next preview: Gridrec is many "
                               "times faster, FBP is the method of Calc"));
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(m_status, 1);
    bottom->addWidget(new QLabel(tr("Algorithm"), this));
    bottom->addWidget(m_algorithm);
    layout->addWidget(m_strip, 1);
    layout->addLayout(bottom);
    connect(m_algorithm, &QComboBox::activated, this,
            [this] { emit algorithmChosen(algorithm()); });
    connect(m_strip, &CorStrip::sliceClicked, this, [this](int i) {
        if (i >= 0 && i < m_preview.count())
            emit corChosen(m_preview.cors()[size_t(i)]);
    });
}

ReconAlgorithm CorPreviewWindow::algorithm() const
{
    return reconAlgorithmFromName(m_algorithm->currentData().toString());
}

void CorPreviewWindow::setAlgorithm(ReconAlgorithm a)
{
    m_algorithm->setCurrentIndex(m_algorithm->findData(reconAlgorithmName(a)));
}

void CorPreviewWindow::start(double cor, int k, double step, int lineLength)
{
    m_preview.start(cor, k, step, lineLength);
    m_running = true;
    m_strip->setPictures({});
    m_strip->fit();
    showStatus();
}

void CorPreviewWindow::addSlice(double cor, CtResult result, int size)
{
    // indexOf compares CoRs exactly and gives -1 for one outside the current strip, so setResult
    // rejects slices left over from an earlier strip.
    if (!m_preview.setResult(m_preview.indexOf(cor), std::move(result), size))
        return;
    // Every picture is redrawn because a new slice can widen the shared grey range.
    renderPictures();
    showStatus();
}

void CorPreviewWindow::runEnded()
{
    m_running = false;
    showStatus();
}

void CorPreviewWindow::renderPictures()
{
    // One grey scale for the strip, from the discs the variations look at, so
    // that the slices compare by eye as they do by variation.
    double lo = std::numeric_limits<double>::max(), hi = -lo;
    // Only pixels inside the disc the variations use set the range, so dark corners outside the
    // reconstruction do not flatten the contrast.
    const double radius = m_preview.radius();
    for (int i = 0; i < m_preview.count(); ++i) {
        const std::vector<double> *v = m_preview.result(i);
        if (!v)
            continue;
        const int n = m_preview.size(i);
        for (int z = 0; z < n; ++z)
            for (int x = 0; x < n; ++x)
                if (std::hypot(x - n / 2.0, z - n / 2.0) <= radius) {
                    lo = std::min(lo, (*v)[size_t(z) * size_t(n) + size_t(x)]);
                    hi = std::max(hi, (*v)[size_t(z) * size_t(n) + size_t(x)]);
                }
    }
    GreyLevel grey;
    grey.minV = lo;
    // With no results, or all values equal, hi is not above lo, so a range of 1 keeps the scale
    // from having zero width.
    grey.maxV = hi > lo ? hi : lo + 1;
    std::vector<QImage> pictures(size_t(m_preview.count()));
    for (int i = 0; i < m_preview.count(); ++i) {
        const std::vector<double> *v = m_preview.result(i);
        if (!v)
            continue;
        const int n = m_preview.size(i);
        // The common disc's square, so every tile shows the same field.
        const int side = std::clamp(int(2 * radius), 1, n);
        const int first = (n - side) / 2;
        QImage full = greyImage(grey, v->data(), n, n);
        pictures[size_t(i)] = full.copy(first, first, side, side);
    }
    m_strip->setPictures(std::move(pictures));
}

void CorPreviewWindow::showStatus()
{
    const int best = m_preview.bestIndex();
    QString text = tr("%1 of %2 slices").arg(m_preview.done()).arg(m_preview.count());
    if (best >= 0)
        text += tr("; sharpest at CoR %1 (total variation, slices of one sub-pixel phase compared)")
                    .arg(m_preview.cors()[size_t(best)], 0, 'g', 6);
    // The status says stopped only when the run has ended with slices still missing.
    if (!m_running && m_preview.done() < m_preview.count())
        text += tr("; stopped");
    text += tr(". Click a slice to take its CoR; wheel zooms, drag pans, right click fits.");
    m_status->setText(text);
}
