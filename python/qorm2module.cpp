// The Python module "qorm2": the core's image readers, sinogram, CoR guess,
// stripe filters, reconstruction and slice files on numpy arrays. Every
// number comes from the core functions the program itself calls; this file
// only converts arrays and turns the core's messages into exceptions.
#include "common/atomicfile.h"
#include "common/parallelfor.h"
#include "imagedata/dxchange.h"
#include "imagedata/imgdata.h"
#include "recon/reconapi.h"
#include "recon/ringremoval.h"
#include "recon/savingrecords.h"
#include "recon/sinogramgen.h"
#include "view3d/slicedata.h"

#include <QFileInfo>
#include <QStringList>

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace py = pybind11;

namespace {

// The core tells its problems on Qt's message output. During a call of the
// module they are collected for the calling thread, to become the text of
// an exception or of a Python warning; messages of other threads (the thread
// pool's helpers, a Qt program in the same process) go where they went.
class MessageCapture
{
public:
    // Captures nest per thread: the constructor makes this one current and keeps the one before
    // it, and the destructor brings that one back. They must end in the reverse order of creation,
    // which their use as locals ensures.
    MessageCapture() : m_outer(s_current) { s_current = this; }
    ~MessageCapture() { s_current = m_outer; }
    MessageCapture(const MessageCapture &) = delete;
    MessageCapture &operator=(const MessageCapture &) = delete;

    // The handler this replaces is kept, and handle passes messages on to it whenever the thread
    // has no current capture.
    static void install() { s_previous = qInstallMessageHandler(&MessageCapture::handle); }

    // Every line told, and those told as warnings or worse.
    QStringList lines;
    QStringList warnings;

    // The warnings told, else every line, else the fallback.
    QString text(const QString &fallback) const
    {
        // For example, lines {"a", "b"} and warnings {"b"} give "b"; with neither, the fallback is
        // returned.
        const QStringList &told = warnings.isEmpty() ? lines : warnings;
        return told.isEmpty() ? fallback : told.join(QLatin1Char('\n'));
    }

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &msg)
    {
        // Only the innermost capture of the thread gets the message, and the message goes nowhere
        // else while it is active.
        if (MessageCapture *c = s_current) {
            c->lines << msg;
            // Warnings, critical and fatal messages count as warnings.
            if (type != QtDebugMsg && type != QtInfoMsg)
                c->warnings << msg;
            return;
        }
        // Without a previous handler, the message goes to stderr with a newline added.
        if (s_previous)
            s_previous(type, context, msg);
        else
            fprintf(stderr, "%s\n", qPrintable(msg));
    }

    MessageCapture *m_outer;
    static thread_local MessageCapture *s_current;
    static QtMessageHandler s_previous;
};

// Each thread starts with no capture, so its messages go to the previous handler until it makes
// one.
thread_local MessageCapture *MessageCapture::s_current = nullptr;
QtMessageHandler MessageCapture::s_previous = nullptr;

// A file that cannot be read or written: OSError, FileNotFoundError when it
// does not exist.
struct FileError
{
    QString text;
    // Set when the path does not exist at the moment of the throw; the exception translator then
    // raises FileNotFoundError instead of OSError.
    bool missing = false;
};

[[noreturn]] void badArgument(const QString &text)
{
    // pybind11 turns py::value_error into a Python ValueError.
    throw py::value_error(text.toStdString());
}

// The warnings of a call that succeeded, as Python warnings (GIL held).
void warnAll(const MessageCapture &capture)
{
    // Stack level 2 ties each warning to the caller's line in Python. When a warnings filter makes
    // it an error, PyErr_WarnEx returns a negative value, and error_already_set raises that Python
    // exception instead.
    for (const QString &w : capture.warnings)
        if (PyErr_WarnEx(PyExc_RuntimeWarning, w.toUtf8().constData(), 2) < 0)
            throw py::error_already_set();
}

QString pathText(const py::object &path)
{
    // os.fspath accepts str, bytes and path-like objects. bytes are decoded with the local 8-bit
    // encoding and str as UTF-8.
    const py::object p = py::module_::import("os").attr("fspath")(path);
    if (py::isinstance<py::bytes>(p))
        return QString::fromLocal8Bit(p.cast<std::string>().c_str());
    return QString::fromStdString(p.cast<std::string>());
}

