/*
 * Shows one slice's sinogram as a picture of 2N columns by 2F rows: each of the F projections of
 * half a turn is drawn once straight and once mirrored about the centre of rotation, so the two
 * halves join seamlessly only at the right CoR. Changes on the processing panel either rebuild the
 * sinogram with generateSinogram into m_hSgm and redraw, or only redraw. genImage takes each row
 * from the image data or from ring-corrected lines cached under a RingKey, so a CoR drag does not
 * rerun the filter. A left drag moves the CoR, and optionally the row offset, and pictureValue
 * inverts the drawn layout for the readout. setProcCtrl and setImgDatas must both be called first;
 * until then every method returns early or draws nothing.
 */
#include "recon/sinogram.h"

#include "display/chcoord.h"
#include "display/colorbar.h"
#include "display/numberfield.h"
#include "imagedata/imgdatas.h"
#include "recon/procctrl.h"

#include <QDebug>

#include <algorithm>
#include <cmath>

namespace {
// Largest picture built (pixels); a tiny data-set range would otherwise ask
// for an image of millions of rows.
constexpr qint64 kMaxPicturePixels = qint64(1) << 28;

// Unlike %, the result is never negative for m > 0: floorMod(-1, 5) is 4, where -1 % 5 is -1.
qint64 floorMod(qint64 a, qint64 m)
{
    const qint64 r = a % m;
    return r < 0 ? r + m : r;
}

// Image shown in row l (0 .. F-1) of either half of the picture.
qint64 imageOfPictureRow(qint64 l, int F, int C, qint64 offsetY, qint64 start)
{
    // The offset wraps within the half turn, then the data-set start wraps within all C images;
    // with F = 4, C = 10, offsetY = -1, start = 8 and l = 0: floorMod(-1, 4) = 3, and (3 + 8) % 10
    // = 1.
    return (floorMod(l + offsetY, F) + start) % C;
}

// trunc(v) when it fits an int, else false.
bool truncToInt(double v, int &out)
{
    // The negated test also rejects NaN, and 2e9 stays below the int limit.
    if (!(std::abs(v) < 2.0e9))
        return false;
    out = int(std::trunc(v));
    return true;
}
} // namespace

Sinogram::Sinogram(QWidget *parent) : QFrame(parent)
{
    setupUi(this);
    m_coord = new ChCoord(this);
    // The drag moves the CoR, so the display must neither pan nor select.
    DispSinogram->mouseOn = false;
    // Rows are projection angles, not lengths: the picture fills the display.
    DispSinogram->squarePixels = false;
    // Pointer moves drive both the CoR drag and the readout; colour-bar changes and the AlterStack
    // box only redraw the picture, without rebuilding the sinogram.
    connect(DispSinogram->mouse, &MouseC::mMoved, this, &Sinogram::mMoved);
    connect(DispSinogram, &ImgDispWPV::newPosInvY, this, &Sinogram::newPos);
    connect(DispSinogram, &ImgDispWCBar::newBar, this, &Sinogram::genImage);
    connect(AlterStack, &QCheckBox::toggled, this, &Sinogram::genImage);
    // As wide as a CoR of a detector line written with six digits
    // ("1023.75"), so no digit is cut off; the processing panel checks its
    // range.
    Cor->setMinimumWidth(Cor->fontMetrics().horizontalAdvance(QStringLiteral("99999.9")) + 8);
    new NumberField(Cor, NumberField::Real, -1e9, 1e9, tr("CoR"));
    new NumberField(PreviewK, NumberField::Integer, 0, 50, tr("Preview k"));
    new NumberField(PreviewStep, NumberField::Real, 0.001, 1000, tr("Preview s"));
    new NumberField(GuessParam, NumberField::Real, -1e9, 1e9, tr("Guess parameter"));
    connect(Cor, &QLineEdit::editingFinished, this, &Sinogram::corEditingFinished);
    connect(GuessCor, &QPushButton::clicked, this, &Sinogram::guessCor);
    // The two fields are read at click time, not when the button is set up.
    connect(Preview, &QPushButton::clicked, this, [this] {
        emit previewRequested(int(NumberField::of(PreviewK)->value()),
                              NumberField::of(PreviewStep)->value());
    });
}

