#include "imagedata/dxchange.h"

#include "imagedata/imgdata.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <hdf5.h>

#include <cmath>
#include <mutex>
#include <new>

namespace {

const char *const kData = "/exchange/data";
const char *const kWhite = "/exchange/data_white";
const char *const kDark = "/exchange/data_dark";
const char *const kTheta = "/exchange/theta";

const QString kExpected = QStringLiteral(
    "expected /exchange/data, a 3-D dataset (projections x rows x columns) of 8, 16 or 32-bit "
    "integers or 32/64-bit floats, with /exchange/data_white, /exchange/data_dark and "
    "/exchange/theta (degrees) optional");

// The library may be built without its thread-safe option; every call of
// ours goes through this lock. Its error stack printing is turned off once:
// refusals are told by our own messages.
std::recursive_mutex &h5Lock()
{
    static std::recursive_mutex m;
    static std::once_flag quiet;
    std::call_once(quiet, [] { H5Eset_auto2(H5E_DEFAULT, nullptr, nullptr); });
    return m;
}

// Owns one identifier and closes it with its own kind's close.
class Id
{
public:
    using Closer = herr_t (*)(hid_t);
    Id(hid_t id, Closer close) : m_id(id), m_close(close) {}
    ~Id()
    {
        if (m_id >= 0)
            m_close(m_id);
    }
    Id(const Id &) = delete;
    Id &operator=(const Id &) = delete;
    bool valid() const { return m_id >= 0; }
    operator hid_t() const { return m_id; }

private:
    hid_t m_id;
    Closer m_close;
};

// True when every group on the way and the object itself exist, asked link
// by link so a missing group is no error.
bool pathExists(hid_t file, const char *path)
{
    const QByteArray p(path);
    qsizetype at = 0;
    while ((at = p.indexOf('/', at + 1)) > 0) {
        if (H5Lexists(file, p.left(at).constData(), H5P_DEFAULT) <= 0)
            return false;
    }
    return H5Lexists(file, path, H5P_DEFAULT) > 0;
}

PixelKind kindOfType(hid_t type, QString *name)
{
    const H5T_class_t cls = H5Tget_class(type);
    const size_t size = H5Tget_size(type);
    if (cls == H5T_INTEGER) {
        const bool isSigned = H5Tget_sign(type) == H5T_SGN_2;
        *name = QStringLiteral("%1-bit %2 integers").arg(size * 8).arg(isSigned ? "signed" : "unsigned");
        if (size == 1) return isSigned ? PixelKind::I8 : PixelKind::U8;
        if (size == 2) return isSigned ? PixelKind::I16 : PixelKind::U16;
        if (size == 4) return isSigned ? PixelKind::I32 : PixelKind::U32;
        return PixelKind::None;
    }
    if (cls == H5T_FLOAT) {
        *name = QStringLiteral("%1-bit floats").arg(size * 8);
        if (size == 4) return PixelKind::F32;
        if (size == 8) return PixelKind::F64;
        return PixelKind::None;
    }
    *name = QStringLiteral("values of HDF5 type class %1").arg(int(cls));
    return PixelKind::None;
}

// Little-endian memory type of a pixel kind.
hid_t memoryType(PixelKind kind)
{
    switch (kind) {
    case PixelKind::U8: return H5T_STD_U8LE;
    case PixelKind::I8: return H5T_STD_I8LE;
    case PixelKind::U16: return H5T_STD_U16LE;
    case PixelKind::I16: return H5T_STD_I16LE;
    case PixelKind::U32: return H5T_STD_U32LE;
    case PixelKind::I32: return H5T_STD_I32LE;
    case PixelKind::F32: return H5T_IEEE_F32LE;
    case PixelKind::F64: return H5T_IEEE_F64LE;
    case PixelKind::None: break;
    }
    return -1;
}

struct Shape
{
    int rank = 0;
    hsize_t dims[3] = {0, 0, 0};
};

Shape shapeOf(hid_t dataset)
{
    Shape s;
    const Id space(H5Dget_space(dataset), H5Sclose);
    if (!space.valid())
        return s;
    const int rank = H5Sget_simple_extent_ndims(space);
    if (rank < 0 || rank > 3)
        return Shape{rank, {0, 0, 0}};
    s.rank = rank;
    H5Sget_simple_extent_dims(space, s.dims, nullptr);
    return s;
}

QString shapeText(const Shape &s)
{
    QStringList parts;
    for (int i = 0; i < std::min(s.rank, 3); ++i)
        parts << QString::number(s.dims[i]);
    return s.rank > 3 ? QStringLiteral("%1 dimensions").arg(s.rank) : parts.join(QStringLiteral(" x "));
}

// Frames of a flat or dark dataset of rows x columns frames; 0 with a note
// when it does not fit the projections.
int referenceFrames(hid_t file, const char *path, const DxInfo &info, QString *note)
{
    if (!pathExists(file, path))
        return 0;
    const Id ds(H5Dopen2(file, path, H5P_DEFAULT), H5Dclose);
    if (!ds.valid()) {
        *note += QStringLiteral("%1 is no dataset; ").arg(QLatin1String(path));
        return 0;
    }
    const Shape s = shapeOf(ds);
    const Id type(H5Dget_type(ds), H5Tclose);
    QString typeName;
    const PixelKind kind = type.valid() ? kindOfType(type, &typeName) : PixelKind::None;
    const bool three = s.rank == 3 && s.dims[1] == hsize_t(info.height) && s.dims[2] == hsize_t(info.width);
    const bool two = s.rank == 2 && s.dims[0] == hsize_t(info.height) && s.dims[1] == hsize_t(info.width);
    if (kind == PixelKind::None || !(three || two)) {
        *note += QStringLiteral("%1 (%2, %3) does not match the projections (%4 x %5); ")
                     .arg(QLatin1String(path), shapeText(s), typeName)
                     .arg(info.height)
                     .arg(info.width);
        return 0;
    }
    if (three && (s.dims[0] < 1 || s.dims[0] > hsize_t(kMaxDxReferenceFrames))) {
        *note += QStringLiteral("%1 claims %2 frames (1 to %3 accepted); ")
                     .arg(QLatin1String(path))
                     .arg(s.dims[0])
                     .arg(kMaxDxReferenceFrames);
        return 0;
    }
    return three ? int(s.dims[0]) : 1;
}

void readTheta(hid_t file, DxInfo &info)
{
    if (!pathExists(file, kTheta)) {
        info.thetaNote = QStringLiteral("no /exchange/theta; the angles are spread evenly");
        return;
    }
    const Id ds(H5Dopen2(file, kTheta, H5P_DEFAULT), H5Dclose);
    const Shape s = ds.valid() ? shapeOf(ds) : Shape{};
    hsize_t count = s.rank >= 1 ? 1 : 0;
    for (int i = 0; i < s.rank; ++i)
        count *= s.dims[i];
    const Id type(ds.valid() ? H5Dget_type(ds) : -1, H5Tclose);
    const bool numeric = type.valid()
                         && (H5Tget_class(type) == H5T_FLOAT || H5Tget_class(type) == H5T_INTEGER);
    if (!numeric || count != hsize_t(info.projections)) {
        info.thetaNote = QStringLiteral("/exchange/theta holds %1 numbers for %2 projections; it "
                                        "is not used, the angles are spread evenly")
                             .arg(numeric ? QString::number(count) : QStringLiteral("no"))
                             .arg(info.projections);
        return;
    }
    std::vector<double> theta(size_t(count), 0.0);
    if (H5Dread(ds, H5T_NATIVE_DOUBLE, H5S_ALL, H5S_ALL, H5P_DEFAULT, theta.data()) < 0) {
        info.thetaNote = QStringLiteral("/exchange/theta cannot be read; the angles are spread evenly");
        return;
    }
    for (double v : theta) {
        if (!std::isfinite(v) || std::abs(v) > 1e6) {
            info.thetaNote = QStringLiteral("/exchange/theta holds a value that is no angle (%1); "
                                            "the angles are spread evenly")
                                 .arg(v);
            return;
        }
    }
    info.thetaDeg = std::move(theta);
}

// Selects frame `index` of a 3-D dataset (any frame of a 2-D one is the
// whole) and reads it as `memType` into `out`.
bool readFrame(hid_t ds, int index, hid_t memType, void *out, int height, int width)
{
    const Id space(H5Dget_space(ds), H5Sclose);
    if (!space.valid())
        return false;
    const int rank = H5Sget_simple_extent_ndims(space);
    const hsize_t memDims[2] = {hsize_t(height), hsize_t(width)};
    const Id mem(H5Screate_simple(2, memDims, nullptr), H5Sclose);
    if (rank == 3) {
        const hsize_t start[3] = {hsize_t(index), 0, 0};
        const hsize_t count[3] = {1, hsize_t(height), hsize_t(width)};
        if (H5Sselect_hyperslab(space, H5S_SELECT_SET, start, nullptr, count, nullptr) < 0)
            return false;
    } else if (rank != 2) {
        return false;
    }
    return H5Dread(ds, memType, mem, space, H5P_DEFAULT, out) >= 0;
}

bool fail(QString *why, const QString &text)
{
    if (why)
        *why = text;
    return false;
}

} // namespace