[[noreturn]] void fileError(const QString &path, const QString &text)
{
    // An existing file that cannot be read still gives FileError with missing false, so OSError.
    throw FileError{text, !QFileInfo::exists(path)};
}

using Doubles = py::array_t<double, py::array::c_style | py::array::forcecast>;

// A shape of (3, 4) gives "(3, 4)".
QString shapeText(const py::array &a)
{
    QStringList dims;
    for (py::ssize_t i = 0; i < a.ndim(); ++i)
        dims << QString::number(a.shape(i));
    return QStringLiteral("(%1)").arg(dims.join(QStringLiteral(", ")));
}

// An array of numbers as C-ordered doubles, converted once (no copy when it
// already is one), with `ndim` dimensions of at least one element each and
// each below 2^31.
Doubles doublesOf(const py::handle &obj, const char *what, int ndim, const char *layout)
{
    if (obj.is_none())
        badArgument(QStringLiteral("%1: an array is needed, got None").arg(QLatin1String(what)));
    // ensure converts any numeric array or sequence to C-ordered doubles, and gives a null array
    // when it cannot.
    Doubles a = Doubles::ensure(obj);
    if (!a)
        badArgument(QStringLiteral("%1: not an array of numbers").arg(QLatin1String(what)));
    if (a.ndim() != ndim)
        badArgument(QStringLiteral("%1: expected a %2-D array (%3), got shape %4")
                        .arg(QLatin1String(what))
                        .arg(ndim)
                        .arg(QLatin1String(layout), shapeText(a)));
    // The core takes sizes as int, so each dimension must lie between 1 and INT_MAX.
    for (py::ssize_t i = 0; i < ndim; ++i)
        if (a.shape(i) < 1 || a.shape(i) > std::numeric_limits<int>::max())
            badArgument(QStringLiteral("%1: shape %2 is empty or too large")
                            .arg(QLatin1String(what), shapeText(a)));
    return a;
}

int threadsOf(int threads)
{
    if (threads < 0)
        badArgument(QStringLiteral("threads: %1 is negative (0: all cores)").arg(threads));
    // 0 means hardwareThreads(); a larger request is capped at four times that count.
    return threads == 0 ? hardwareThreads() : std::min(threads, 4 * hardwareThreads());
}

RingRemoval ringRemovalOf(const std::string &method, const py::object &strength)
{
    bool ok = false;
    const QString name = QString::fromStdString(method);
    RingRemoval r;
    r.method = ringMethodFromName(name, &ok);
    if (!ok) {
        QStringList names;
        for (const RingMethod known : kRingMethods)
            names << ringMethodName(known);
        badArgument(QStringLiteral("unknown ring removal method \"%1\" (one of %2)")
                        .arg(name, names.join(QStringLiteral(", "))));
    }
    // None, or a strength that is no positive number: the method's default.
    r.strength = strength.is_none() ? 0.0 : py::float_(strength).cast<double>();
    return r;
}

py::array_t<float> readImage(const py::object &pathObj, int frame)
{
    const QString path = pathText(pathObj);
    // The capture is made before the GIL is released. The core runs on this same thread, so its
    // messages still reach this thread-local capture.
    MessageCapture capture;
    std::vector<float> pixels;
    int width = 0, height = 0;
    {
        // Inside this block no Python object is touched. A throw from fileError or badArgument
        // leaves the block, and the release's destructor takes the GIL back before pybind11
        // translates the exception.
        py::gil_scoped_release release;
        QString why;
        const ImageFormat *format = imageFormatOf(path, &why);
        if (!format)
            fileError(path, capture.text(why));
        // The frames the program lists of the file.
        const int frames = format->listFrames(path).frames;
        if (frames <= 0)
            fileError(path, capture.text(QStringLiteral("No image in the file : ") + path));
        // The frame must lie between 0 and frames − 1.
        if (frame < 0 || frame >= frames)
            badArgument(QStringLiteral("frame %1 outside the file's %2 frames (0 .. %3) : %4")
                            .arg(frame)
                            .arg(frames)
                            .arg(frames - 1)
                            .arg(path));
        const std::unique_ptr<ImgData> img = format->make();
        img->filePath = path;
        if (!img->open(frame))
            fileError(path, capture.text(QStringLiteral("File is not ready to access ") + path));
        width = img->width;
        height = img->height;
        // Each row is read as doubles into a reused buffer, then narrowed to float in its place in
        // the pixel array.
        std::vector<double> row(static_cast<size_t>(width));
        pixels.resize(size_t(width) * size_t(height));
        for (int y = 0; y < height; ++y) {
            img->readRow(y, row.data());
            std::copy(row.begin(), row.end(), pixels.begin() + std::ptrdiff_t(y) * width);
        }
    }
    // The numpy array is made only after the GIL is held again.
    py::array_t<float> out({py::ssize_t(height), py::ssize_t(width)});
    std::copy(pixels.begin(), pixels.end(), out.mutable_data());
    // Warnings become RuntimeWarnings only on success; on failure the captured text is already in
    // the exception.
    warnAll(capture);
    return out;
}