// A null panel is stored as well, so every later method that needs it returns early. Angle origin
// and ring removal only redraw, because genImage itself fetches the ring-corrected lines; the
// other changes rebuild the sinogram first.
void Sinogram::setProcCtrl(ProcCtrl *p)
{
    m_procCtrl = p;
    if (!p)
        return;
    connect(p, &ProcCtrl::sliceNoUpdated, this, &Sinogram::sliceNoUpdated);
    connect(p, &ProcCtrl::corUpdated, this, &Sinogram::corUpdated);
    connect(p, &ProcCtrl::rotAxUpdated, this, &Sinogram::rotAxUpdated);
    connect(p, &ProcCtrl::usePartialDataSetUpdated, this, &Sinogram::usePartialDataSetUpdated);
    connect(p, &ProcCtrl::autoUpdateUpdated, this, &Sinogram::autoUpdateUpdated);
    connect(p, &ProcCtrl::angleOriginUpdated, this, &Sinogram::angleOriginUpdated);
    connect(p, &ProcCtrl::dataSetRangeUpdated, this, &Sinogram::dataSetRangeUpdated);
    connect(p, &ProcCtrl::dataSetUsingImagesUpdated, this, &Sinogram::dataSetUsingImagesUpdated);
    connect(p, &ProcCtrl::dataSetStartImageNoUpdated, this, &Sinogram::dataSetStartImageNoUpdated);
    connect(p, &ProcCtrl::ringRemovalUpdated, this, &Sinogram::ringRemovalUpdated);
}

void Sinogram::setImgDatas(ImgDatas *d)
{
    m_imgDatas = d;
}

// Without a panel, a default-constructed PartialDataSet.
PartialDataSet Sinogram::partialDataSet() const
{
    if (!m_procCtrl)
        return {};
    return {m_procCtrl->usePartialDataSet(), m_procCtrl->dataSetStartImageNo(),
            m_procCtrl->dataSetUsingImages()};
}

// 0 when either source is missing, which currentLayout takes to mean no picture.
int Sinogram::imagesPerHalfTurn() const
{
    if (!m_procCtrl || !m_imgDatas)
        return 0;
    return ::imagesPerHalfTurn(m_procCtrl->dataSetRangeDeg(), m_imgDatas->count());
}

// False when there is no target or no image data, otherwise generateSinogram's own result.
bool Sinogram::genSinogram0(HSgm *hSgm, bool rotAxIsV, double cor, int slice,
                            const RingRemoval *ring)
{
    return hSgm && m_imgDatas
           && generateSinogram(*hSgm, *m_imgDatas, rotAxIsV, cor, slice, partialDataSet(), nullptr,
                               ring);
}

bool Sinogram::genSinogram()
{
    // Fills the widget's own m_hSgm for the panel's current axis, CoR and slice, with no ring
    // settings passed.
    if (!m_procCtrl)
        return false;
    return genSinogram0(&m_hSgm, m_procCtrl->rotAxIsV(), m_procCtrl->cor(), m_procCtrl->sliceNo());
}

bool Sinogram::genSinogram(HSgm *hSgm, const RingRemoval *ring)
{
    // Fills the caller's HSgm, with the ring settings it gives.
    return m_procCtrl
           && genSinogram0(hSgm, m_procCtrl->rotAxIsV(), m_procCtrl->cor(), m_procCtrl->sliceNo(),
                           ring);
}