bool isHdf5File(const QString &path)
{
    const QFileInfo fi(path);
    if (fi.exists() && !fi.isFile())
        return false;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    return f.read(8) == QByteArray("\x89HDF\r\n\x1a\n", 8);
}

DxInfo probeDataExchange(const QString &path)
{
    std::lock_guard<std::recursive_mutex> lock(h5Lock());
    DxInfo info;
    if (refusedAsNotRegular(path)) {
        info.problem = QStringLiteral("Not a regular file, not read : ") + path;
        return info;
    }
    const Id file(H5Fopen(QFile::encodeName(path).constData(), H5F_ACC_RDONLY, H5P_DEFAULT),
                  H5Fclose);
    if (!file.valid()) {
        info.problem = QStringLiteral("Can not open HDF5 file : %1").arg(path);
        return info;
    }
    const auto refuse = [&](const QString &found) {
        info.problem = QStringLiteral("Not a Data Exchange HDF5 file (%1; %2) : %3")
                           .arg(kExpected, found, path);
        return info;
    };
    if (!pathExists(file, kData))
        return refuse(QStringLiteral("there is no /exchange/data"));
    H5O_info_t oinfo;
    if (H5Oget_info_by_name(file, kData, &oinfo, H5P_DEFAULT) < 0 || oinfo.type != H5O_TYPE_DATASET)
        return refuse(QStringLiteral("/exchange/data is no dataset"));
    const Id ds(H5Dopen2(file, kData, H5P_DEFAULT), H5Dclose);
    if (!ds.valid())
        return refuse(QStringLiteral("/exchange/data cannot be opened"));
    const Shape s = shapeOf(ds);
    if (s.rank != 3)
        return refuse(QStringLiteral("/exchange/data has %1 dimension(s)").arg(s.rank));
    const Id type(H5Dget_type(ds), H5Tclose);
    QString typeName = QStringLiteral("values of unknown type");
    info.kind = type.valid() ? kindOfType(type, &typeName) : PixelKind::None;
    if (info.kind == PixelKind::None)
        return refuse(QStringLiteral("/exchange/data holds %1").arg(typeName));
    // The claim alone is known: it is checked before anything is allocated.
    if (!imageSizeAcceptable(qint64(std::min<hsize_t>(s.dims[2], hsize_t(1) << 40)),
                             qint64(std::min<hsize_t>(s.dims[1], hsize_t(1) << 40)))
        || qint64(s.dims[1]) * qint64(s.dims[2]) * bytesOfKind(info.kind) > kMaxDecodedImageBytes) {
        info.problem = QStringLiteral("HDF5 projections of %1 x %2 pixels are out of range (at "
                                      "most %3 a side, %4 pixels) : %5")
                           .arg(s.dims[2])
                           .arg(s.dims[1])
                           .arg(kMaxImageSide)
                           .arg(kMaxImagePixels)
                           .arg(path);
        return info;
    }
    if (s.dims[0] < 1 || s.dims[0] > hsize_t(kMaxDxProjections)) {
        info.problem = QStringLiteral("HDF5 file claims %1 projections (1 to %2 accepted) : %3")
                           .arg(s.dims[0])
                           .arg(kMaxDxProjections)
                           .arg(path);
        return info;
    }
    info.projections = int(s.dims[0]);
    info.height = int(s.dims[1]);
    info.width = int(s.dims[2]);
    info.whiteFrames = referenceFrames(file, kWhite, info, &info.referenceNote);
    info.darkFrames = referenceFrames(file, kDark, info, &info.referenceNote);
    readTheta(file, info);
    info.ok = true;
    return info;
}