py::dtype dtypeOf(PixelKind kind)
{
    switch (kind) {
    case PixelKind::U8:
        return py::dtype("<u1");
    case PixelKind::I8:
        return py::dtype("<i1");
    case PixelKind::U16:
        return py::dtype("<u2");
    case PixelKind::I16:
        return py::dtype("<i2");
    case PixelKind::U32:
        return py::dtype("<u4");
    case PixelKind::I32:
        return py::dtype("<i4");
    case PixelKind::F32:
        return py::dtype("<f4");
    case PixelKind::F64:
        return py::dtype("<f8");
    case PixelKind::None:
        break;
    }
    return py::dtype("<f8");
}

py::dict readDataExchange(const py::object &pathObj)
{
    const QString path = pathText(pathObj);
    MessageCapture capture;
    DataExchangeInfo info;
    {
        py::gil_scoped_release release;
        info = probeDataExchange(path);
    }
    // The probe's own problem text comes first; otherwise the captured messages, else just the
    // path.
    if (!info.ok)
        fileError(path, info.problem.isEmpty() ? capture.text(path) : info.problem);
    // The size is computed in qint64 so that large frames do not overflow int: 2048 × 2048 samples
    // of 2 bytes make 8388608 bytes.
    const qint64 frameBytes = qint64(info.height) * info.width * bytesOfKind(info.kind);
    // The array takes the file's own sample type, so frames are copied byte for byte without
    // conversion.
    py::array projections(dtypeOf(info.kind), {py::ssize_t(info.projections),
                                               py::ssize_t(info.height), py::ssize_t(info.width)});
    auto *target = static_cast<char *>(projections.mutable_data());
    // Averages the flat or dark frames into a float64 image, or gives None when the file has none.
    // The GIL is released only around the read, because the array is made with it held.
    const auto reference = [&](ImageRole role, int frames) -> py::object {
        if (frames <= 0)
            return py::none();
        std::vector<double> mean;
        QString why;
        bool ok = false;
        {
            py::gil_scoped_release release;
            ok = readDataExchangeReferenceAverage(path, info, role, mean, &why);
        }
        if (!ok)
            fileError(path, why);
        py::array_t<double> a({py::ssize_t(info.height), py::ssize_t(info.width)});
        std::copy(mean.begin(), mean.end(), a.mutable_data());
        return std::move(a);
    };
    {
        py::gil_scoped_release release;
        QByteArray frame;
        for (int k = 0; k < info.projections; ++k) {
            QString why;
            // A frame whose byte count differs from the expected size is refused like a failed
            // read.
            if (!readDataExchangeProjection(path, info, k, frame, &why)
                || frame.size() != frameBytes)
                fileError(path,
                          why.isEmpty()
                              ? QStringLiteral("HDF5 projection %1 not read : %2").arg(k).arg(path)
                              : why);
            // Projection k goes to byte offset frameBytes × k, so the frames lie in file order
            // along the first axis.
            std::copy(frame.constData(), frame.constData() + frameBytes, target + frameBytes * k);
        }
    }
    py::dict d;
    d["projections"] = projections;
    d["flats"] = reference(ImageRole::Flat, info.whiteFrames);
    d["darks"] = reference(ImageRole::Dark, info.darkFrames);
    if (info.thetaDeg.empty()) {
        d["theta"] = py::none();
    } else {
        py::array_t<double> theta(py::ssize_t(info.thetaDeg.size()));
        std::copy(info.thetaDeg.begin(), info.thetaDeg.end(), theta.mutable_data());
        d["theta"] = theta;
    }
    // These notes go out through qWarning while the capture is active, so warnAll raises them as
    // RuntimeWarnings.
    for (const QString &note : dataExchangeListingNotes(info, path))
        qWarning().noquote() << note;
    warnAll(capture);
    return d;
}

