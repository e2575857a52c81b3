/*
 * Runs one slice reconstruction per startCt addressed to this engine, on the engine's own thread,
 * and reports only through signals. A preview run rebuilds the whole slice and sends previewReady.
 * Any other run fills m_kernel through reconstructSlice, then makes the grey picture and the save
 * records its targets ask for, in that order, and sends the picture through ctImage. Save records
 * are heap objects handed over by pointer, and are made only while a receiver is connected. The
 * setters only store values that the next slice reads, and m_busy brackets each request.
 */
#include "recon/ctcalc2.h"

#include "recon/calcconds.h"
#include "recon/savingrecords.h"

#include <QMetaMethod>

#include <algorithm>

// Registering these types lets queued connections across threads carry them as signal and slot
// arguments; the engine runs in a thread of its own.
CtCalc2::CtCalc2(QObject *parent) : QObject(parent)
{
    qRegisterMetaType<CtCalc2 *>();
    qRegisterMetaType<SavingData *>();
    qRegisterMetaType<SavingImg *>();
    qRegisterMetaType<CtResult>();
    qRegisterMetaType<GreyLevel>();
    qRegisterMetaType<CalcRunPtr>();
    qRegisterMetaType<SaveTarget>();
    qRegisterMetaType<SaveLimits>();
}

// Only the pointers are kept, and nothing is owned. conds() falls back to these conditions while
// no run is set.
void CtCalc2::setSources(const ImgDatas *set, const CalcConds *conds)
{
    m_set = set;
    m_conds = conds;
}

// The set flag is read by startCt before reconstruction. If it is false, the region as it stands
// after the slice is reported back through calcRegionChosen.
void CtCalc2::setCalcRegion(double x0, double z0, double x1, double z1, bool set)
{
    m_region = CalcRegion{x0, z0, x1, z1, set};
}

// From here on conds() reads the run's conditions, and startCt reads its stop flag and preview
// count.
void CtCalc2::setRun(CalcRunPtr run)
{
    m_run = std::move(run);
}

// With fixed false, genResImage overwrites the bar's min and max from the range of each new
// result.
void CtCalc2::setBar(GreyLevel bar, bool fixed)
{
    m_bar = bar;
    m_barFixed = fixed;
}

// Engines may share one request signal, so a request for another engine is ignored. A request
// arriving while busy (a call from inside a slice) returns without any signal. Every other path
// ends with sliceEnded and then calcFinished.
void CtCalc2::startCt(CtCalc2 *ctc2, bool rotAxIsV, double cor, int slice, bool genAndDispImage)
{
    if (ctc2 != this || m_busy)
        return;
    m_genAndDisp = genAndDispImage;
    m_busy = true;
    m_slice = slice;
    emit sliceStarted(slice);

    // Captured before reconstruction, because reconstructSlice is handed m_region and the flag
    // decides afterwards whether to report the region.
    const bool regionWasSet = m_region.set;
    const CalcConds *c = conds();
    // Null when no run is set: nothing can then abandon the slice.
    const std::atomic<bool> *cancel = m_run ? &m_run->stopped : nullptr;
    if (m_run && m_run->previewSlices > 0) {
        previewSlice(rotAxIsV, cor, slice, cancel);
        m_busy = false;
        emit sliceEnded();
        emit calcFinished();
        return;
    }
    bool done = false;
    // done stays false without an image set or conditions, so no picture, save or ctImage follows.
    if (m_set && c)
        done = reconstructSlice(*m_set, *c, SliceRequest{rotAxIsV, cor, slice, m_blocks}, m_hSgm,
                                m_kernel, m_region, threadsPerSlice(*c), cancel);
    if (done) {
        // Recorded only on success, so genResImage refuses a kernel whose size no longer matches
        // the last finished slice.
        m_n = m_kernel.n();
        if (!regionWasSet)
            emit calcRegionChosen(m_region.x0, m_region.z0, m_region.x1, m_region.z1);
        // The previous slice's picture must not be saved or sent for this one. saveImage makes a
        // picture itself when display is off, and ctImage goes out only if one of the two made it.
        m_imgValid = false;
        if (m_genAndDisp)
            genResImage();
        if (m_imageTarget.on)
            saveImage();
        if (m_dataTarget.on)
            saveData();
        if (m_tiffTarget.on)
            saveTiff();
        if (m_imgValid)
            emit ctImage(m_slice, m_image.copy());
    }

    m_busy = false;
    emit sliceEnded();
    emit calcFinished();
}

void CtCalc2::previewSlice(bool rotAxIsV, double cor, int slice, const std::atomic<bool> *cancel)
{
    const CalcConds *c = conds();
    if (!m_set || !c)
        return;
    // The whole slice, whatever region the panel holds; the strip's
    // engines share the run's threads.
    CalcRegion whole;
    // The run's threads are shared among the preview strip. For example, 8 threads and 3 preview
    // slices give 8/3 = 2 threads each; 20 preview slices clamp to 8 and give 1; 0 threads still
    // give 1.
    const int threads =
        std::max(1, c->threads / std::clamp(m_run->previewSlices, 1, std::max(1, c->threads)));
    // No block sinograms are passed, so each preview slice builds its own. The result is copied
    // into a shared vector, so the kernel can take the next slice at once.
    if (!reconstructSlice(*m_set, *c, SliceRequest{rotAxIsV, cor, slice, nullptr}, m_hSgm, m_kernel,
                          whole, threads, cancel))
        return;
    emit previewReady(m_run->id, cor,
                      std::make_shared<const std::vector<double>>(m_kernel.method().result()),
                      m_kernel.n());
}