bool readDxProjection(const QString &path, const DxInfo &info, int index, QByteArray &out,
                      QString *why)
{
    std::lock_guard<std::recursive_mutex> lock(h5Lock());
    if (!info.ok || index < 0 || index >= info.projections)
        return fail(why, QStringLiteral("HDF5 projection %1 does not exist").arg(index));
    const qint64 bytes = qint64(info.width) * info.height * bytesOfKind(info.kind);
    const Id file(H5Fopen(QFile::encodeName(path).constData(), H5F_ACC_RDONLY, H5P_DEFAULT),
                  H5Fclose);
    const Id ds(file.valid() ? H5Dopen2(file, kData, H5P_DEFAULT) : -1, H5Dclose);
    if (!ds.valid())
        return fail(why, QStringLiteral("Can not open /exchange/data"));
    const Shape s = shapeOf(ds);
    // The file may have changed since it was probed.
    if (s.rank != 3 || s.dims[0] != hsize_t(info.projections) || s.dims[1] != hsize_t(info.height)
        || s.dims[2] != hsize_t(info.width))
        return fail(why, QStringLiteral("/exchange/data changed its shape since it was listed"));
    try {
        out.resize(qsizetype(bytes));
    } catch (const std::bad_alloc &) {
        out = QByteArray();
        return fail(why, QStringLiteral("Not enough memory for HDF5 projection %1 (%2 MiB)")
                             .arg(index)
                             .arg((bytes + (1 << 20) - 1) >> 20));
    }
    if (!readFrame(ds, index, memoryType(info.kind), out.data(), info.height, info.width)) {
        out = QByteArray();
        return fail(why, QStringLiteral("HDF5 projection %1 cannot be read (damaged or "
                                        "unsupported compression)")
                             .arg(index));
    }
    return true;
}