py::array_t<double> readSlice(const py::object &pathObj)
{
    const QString path = pathText(pathObj);
    MessageCapture capture;
    SliceData slice;
    bool ok = false;
    {
        py::gil_scoped_release release;
        ok = slice.load(path);
    }
    if (!ok)
        fileError(path, capture.text(QStringLiteral("Slice file refused : ") + path));
    py::array_t<double> out({py::ssize_t(slice.ny), py::ssize_t(slice.nx)});
    double *values = out.mutable_data();
    // Each row is written straight into the numpy buffer at offset y × nx.
    for (int y = 0; y < slice.ny; ++y)
        slice.rowValues(y, values + size_t(y) * size_t(slice.nx));
    warnAll(capture);
    return out;
}

void writeSlice(const py::object &pathObj, const py::object &array, double offset, double lower,
                double upper)
{
    const QString path = pathText(pathObj);
    // The array is checked and converted before anything is written, so a bad array never touches
    // the file.
    const Doubles a = doublesOf(array, "array", 2, "rows x columns");
    const int rows = int(a.shape(0)), cols = int(a.shape(1));
    const QString suffix = QFileInfo(path).suffix().toLower();
    // The suffix is compared in lower case, so "A.TIF" is written as TIFF.
    const bool tiff = suffix == QLatin1String("tif") || suffix == QLatin1String("tiff");
    MessageCapture capture;
    {
        py::gil_scoped_release release;
        const QByteArray bytes =
            tiff ? floatTiffSlice(a.data(), rows, cols, 0, 0, cols, rows, upper, lower, offset)
                 : ctDataText(a.data(), rows, cols, 0, 0, cols, rows, upper, lower, offset);
        // An empty result from either writer means there is nothing to write; this is a
        // ValueError, not a file error.
        if (bytes.isEmpty())
            badArgument(capture.text(QStringLiteral("No slice to write : ") + path));
        QString error;
        // A failed write is always OSError, never FileNotFoundError.
        if (!writeFileAtomically(path, bytes, &error))
            throw FileError{error, false};
    }
    warnAll(capture);
}

bool axisIsV(const std::string &axis)
{
    // Surrounding spaces and case are ignored, so " V " counts as "v".
    const QString a = QString::fromStdString(axis).trimmed().toLower();
    if (a == QLatin1String("h"))
        return false;
    if (a == QLatin1String("v"))
        return true;
    badArgument(QStringLiteral("axis: \"%1\" is neither \"h\" (slice = image column) nor \"v\" "
                               "(slice = image row)")
                    .arg(QString::fromStdString(axis)));
}

// Detector line `slice` of each image of `images` (... x rows x columns), as
// doubles: column `slice` for a horizontal axis, row `slice` for a vertical.
Doubles linesOf(const py::object &images, int slice, bool rotAxIsV, const char *what)
{
    // builtins.slice(None) is the ":" of an index. An array shaped (P, H, W) gives [..., slice, :]
    // for "v", shape (P, W), and [..., :, slice] for "h", shape (P, H).
    const py::object all = py::module_::import("builtins").attr("slice")(py::none());
    const py::tuple index = rotAxIsV ? py::make_tuple(py::ellipsis(), slice, all)
                                     : py::make_tuple(py::ellipsis(), all, slice);
    const py::object lines = images.attr("__getitem__")(index);
    // Here the numpy view may be copied into C-ordered doubles, so the rows lie next to each other
    // for the core.
    Doubles a = Doubles::ensure(lines);
    if (!a)
        badArgument(QStringLiteral("%1: not an array of numbers").arg(QLatin1String(what)));
    return a;
}