void Sinogram::genImage()
{
    // Starting at the extremes lets the first value set both bounds; on an empty sinogram the
    // colour bar is left as it was.
    m_rawMin = std::numeric_limits<double>::max();
    m_rawMax = -std::numeric_limits<double>::max();
    for (double v : m_hSgm.raw) {
        m_rawMin = std::min(m_rawMin, v);
        m_rawMax = std::max(m_rawMax, v);
    }
    ColorBar *bar = DispSinogram->CBar;
    if (!m_hSgm.raw.empty() && !bar->isFixed()) {
        bar->setMin(m_rawMin);
        bar->setMax(m_rawMax);
    }

    const auto noPicture = [this] {
        DispSinogram->image = QImage();
        DispSinogram->update();
    };
    Layout layout;
    if (!currentLayout(layout))
        return noPicture();
    const auto [F, C, N, slice, rotAxIsV] = layout;
    // The product is formed in 64 bits. With N = F = 8192 it is 16384 × 16384 = 2^28, which is
    // still built; one pixel more in either count is refused.
    if (qint64(2 * qint64(N)) * (2 * qint64(F)) > kMaxPicturePixels) {
        qWarning() << "Sinogram picture too large, not built:" << 2 * qint64(N) << "x"
                   << 2 * qint64(F);
        return noPicture();
    }

    const double c = m_procCtrl->cor();
    // A field that holds no number gives toInt's 0, so no row offset.
    const qint64 Y = ImageOffsetY->text().toInt();
    const qint64 s = sinogramRows(partialDataSet(), C).start;
    const bool alter = AlterStack->isChecked();
    const GreyLevel g = bar->greyLevel();

    QImage img(2 * N, 2 * F, QImage::Format_Grayscale8);
    // QImage is null when the allocation fails.
    if (img.isNull())
        return noPicture();
    std::vector<double> line(static_cast<size_t>(N));
    // levels[i] is the line at c - N + i, i = 0 .. 2N. The straight row shows
    // i = 0 .. 2N-1. The projection half a turn later is the mirror image
    // about the axis c, so mirrored column j shows position c + N - j, that
    // is levels[2N - j]; at the right CoR the two halves join seamlessly.
    std::vector<uchar> levels(size_t(2 * N + 1));
    const std::vector<double> *corrected = ringLines(layout, s);
    for (int l = 0; l < F; ++l) {
        const qint64 q = imageOfPictureRow(l, F, C, Y, s);
        // The corrected lines are held in half-turn order from the data-set start, so row l takes
        // line floorMod(l + Y, F); this is the same wrap imageOfPictureRow makes, without adding
        // the start.
        if (corrected)
            std::copy_n(corrected->data() + size_t(floorMod(l + Y, F)) * size_t(N), N,
                        line.begin());
        else
            readLine(*m_imgDatas->image(int(q)), rotAxIsV, slice, line.data());
        // With c = 100.5 and N = 200, levels[0] samples position -99.5 and levels[400] samples
        // 300.5; interpolateOrZero handles positions that lie off the line.
        for (int i = 0; i <= 2 * N; ++i)
            levels[size_t(i)] = uchar(g.level(interpolateOrZero(line.data(), N, c - N + i)));
        // With AlterStack on, straight and mirrored rows alternate: row l goes to 2l and its
        // mirror to 2F-1-2l, which counts from the bottom. With it off, the top half is straight
        // and the bottom half mirrored.
        uchar *straight = img.scanLine(alter ? 2 * l : l);
        uchar *mirrored = img.scanLine(alter ? 2 * F - 1 - 2 * l : l + F);
        for (int j = 0; j < 2 * N; ++j) {
            straight[j] = levels[size_t(j)];
            mirrored[j] = levels[size_t(2 * N - j)];
        }
    }
    DispSinogram->image = img;
    // World units equal picture pixels, so the drag and the readout can map the pointer straight
    // onto picture columns and rows.
    m_coord->setWorld(0, 0, 2 * N, 2 * F);
    DispSinogram->newImage();
    DispSinogram->update();
}

bool Sinogram::currentLayout(Layout &l) const
{
    if (!m_procCtrl || !m_imgDatas)
        return false;
    l.F = imagesPerHalfTurn();
    l.C = m_imgDatas->count();
    l.rotAxIsV = m_procCtrl->rotAxIsV();
    l.N = lineLength(*m_imgDatas, l.rotAxIsV);
    l.slice = m_procCtrl->sliceNo();
    const int sliceLimit = l.rotAxIsV ? m_imgDatas->height : m_imgDatas->width;
    // The slice indexes image rows when the axis is vertical and image columns otherwise.
    return l.F > 0 && l.C > 0 && l.N > 0 && l.slice >= 0 && l.slice < sliceLimit;
}

void Sinogram::genImage2()
{
    genImage();
}

void Sinogram::genSgmImage()
{
    // Called after a load: images may sit where earlier ones were.
    m_ringValid = false;
    genSinogram();
    genImage();
}

void Sinogram::regenerate()
{
    genSinogram();
    genImage();
}

void Sinogram::corUpdated()
{
    if (m_procCtrl) {
        // Six significant digits; the cursor goes back to the start so the leading digits stay
        // visible in a narrow field.
        Cor->setText(QString::number(m_procCtrl->cor(), 'g', 6));
        Cor->setCursorPosition(0);
    }
    regenerate();
}

void Sinogram::autoUpdateUpdated()
{
    regenerate();
}
void Sinogram::sliceNoUpdated()
{
    regenerate();
}
void Sinogram::rotAxUpdated()
{
    regenerate();
}
void Sinogram::angleOriginUpdated()
{
    genImage();
}

void Sinogram::dataSetRangeUpdated()
{
    regenerate();
    // The number of picture rows may change with the range, so the old zoom no longer fits.
    DispSinogram->resetScale();
}