bool readDxReferenceAverage(const QString &path, const DxInfo &info, bool white,
                            std::vector<double> &out, QString *why)
{
    std::lock_guard<std::recursive_mutex> lock(h5Lock());
    const char *name = white ? kWhite : kDark;
    const int frames = white ? info.whiteFrames : info.darkFrames;
    if (!info.ok || frames <= 0)
        return fail(why, QStringLiteral("The file has no usable %1").arg(QLatin1String(name)));
    const Id file(H5Fopen(QFile::encodeName(path).constData(), H5F_ACC_RDONLY, H5P_DEFAULT),
                  H5Fclose);
    const Id ds(file.valid() ? H5Dopen2(file, name, H5P_DEFAULT) : -1, H5Dclose);
    if (!ds.valid())
        return fail(why, QStringLiteral("Can not open %1").arg(QLatin1String(name)));
    const size_t pixels = size_t(info.width) * size_t(info.height);
    if (qint64(pixels) * 16 > kMaxDecodedImageBytes)
        return fail(why, QStringLiteral("%1 frames are too large to average").arg(QLatin1String(name)));
    std::vector<double> frame;
    try {
        out.assign(pixels, 0.0);
        frame.resize(pixels);
    } catch (const std::bad_alloc &) {
        out.clear();
        return fail(why, QStringLiteral("Not enough memory to average %1").arg(QLatin1String(name)));
    }
    for (int f = 0; f < frames; ++f) {
        if (!readFrame(ds, f, H5T_NATIVE_DOUBLE, frame.data(), info.height, info.width)) {
            out.clear();
            return fail(why, QStringLiteral("Frame %1 of %2 cannot be read").arg(f).arg(QLatin1String(name)));
        }
        for (size_t i = 0; i < pixels; ++i)
            out[i] += frame[i];
    }
    for (double &v : out)
        v /= frames;
    return true;
}