py::array_t<double> sinogram(const py::object &projections, const py::object &i0,
                             const py::object &bg, int slice, const std::string &axis)
{
    const bool rotAxIsV = axisIsV(axis);
    // py::array::ensure keeps the dtype; the conversion to doubles happens later, on the one line
    // only.
    const py::array p = py::array::ensure(projections);
    if (!p || p.ndim() != 3)
        badArgument(QStringLiteral("projections: expected a 3-D array (angles x rows x columns)%1")
                        .arg(p ? QStringLiteral(", got shape ") + shapeText(p) : QString()));
    if (p.shape(0) < 1 || p.shape(1) < 1 || p.shape(2) < 1
        || std::max({p.shape(0), p.shape(1), p.shape(2)}) > std::numeric_limits<int>::max())
        badArgument(
            QStringLiteral("projections: shape %1 is empty or too large").arg(shapeText(p)));
    const int count = int(p.shape(0)), height = int(p.shape(1)), width = int(p.shape(2));
    const int sliceLimit = rotAxIsV ? height : width;
    if (slice < 0 || slice >= sliceLimit)
        badArgument(QStringLiteral("Slice outside the images, no sinogram: %1 (0 .. %2 for axis "
                                   "\"%3\")")
                        .arg(slice)
                        .arg(sliceLimit - 1)
                        .arg(rotAxIsV ? QLatin1Char('v') : QLatin1Char('h')));
    // n is the detector length: the width for a vertical axis, the height for a horizontal one.
    const int n = rotAxIsV ? width : height;
    // A missing image gives a constant line (I0 1, BG 0). A given image must match the
    // projections' rows and columns, and only its line at `slice` is converted.
    const auto reference = [&](const py::object &img, const char *name, double absent) {
        std::vector<double> line(static_cast<size_t>(n), absent);
        if (img.is_none())
            return line;
        const py::array r = py::array::ensure(img);
        if (!r || r.ndim() != 2 || r.shape(0) != height || r.shape(1) != width)
            badArgument(QStringLiteral("Mismatch image size: %1 != (%2, %3) : %4")
                            .arg(r ? shapeText(r) : QStringLiteral("()"))
                            .arg(height)
                            .arg(width)
                            .arg(QLatin1String(name)));
        const Doubles l = linesOf(r, slice, rotAxIsV, name);
        std::copy(l.data(), l.data() + n, line.begin());
        return line;
    };
    const std::vector<double> i0Line = reference(i0, "i0", 1.0);
    const std::vector<double> bgLine = reference(bg, "bg", 0.0);
    const Doubles raw = linesOf(p, slice, rotAxIsV, "projections");
    py::array_t<double> out({py::ssize_t(count), py::ssize_t(n)});
    double *sgm = out.mutable_data();
    {
        py::gil_scoped_release release;
        // Row r of the sinogram is made from angle r's line at offset r × n, with the GIL
        // released.
        for (int r = 0; r < count; ++r)
            absorbanceRow(i0Line.data(), bgLine.data(), raw.data() + size_t(r) * size_t(n), n,
                          sgm + size_t(r) * size_t(n));
    }
    return out;
}

double findCor(const py::object &sinogramObj, double rangeDeg, const py::object &start,
               double fraction)
{
    const Doubles s = doublesOf(sinogramObj, "sinogram", 2, "angles x detector");
    const int rows = int(s.shape(0)), n = int(s.shape(1));
    // Written as !(x > 0) so that NaN fails too.
    if (!(rangeDeg > 0) || !std::isfinite(rangeDeg))
        badArgument(QStringLiteral("range: %1 degrees is no positive number").arg(rangeDeg));
    const int halfTurn = imagesPerHalfTurn(rangeDeg, rows);
    // partner is the row half a turn after row 0; both it and the count of images per half turn
    // must be positive.
    const int partner = guessPartner(0, halfTurn, rows);
    if (halfTurn <= 0 || partner <= 0)
        badArgument(QStringLiteral("No projection half a turn after the first: %1 rows over %2 "
                                   "degrees")
                        .arg(rows)
                        .arg(rangeDeg));
    // Without start, the search begins at the middle of the line: n = 2048 gives 1024.
    const double from = start.is_none() ? n * 0.5 : py::float_(start).cast<double>();
    if (!std::isfinite(from))
        badArgument(QStringLiteral("start: %1 is no number").arg(from));
    if (!(fraction > 0) || !std::isfinite(fraction))
        badArgument(QStringLiteral("fraction: %1 is no positive number").arg(fraction));
    py::gil_scoped_release release;
    // Row 0 and the partner row are copied out of the numpy buffer with the GIL released.
    const std::vector<double> p1(s.data(), s.data() + n);
    const std::vector<double> p2(s.data() + size_t(partner) * size_t(n),
                                 s.data() + size_t(partner + 1) * size_t(n));
    return guessCorPosition(p1, p2, from, fraction);
}