void Sinogram::usePartialDataSetUpdated()
{
    regenerate();
}
void Sinogram::dataSetUsingImagesUpdated()
{
    regenerate();
}
void Sinogram::dataSetStartImageNoUpdated()
{
    regenerate();
}

void Sinogram::corEditingFinished()
{
    if (m_procCtrl)
        m_procCtrl->setCor(Cor->text().toDouble());
}

void Sinogram::guessCor()
{
    // Without half a turn there is no opposite projection to compare with.
    Layout layout;
    if (!currentLayout(layout))
        return;
    const auto [F, C, N, slice, rotAxIsV] = layout;
    const double cor = m_procCtrl->cor();
    if (!std::isfinite(cor))
        return;
    // The first projection of the data set is compared with its partner half a turn later; a
    // negative guessPartner result means there is none.
    const qint64 d = sinogramRows(partialDataSet(), C).start;
    const int gi = guessPartner(int(d), F, C);
    if (gi < 0)
        return;
    std::vector<double> p1(static_cast<size_t>(N)), p2(static_cast<size_t>(N));
    readLine(*m_imgDatas->image(int(d)), rotAxIsV, slice, p1.data());
    readLine(*m_imgDatas->image(gi), rotAxIsV, slice, p2.data());
    // Raw intensities would let the bright air around the sample outweigh
    // the sample itself; absorbance compares only what the beam crossed.
    guessProfiles(*m_imgDatas, rotAxIsV, slice, p1, p2);
    m_procCtrl->setCor(guessCorPosition(p1, p2, cor, NumberField::of(GuessParam)->value()));
}

void Sinogram::feedReadout()
{
    // The display's own mouse handling is off, so its readout is fed here.
    ChCoord *sc = DispSinogram->coord;
    int ix = 0, iy = 0;
    // Pointer positions far off the picture would overflow int, so in that case the readout is
    // left unchanged.
    if (!truncToInt(sc->sToWx(DispSinogram->mouse->pos.x()), ix)
        || !truncToInt(sc->sToWy(DispSinogram->mouse->pos.y()), iy))
        return;
    DispSinogram->showPosition(ix, iy);
}

bool Sinogram::pictureValue(double x, double y, double &value) const
{
    Layout layout;
    if (DispSinogram->image.isNull() || !currentLayout(layout))
        return false;
    const auto [F, C, N, slice, rotAxIsV] = layout;
    // Outside the picture there is no value to show.
    if (!(x >= 0 && x < 2.0 * N && y >= 0 && y < 2.0 * F))
        return false;
    const qint64 j = qint64(x), row = qint64(y);
    // The inverse of the row layout genImage draws.
    qint64 l = 0;
    bool mirrored = false;
    // Inverts genImage's layout: with AlterStack on, F = 4 and row 5, the row is odd, so it is
    // mirrored with l = (8 - 1 - 5) / 2 = 1, and genImage did draw the mirror of l = 1 at 2F-1-2l
    // = 5.
    if (AlterStack->isChecked()) {
        mirrored = row % 2 == 1;
        l = mirrored ? (2 * F - 1 - row) / 2 : row / 2;
    } else {
        mirrored = row >= F;
        l = mirrored ? row - F : row;
    }
    const double c = m_procCtrl->cor();
    const double position = mirrored ? c + N - j : c - N + j;
    // A position that falls off the detector line shows no value, so the readout is cleared.
    if (!(position >= 0 && position <= N - 1))
        return false;
    const qint64 q = imageOfPictureRow(l, F, C, ImageOffsetY->text().toInt(),
                                       sinogramRows(partialDataSet(), C).start);
    std::vector<double> line(static_cast<size_t>(N));
    const qint64 s = sinogramRows(partialDataSet(), C).start;
    // Only the cache is consulted, so the readout never runs the filter; when the cache does not
    // match the current key, the uncorrected line is shown.
    if (const std::vector<double> *corrected = cachedRingLines(layout, s))
        std::copy_n(corrected->data()
                        + size_t(floorMod(l + ImageOffsetY->text().toInt(), F)) * size_t(N),
                    N, line.begin());
    else
        readLine(*m_imgDatas->image(int(q)), rotAxIsV, slice, line.data());
    value = interpolateOrZero(line.data(), N, position);
    return true;
}

bool Sinogram::RingKey::operator==(const RingKey &o) const
{
    // The key also compares the first, i0 and background image pointers, so reloaded or replaced
    // data makes the cached lines stale.
    return slice == o.slice && F == o.F && C == o.C && N == o.N && start == o.start
           && rotAxIsV == o.rotAxIsV && ring.method == o.ring.method
           && ring.strength == o.ring.strength && firstImage == o.firstImage && i0 == o.i0
           && bg == o.bg;
}