AngleSpread angleSpread(const std::vector<double> &deg)
{
    AngleSpread a;
    const size_t n = deg.size();
    if (n < 2)
        return a;
    a.step = (deg.back() - deg.front()) / double(n - 1);
    a.range = a.step * double(n);
    for (size_t i = 0; i < n; ++i) {
        const double d = std::abs(deg[i] - (deg.front() + a.step * double(i)));
        if (d > a.worst) {
            a.worst = d;
            a.worstIndex = int(i);
        }
    }
    // Angles written as text or in single precision are off in their last
    // digits; a hundredth of a step is a real departure.
    a.even = a.step != 0 && a.worst <= std::abs(a.step) * 1e-2;
    return a;
}

QStringList dxListingNotes(const DxInfo &info, const QString &path)
{
    QStringList notes;
    if (!info.ok)
        return notes;
    if (!info.referenceNote.isEmpty())
        notes << QStringLiteral("Not used: %1: %2").arg(info.referenceNote.chopped(2), path);
    if (info.whiteFrames == 0)
        notes << QStringLiteral("No flats (/exchange/data_white) in the file; the I0 image stays as "
                                "it was : %1")
                     .arg(path);
    if (info.darkFrames == 0)
        notes << QStringLiteral("No darks (/exchange/data_dark) in the file; the BG image stays as "
                                "it was : %1")
                     .arg(path);
    if (!info.thetaNote.isEmpty())
        notes << QStringLiteral("%1 : %2").arg(info.thetaNote, path);
    if (info.thetaDeg.size() >= 2) {
        const AngleSpread a = angleSpread(info.thetaDeg);
        if (!a.even)
            notes << QStringLiteral("Projection angles are not evenly spread: angle %1 (%2 degrees) "
                                    "is %3 degrees from an even step of %4 degrees; the file's "
                                    "angles are used : %5")
                         .arg(a.worstIndex)
                         .arg(info.thetaDeg[size_t(a.worstIndex)], 0, 'g', 8)
                         .arg(a.worst, 0, 'g', 4)
                         .arg(a.step, 0, 'g', 8)
                         .arg(path);
    }
    return notes;
}

bool writeDataExchange(const QString &path, const DxWriteSpec &layout, QString *error)
{
    std::lock_guard<std::recursive_mutex> lock(h5Lock());
    if (layout.projections < 1 || !imageSizeAcceptable(layout.width, layout.height) || !layout.frame)
        return fail(error, QStringLiteral("Nothing to write to %1").arg(path));
    // Written beside the final name and renamed over it when complete.
    const QString tmp = path + QStringLiteral(".part");
    bool ok = true;
    {
        const Id file(H5Fcreate(QFile::encodeName(tmp).constData(), H5F_ACC_TRUNC, H5P_DEFAULT,
                                H5P_DEFAULT),
                      H5Fclose);
        if (!file.valid())
            return fail(error, QStringLiteral("Can not create %1").arg(tmp));
        const Id group(H5Gcreate2(file, "/exchange", H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT), H5Gclose);
        const auto writeStack = [&](const char *name, int frames,
                                    const std::function<void(int, int, quint16 *)> &row) {
            const hsize_t dims[3] = {hsize_t(frames), hsize_t(layout.height), hsize_t(layout.width)};
            const hsize_t chunk[3] = {1, hsize_t(layout.height), hsize_t(layout.width)};
            const Id space(H5Screate_simple(3, dims, nullptr), H5Sclose);
            const Id plist(H5Pcreate(H5P_DATASET_CREATE), H5Pclose);
            H5Pset_chunk(plist, 3, chunk);
            H5Pset_deflate(plist, 4);
            const Id ds(H5Dcreate2(group, name, H5T_STD_U16LE, space, H5P_DEFAULT, plist, H5P_DEFAULT),
                        H5Dclose);
            if (!ds.valid())
                return false;
            std::vector<quint16> buf(size_t(layout.width) * size_t(layout.height));
            const hsize_t memDims[2] = {hsize_t(layout.height), hsize_t(layout.width)};
            const Id mem(H5Screate_simple(2, memDims, nullptr), H5Sclose);
            for (int k = 0; k < frames; ++k) {
                for (int y = 0; y < layout.height; ++y)
                    row(k, y, buf.data() + size_t(y) * size_t(layout.width));
                const Id fspace(H5Dget_space(ds), H5Sclose);
                const hsize_t start[3] = {hsize_t(k), 0, 0};
                const hsize_t count[3] = {1, hsize_t(layout.height), hsize_t(layout.width)};
                H5Sselect_hyperslab(fspace, H5S_SELECT_SET, start, nullptr, count, nullptr);
                if (H5Dwrite(ds, H5T_NATIVE_UINT16, mem, fspace, H5P_DEFAULT, buf.data()) < 0)
                    return false;
            }
            return true;
        };
        ok = group.valid() && writeStack("data", layout.projections, layout.frame);
        if (ok && layout.white)
            ok = writeStack("data_white", 1, [&](int, int y, quint16 *o) { layout.white(y, o); });
        if (ok && layout.dark)
            ok = writeStack("data_dark", 1, [&](int, int y, quint16 *o) { layout.dark(y, o); });
        if (ok && !layout.thetaDeg.empty()) {
            const hsize_t n = layout.thetaDeg.size();
            const Id space(H5Screate_simple(1, &n, nullptr), H5Sclose);
            const Id ds(H5Dcreate2(group, "theta", H5T_IEEE_F64LE, space, H5P_DEFAULT, H5P_DEFAULT,
                                   H5P_DEFAULT),
                        H5Dclose);
            ok = ds.valid()
                 && H5Dwrite(ds, H5T_NATIVE_DOUBLE, H5S_ALL, H5S_ALL, H5P_DEFAULT,
                             layout.thetaDeg.data()) >= 0;
        }
        ok = ok && H5Fflush(file, H5F_SCOPE_GLOBAL) >= 0;
    }
    if (!ok) {
        QFile::remove(tmp);
        return fail(error, QStringLiteral("Can not write %1").arg(path));
    }
    QFile::remove(path);
    if (!QFile::rename(tmp, path)) {
        QFile::remove(tmp);
        return fail(error, QStringLiteral("Can not rename %1 to %2").arg(tmp, path));
    }
    return true;
}