py::array_t<double> removeRingsPy(const py::object &sinogramObj, const std::string &method,
                                  const py::object &strength, int threads)
{
    const RingRemoval r = ringRemovalOf(method, strength);
    const Doubles s = doublesOf(sinogramObj, "sinogram", 2, "angles x detector");
    const int rows = int(s.shape(0)), n = int(s.shape(1));
    const int t = threadsOf(threads);
    py::array_t<double> out({py::ssize_t(rows), py::ssize_t(n)});
    double *values = out.mutable_data();
    MessageCapture capture;
    {
        py::gil_scoped_release release;
        // The input is copied into the output first, and the filter works in place on that copy,
        // so the argument stays unchanged.
        std::copy(s.data(), s.data() + size_t(rows) * size_t(n), values);
        removeRings(values, n, rows, r, t);
    }
    warnAll(capture);
    return out;
}

// A name of one of the core's tables, or a ValueError listing them.
template <class Kind, size_t N, class FromName, class Name>
Kind namedOf(const char *what, const std::string &text, const std::array<Kind, N> &known,
             FromName fromName, Name name)
{
    bool ok = false;
    const QString word = QString::fromStdString(text);
    const Kind k = fromName(word, &ok);
    if (ok)
        return k;
    QStringList names;
    for (const Kind each : known)
        names << name(each);
    // For example, filter "x" gives a ValueError naming every entry of the table in its order.
    // badArgument never returns, so no return value is needed after it.
    badArgument(QStringLiteral("unknown %1 \"%2\" (one of %3)")
                    .arg(QLatin1String(what), word, names.join(QStringLiteral(", "))));
}

py::array_t<double> reconstruct(const py::object &sinogramObj, double cor, const py::object &angles,
                                double rangeDeg, const std::string &filter,
                                const std::string &algorithm, const std::string &ringRemoval,
                                const py::object &ringStrength, int threads)
{
    ReconParams params;
    params.rampFilter = namedOf("filter", filter, kRampFilters, rampFilterFromName, rampFilterName);
    params.algorithm = namedOf(
        "algorithm", algorithm, kReconAlgorithms,
        [](const QString &w, bool *ok) { return reconAlgorithmFromName(w, ok); },
        reconAlgorithmName);
    params.ringRemoval = ringRemovalOf(ringRemoval, ringStrength);
    const int t = threadsOf(threads);
    const Doubles s = doublesOf(sinogramObj, "sinogram", 2, "angles x detector");
    const int rows = int(s.shape(0)), width = int(s.shape(1));
    ReconGeometry g;
    g.cor = cor;
    g.rangeDeg = rangeDeg;
    if (!angles.is_none()) {
        const Doubles a = doublesOf(angles, "angles", 1, "one angle in degrees per row");
        // Given angles must number exactly one per sinogram row.
        if (a.shape(0) != rows)
            badArgument(QStringLiteral("%1 angles for %2 rows: one angle per row is needed")
                            .arg(a.shape(0))
                            .arg(rows));
        g.anglesDeg.assign(a.data(), a.data() + rows);
    }
    MessageCapture capture;
    SliceResult r;
    {
        py::gil_scoped_release release;
        r = reconstructSinogram(s.data(), rows, width, g, params, t);
    }
    if (!r.ok()) {
        // The result's own error comes first, then the captured messages, then "No slice".
        const QString why = r.error.isEmpty() ? capture.text(QStringLiteral("No slice")) : r.error;
        // pybind11 turns std::bad_alloc into MemoryError, so a core out-of-memory message reaches
        // Python as MemoryError rather than ValueError.
        if (why.startsWith(QLatin1String("Not enough memory")))
            throw std::bad_alloc();
        badArgument(why);
    }
    // The slice is r.n × r.n, copied from the result's values in their order.
    py::array_t<double> out({py::ssize_t(r.n), py::ssize_t(r.n)});
    std::copy(r.values.begin(), r.values.end(), out.mutable_data());
    warnAll(capture);
    return out;
}

const char *const kModuleDoc = R"(qoRm2's engine on numpy arrays.