Sinogram::RingKey Sinogram::ringKey(const Layout &l, qint64 start) const
{
    RingKey k;
    k.slice = l.slice;
    k.F = l.F;
    k.C = l.C;
    k.N = l.N;
    k.start = start;
    k.rotAxIsV = l.rotAxIsV;
    k.ring = m_procCtrl ? m_procCtrl->ringRemoval() : RingRemoval{};
    // Null when there are no images, so that image(0) is not called on an empty set.
    k.firstImage = l.C > 0 ? m_imgDatas->image(0) : nullptr;
    k.i0 = m_imgDatas->i0Image();
    k.bg = m_imgDatas->bgImage();
    return k;
}

const std::vector<double> *Sinogram::cachedRingLines(const Layout &l, qint64 start) const
{
    if (!m_ringValid || !(ringKey(l, start) == m_ringKey))
        return nullptr;
    return &m_ringLines;
}

const std::vector<double> *Sinogram::ringLines(const Layout &l, qint64 start)
{
    const RingKey key = ringKey(l, start);
    // With no ring removal, genImage reads raw lines.
    if (key.ring.method == RingMethod::None)
        return nullptr;
    // A drag of the CoR redraws often; the filter runs once per slice.
    if (m_ringValid && key == m_ringKey)
        return &m_ringLines;
    // A failed filter leaves m_ringValid false, so the next call runs it again instead of serving
    // the empty result.
    m_ringValid = ringCorrectedLines(*m_imgDatas, l.rotAxIsV, l.slice, int(start), l.F, key.ring,
                                     m_ringLines);
    m_ringKey = key;
    return m_ringValid ? &m_ringLines : nullptr;
}

void Sinogram::ringRemovalUpdated()
{
    genImage();
}

void Sinogram::mMoved()
{
    feedReadout();
    MouseC *m = DispSinogram->mouse;
    // Only a held drag with the LeftNone press state moves anything; other pointer moves just feed
    // the readout.
    if (!m->pressed || m->pressStat() != MouseC::LeftNone || !m_procCtrl || !m_imgDatas)
        return;
    const int F = imagesPerHalfTurn();
    const int N = lineLength(*m_imgDatas, m_procCtrl->rotAxIsV());
    if (F <= 0 || N <= 0)
        return;
    const ChCoord *sc = DispSinogram->coord;
    // The screen extent comes from the display's own coordinates, so the pointer is converted to
    // picture pixels at the current zoom.
    const double sw = std::trunc(std::abs(sc->sx1 - sc->sx0) + 1);
    const double sh = std::trunc(std::abs(sc->sy1 - sc->sy0) + 1);
    m_coord->setScreen(0, 0, sw, sh);
    m_coord->setWorld(0, 0, 2 * N, 2 * F);
    const double pxPrev = m_coord->sToWx(m->prevPos.x());
    const double pyPrev = m_coord->sToWy(m->prevPos.y());
    const double px = m_coord->sToWx(m->pos.x());
    const double py = m_coord->sToWy(m->pos.y());

    // Upper half straight, lower half mirrored: the CoR moves with the
    // pointer in both.
    const double cor = m_procCtrl->cor();
    // The straight half shows position c - N + j, so moving the pointer 3 pixels right lowers the
    // CoR by 3 and the content follows the pointer; in the mirrored half the sign flips and the
    // CoR rises by 3.
    const double newCor = py < F ? cor + (pxPrev - px) : cor + (px - pxPrev);

    bool yChanged = false;
    if (MoveYWMouse->isChecked()) {
        const qint64 y = ImageOffsetY->text().toInt();
        // Moving the pointer up raises the offset by the same number of rows, wrapped over F by
        // wrapOffsetY.
        const qint64 yNew = wrapOffsetY(double(y) + (pyPrev - py), F);
        yChanged = yNew != y;
        ImageOffsetY->setText(QString::number(yNew));
    }
    // When the CoR is unchanged, a new row offset alone redraws the picture here.
    if (newCor != cor)
        m_procCtrl->setCor(newCor);
    else if (yChanged)
        genImage();
    DispSinogram->update();
}

void Sinogram::newPos(double x, double y)
{
    // The raw value of the detector sample the picture shows there.
    double value = 0;
    // A position with no detector value clears the readout instead of leaving an old value shown.
    if (pictureValue(x, y, value))
        DispSinogram->setVal(value);
    else
        DispSinogram->Val->clear();
}