// ---------------------------------------------------------------------------

ImgDataH5::~ImgDataH5() = default;

void ImgDataH5::init()
{
    m_decoded = QByteArray();
    m_view = PixelView();
}

bool ImgDataH5::readProps(const QString &path, int &w, int &h)
{
    w = h = 0;
    const DxInfo info = probeDataExchange(path);
    if (!info.ok) {
        qWarning().noquote() << info.problem;
        return false;
    }
    w = info.width;
    h = info.height;
    return true;
}

bool ImgDataH5::openData()
{
    init();
    angleDeg = std::numeric_limits<double>::quiet_NaN();
    const DxInfo info = probeDataExchange(filePath);
    if (!info.ok) {
        qWarning().noquote() << info.problem;
        return false;
    }
    QString why;
    if (frameIndex >= 0) {
        if (!readDxProjection(filePath, info, frameIndex, m_decoded, &why)) {
            qWarning().noquote() << why << filePath;
            return false;
        }
        m_view.kind = info.kind;
        if (size_t(frameIndex) < info.thetaDeg.size())
            angleDeg = info.thetaDeg[size_t(frameIndex)];
    } else if (frameIndex == kWhiteFrame || frameIndex == kDarkFrame) {
        std::vector<double> avg;
        if (!readDxReferenceAverage(filePath, info, frameIndex == kWhiteFrame, avg, &why)) {
            qWarning().noquote() << why << filePath;
            return false;
        }
        m_decoded = QByteArray(reinterpret_cast<const char *>(avg.data()),
                               qsizetype(avg.size() * sizeof(double)));
        if constexpr (Q_BYTE_ORDER == Q_BIG_ENDIAN) {
            char *p = m_decoded.data();
            for (qsizetype i = 0; i + 8 <= m_decoded.size(); i += 8)
                std::reverse(p + i, p + i + 8);
        }
        m_view.kind = PixelKind::F64;
    } else {
        qWarning().noquote() << QStringLiteral("HDF5 frame %1 does not exist").arg(frameIndex) << filePath;
        return false;
    }
    m_view.data = reinterpret_cast<const uchar *>(m_decoded.constData());
    m_view.available = m_decoded.size() / bytesOfKind(m_view.kind);
    return true;
}