void CtCalc2::genResImage()
{
    // Nothing is drawn before a first successful slice (m_n 0), or when the kernel size differs
    // from it.
    if (m_n <= 0 || m_kernel.n() != m_n)
        return;
    const std::vector<double> &result = m_kernel.method().result();
    if (!m_barFixed) {
        const ValueRange r = m_kernel.method().range();
        if (r.valid()) {
            m_bar.minV = r.min;
            m_bar.maxV = r.max;
            emit barRangeFound(r.min, r.max);
        }
    }
    // The result is read as n x n values, rows first, through the current bar.
    m_image = greyImage(m_bar, result.data(), m_n, m_n);
    m_imgValid = !m_image.isNull();
    // Both the picture and the values are copied, so the panel keeps them while the engine
    // rebuilds its buffers.
    if (m_imgValid && m_genAndDisp)
        emit resultReady(m_image.copy(), std::make_shared<const std::vector<double>>(result), m_n);
}

void CtCalc2::saveImage()
{
    // Makes the picture on demand when startCt did not draw one, and gives up if it still cannot
    // be made.
    if (!m_imgValid)
        genResImage();
    if (!m_imgValid)
        return;
    // Nobody to take the record (no saver attached): do not leak it.
    if (!isSignalConnected(QMetaMethod::fromSignal(&CtCalc2::saveImgWDiscard)))
        return;
    const SaveTarget &t = m_imageTarget;
    // The record is created on the heap and handed over through the signal; no pointer to it is
    // kept here.
    auto *rec = new SavingImg{t.path, t.name, t.tag, sliceNumberText(m_slice), m_image.copy()};
    emit saveImgWDiscard(rec);
}

void CtCalc2::saveData()
{
    saveValues(false);
}

void CtCalc2::saveTiff()
{
    saveValues(true);
}

void CtCalc2::saveValues(bool tiff)
{
    if (!isSignalConnected(QMetaMethod::fromSignal(&CtCalc2::saveDataWDiscard)))
        return;
    // The limits and the region are passed to the writers with the result. The result is square:
    // both rows and columns are n.
    const double upper = m_limits.upper;
    const double lower = m_limits.lower;
    const double offset = m_limits.offset;
    const std::vector<double> &result = m_kernel.method().result();
    const int resRows = m_kernel.n();
    const int cols = resRows;
    auto rec = std::make_unique<SavingData>();
    // The tiff flag picks both the target and the writer; the suffix is set only for TIFF.
    const SaveTarget &t = tiff ? m_tiffTarget : m_dataTarget;
    rec->path = t.path;
    rec->name = t.name;
    rec->tag = t.tag;
    rec->number = sliceNumberText(m_slice);
    if (tiff) {
        rec->suffix = QStringLiteral("tif");
        rec->bytes = floatTiffSlice(result.data(), resRows, cols, m_region.x0, m_region.z0,
                                    m_region.x1, m_region.z1, upper, lower, offset);
    } else {
        rec->bytes = ctDataText(result.data(), resRows, cols, m_region.x0, m_region.z0, m_region.x1,
                                m_region.z1, upper, lower, offset);
    }
    // Told by the saver like any other file that could not be written.
    if (rec->bytes.isEmpty())
        rec->error =
            QStringLiteral("%1 %2 not saved: its calculation region %3 %4 %5 %6 "
                           "cannot be written")
                .arg(tiff ? QStringLiteral("TIFF slice") : QStringLiteral("Data file of slice"))
                .arg(rec->number)
                .arg(m_region.x0)
                .arg(m_region.z0)
                .arg(m_region.x1)
                .arg(m_region.z1);
    // Ownership of the record passes to the receiver with the signal.
    emit saveDataWDiscard(rec.release());
}

void CtCalc2::setSaveTiff(bool f, QString path, QString name, QString tag)
{
    // The three single-target setters and setSaveSettings only store values; the next finished
    // slice reads them.
    m_tiffTarget = {f, path, name, tag};
}

void CtCalc2::setSaveImage(bool f, QString path, QString name, QString tag)
{
    m_imageTarget = {f, path, name, tag};
}

void CtCalc2::setSaveData(bool f, QString path, QString name, QString tag)
{
    m_dataTarget = {f, path, name, tag};
}

void CtCalc2::setSaveSettings(SaveTarget image, SaveTarget data, SaveTarget tiff, SaveLimits limits)
{
    m_imageTarget = image;
    m_dataTarget = data;
    m_tiffTarget = tiff;
    m_limits = limits;
}