The functions call the code the qoRm2 program runs: its readers of ITEX,
TIFF and HDF5 Data Exchange files, its absorbance sinogram, its "Guess CoR",
its stripe (ring) filters, its filtered back-projection and its slice files.
Arrays of any numeric type and layout are accepted (converted once to
doubles); bad arguments raise ValueError, files that cannot be read or
written OSError, both with the program's messages. What the program only
warns about becomes a RuntimeWarning.

Conventions (as in the program): a sinogram is angles x detector, detector
pixel i at position i; the CoR is the detector position of the rotation
axis; projection k of P lies at k * range / P degrees. A slice is n x n,
n twice the distance from the CoR to the nearer end of the detector line
(rounded down) less 2, indexed [z, x]; its values are twice the
attenuation per pixel.
)";

} // namespace

PYBIND11_MODULE(qorm2, m)
{
    // The message handler is installed once, at import, for the whole process; the handler it
    // replaces keeps getting the messages of threads that have no capture.
    MessageCapture::install();
    // Only FileError is handled here. Any other exception escapes this translator, so pybind11
    // tries its other translators, such as value_error to ValueError.
    py::register_exception_translator([](std::exception_ptr p) {
        try {
            if (p)
                std::rethrow_exception(p);
        } catch (const FileError &e) {
            PyErr_SetString(e.missing ? PyExc_FileNotFoundError : PyExc_OSError,
                            e.text.toUtf8().constData());
        }
    });
    m.doc() = kModuleDoc;
    // The names the tables of the core know, for a caller to offer.
    const auto names = [](const auto &known, auto name) {
        py::list l;
        for (const auto each : known)
            l.append(name(each).toStdString());
        return py::tuple(l);
    };
    m.attr("filters") = names(kRampFilters, rampFilterName);
    m.attr("ring_methods") = names(kRingMethods, ringMethodName);
    m.attr("algorithms") = names(kReconAlgorithms, reconAlgorithmName);

    m.def("read_image", &readImage, py::arg("path"), py::arg("frame") = 0,
          R"(Reads one image of a projection file as a 2-D float32 array (rows x columns).

path: an ITEX ".img" or multi-frame ".his" file, a TIFF file (frame = page)
or an HDF5 file in the Data Exchange layout (frame = projection of
/exchange/data). The file's type is told by its content, as the program does.
frame: the frame, page or projection, from 0.
Raises OSError (FileNotFoundError) when the file cannot be read, ValueError
for a frame the file does not hold.)");

    m.def("read_data_exchange", &readDataExchange, py::arg("path"),
          R"(Reads an HDF5 file in the Data Exchange layout.

Returns a dict:
  "projections": /exchange/data, 3-D (angles x rows x columns), in the
                 file's own sample type;
  "flats":       the mean of /exchange/data_white (rows x columns, float64),
                 the I0 image the program uses; None without flats;
  "darks":       the mean of /exchange/data_dark, the BG image; None without;
  "theta":       /exchange/theta, one angle in degrees per projection
                 (float64); None when the file has no usable angles.
Flats, darks or angles present but unusable are told as RuntimeWarnings.
Raises OSError when the file is no Data Exchange file the program reads.)");

    m.def("read_slice", &readSlice, py::arg("path"),
          R"(Reads a slice file as a 2-D float64 array (z x x).

path: a CT data file ("#QORM-CTImg", as the program saves with "Auto Save
Data"), a float TIFF slice ("Auto Save TIFF"), a "## 240301" matrix or a
picture (its blue channel), as the 3D view reads them. A data file holds the
saved values: the slice's value plus the offset it was saved with.
Raises OSError when the file is refused.)");

    // With infinite limits, no value lies outside them, so values are saved as given, plus the
    // offset.
    m.def("write_slice", &writeSlice, py::arg("path"), py::arg("array"), py::arg("offset") = 0.0,
          py::arg("lower") = -std::numeric_limits<double>::infinity(),
          py::arg("upper") = std::numeric_limits<double>::infinity(),
          R"(Writes a 2-D array (z x x) as a slice file, as the program saves a slice.

path: ending in ".tif" or ".tiff", a one-page little-endian TIFF of 32-bit
floats; otherwise a CT data file (text: header, then "x TAB z TAB value"
per pixel, 6 significant digits). The file is replaced whole or not at all.
offset, lower, upper: a value outside [lower, upper] is saved as 0, then
offset is added; by default values are saved as they are. (The program's
window saves with offset 10 and limits -10 .. 10 unless told otherwise.)
Raises ValueError for an array no slice file can hold, OSError when the file
cannot be written.)");

    m.def("sinogram", &sinogram, py::arg("projections"), py::arg("i0") = py::none(),
          py::arg("bg") = py::none(), py::arg("slice") = 0, py::arg("axis") = "h",
          R"(The absorbance sinogram of one slice, as the program makes it.

projections: 3-D array (angles x rows x columns) of raw counts, any type.
i0, bg: 2-D arrays (rows x columns), the beam (flat) and the dark image;
None: I0 1 and BG 0, as the program without them.
slice: the detector line; axis: "h" (rotation axis horizontal on the
detector, the slice is image column `slice`) or "v" (axis vertical, the
slice is image row `slice`).
Returns angles x detector float64 values ln((I0 - BG) / (I - BG)), a
difference that is not positive counting as 1.
Raises ValueError for shapes that do not fit or a slice outside the images.)");

    m.def("find_cor", &findCor, py::arg("sinogram"), py::arg("range") = 180.0,
          py::arg("start") = py::none(), py::arg("fraction") = 0.35,
          R"(The centre of rotation "Guess CoR" finds.

Compares the first row of the absorbance sinogram (angles x detector) with
the row half a turn later, mirrored, around `start` (default: the middle of
the detector line, where a load puts the CoR) and refines to 0.1 pixel.
range: the degrees the rows cover (180 or 360); fraction: the part of the
detector compared ("0.35" beside "Guess CoR").
Returns the CoR as a detector position in pixels.
Raises ValueError when no row lies half a turn after the first.)");

    m.def("reconstruct", &reconstruct, py::arg("sinogram"), py::arg("cor"),
          py::arg("angles") = py::none(), py::arg("range") = 180.0, py::arg("filter") = "ramp",
          py::arg("algorithm") = "fbp", py::arg("ring_removal") = "none",
          py::arg("ring_strength") = py::none(), py::arg("threads") = 0,
          R"(Reconstructs a slice from an absorbance sinogram, as the program does.

sinogram: angles x detector (as sinogram() makes it), any numeric type.
cor: the detector position of the rotation axis in pixels (pixel i at i).
The rows are cut around it to w = 2 floor(min(cor, width - 1 - cor)) - 1
samples; the slice is n x n, n = w - 1, its middle on the axis.
angles: one angle in degrees per row; None: row k at k * range / rows.
Angles not evenly spread weigh each row by its share of the half turn.
range: 180 or 360, the degrees evenly spread rows cover.
filter: the ramp filter's window: "ramp", "shepp-logan", "cosine",
"hamming", "hann" or "unpadded" (as "ct_filter").
algorithm: the reconstruction method, one of qorm2.algorithms ("fbp":
filtered back-projection).
ring_removal, ring_strength: a stripe filter run on the cut rows first, as
remove_rings() names it ("none" by default).
threads: 0 for all cores; the values do not depend on it. The GIL is
released while the slice is made.
Returns the n x n slice as float64, indexed [z, x]; pixel (x, z) lies at
X = x - n/2, Z = z - n/2, and detector position u sees the line
X cos(a) - Z sin(a) = u - cor. The values are twice the attenuation per
pixel: those the program saves in a data file with offset 0, bit for bit at
a whole-pixel CoR (at a fractional CoR the program interpolates the raw
intensities before the logarithm, this function the absorbance).
Raises ValueError for a sinogram that is empty, not 2-D or not finite, a
CoR that leaves no sample, angles not one per row, unknown names.)");

    m.def("remove_rings", &removeRingsPy, py::arg("sinogram"), py::arg("method"),
          py::arg("strength") = py::none(), py::arg("threads") = 0,
          R"(A stripe (ring) filter on an absorbance sinogram (angles x detector).

method: "none", "sorting" (median across the detector of each column
sorted along the angles) or "wavelet-fft" (Haar wavelet with a Fourier
damping along the angles), as "ct_ring_removal" names them.
strength: the median window in pixels (sorting, 11 by default) or the
damping width sigma (wavelet-fft, 2 by default); None: the default.
threads: 0 for all cores.
Returns the filtered sinogram (float64); the argument is not changed.)");
}
