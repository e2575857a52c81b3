/*
 * Reads and writes tomography projections in the HDF5 Data Exchange layout: /exchange/data holds
 * the projections as a stack, and flat, dark and angle datasets may sit beside it.
 * probeDataExchange checks a file version once, identified by its stat stamp, sometimes after a
 * separate probe process has opened it first. It returns a DataExchangeInfo that
 * readDataExchangeProjection, readDataExchangeReferenceAverage and the listing helpers then take
 * as the description of the file. One recursive lock covers every HDF5 call, the cached probes,
 * the kept-open projections dataset and the probe-program state. ImgDataH5 and listHdf5Frames
 * build on these, turning a frame index or the flat/dark markers into a pixel view or a listing.
 */
#include "imagedata/dxchange.h"

#include "imagedata/imgdata.h"
#include "imagedata/memorybudget.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>

#include <hdf5.h>
#include <sys/stat.h>

#include <cmath>
#include <mutex>
#include <new>

namespace {

// Dataset paths inside the file. probeFile walks each of them link by link before opening it, so
// none is reached through a link that leaves the file.
const char *const kData = "/exchange/data";
const char *const kWhite = "/exchange/data_white";
const char *const kDark = "/exchange/data_dark";
const char *const kTheta = "/exchange/theta";

// Appended to every "Not a Data Exchange" refusal that probeFile's refuse builds, so the message
// names the layout that was wanted.
const QString kExpected = QStringLiteral(
    "expected /exchange/data, a 3-D dataset (projections x rows x columns) of 8, 16 or 32-bit "
    "integers or 32/64-bit floats, with /exchange/data_white, /exchange/data_dark and "
    "/exchange/theta (degrees) optional");

// The library may be built without its thread-safe option; every call of
// ours goes through this lock. Its error stack printing is turned off once:
// refusals are told by our own messages.
std::recursive_mutex &h5Lock()
{
    // Recursive: a thread that already holds the lock may take it again without deadlock.
    static std::recursive_mutex m;
    static std::once_flag quiet;
    // call_once turns off the library's automatic error printing the first time the lock is
    // fetched, which comes before any other HDF5 call made here.
    std::call_once(quiet, [] { H5Eset_auto2(H5E_DEFAULT, nullptr, nullptr); });
    return m;
}

// Owns one identifier and closes it with its own kind's close.
class Id
{
public:
    using Closer = herr_t (*)(hid_t);
    // Takes ownership of any id, including the negative one a failed create returns, so a failing
    // call can be wrapped and then tested with valid().
    Id(hid_t id, Closer close) : m_id(id), m_close(close) {}
    ~Id()
    {
        // HDF5 marks failure with negative ids, so only a real id is closed, and only once,
        // because copying is deleted.
        if (m_id >= 0)
            m_close(m_id);
    }
    Id(const Id &) = delete;
    Id &operator=(const Id &) = delete;
    bool valid() const { return m_id >= 0; }
    // The implicit conversion lets an Id be passed straight to HDF5 calls; a failed Id passes its
    // negative value.
    operator hid_t() const { return m_id; }

private:
    hid_t m_id;
    Closer m_close;
};

// Links into other files are never followed: the file named there may be a
// FIFO (the open would wait for ever), or a file the user never chose.
herr_t refuseExternalLink(const char *, const char *, const char *, const char *, unsigned *, hid_t,
                          void *)
{
    // A negative return from the external-link callback makes the traversal fail, so a lookup or
    // open through such a link fails instead of reaching the other file.
    return -1;
}

// Link and dataset access that refuse external links.
struct Access
{
    // The members are initialised before the constructor body runs, so the callbacks are set on
    // live lists: links serves lookups such as H5Lexists and H5Lget_info, datasets serves
    // H5Dopen2.
    Access()
    {
        H5Pset_elink_cb(links, refuseExternalLink, nullptr);
        H5Pset_elink_cb(datasets, refuseExternalLink, nullptr);
    }
    Id links{H5Pcreate(H5P_LINK_ACCESS), H5Pclose};
    Id datasets{H5Pcreate(H5P_DATASET_ACCESS), H5Pclose};
};

// Result of walkLinks: Missing for an absent or unreadable component, Inside when every component
// is a hard or soft link, Outside at the first link of any other type.
enum class Link { Missing, Inside, Outside };

// Walks `path` link by link, so a missing group is no error and a link that
// leaves the file is found before anything follows it; soft links inside
// the file are followed. What an outside link names goes to `target`.
Link walkLinks(hid_t file, const char *path, hid_t lapl, QString *target)
{
    // Example for /exchange/data: the search starts at at + 1, which skips the leading slash. It
    // finds the slash at 9 and tests /exchange. The next search returns -1, so the whole path is
    // tested and the loop ends.
    const QByteArray p(path);
    qsizetype at = 0;
    while (true) {
        at = p.indexOf('/', at + 1);
        const QByteArray part = at > 0 ? p.left(at) : p;
        // Each prefix is tested in turn because testing a deeper path under a missing group is an
        // error, not a plain "no".
        if (H5Lexists(file, part.constData(), lapl) <= 0)
            return Link::Missing;
        H5L_info_t li;
        if (H5Lget_info(file, part.constData(), &li, lapl) < 0)
            return Link::Missing;
        // Any link type other than hard or soft is reported as Outside with its numeric type. For
        // an external link the text is refined below to name the object and the file it points to.
        if (li.type != H5L_TYPE_HARD && li.type != H5L_TYPE_SOFT) {
            *target =
                QStringLiteral("%1, a link of type %2").arg(QLatin1String(part)).arg(int(li.type));
            // The link value is fetched only when its claimed size is nonzero and under 64 KiB,
            // which bounds the buffer allocated from a size the file states.
            if (li.type == H5L_TYPE_EXTERNAL && li.u.val_size > 0 && li.u.val_size < 65536) {
                QByteArray val(qsizetype(li.u.val_size), '\0');
                const char *fileName = nullptr, *object = nullptr;
                unsigned flags = 0;
                // Fetching and unpacking must both succeed and yield both names; otherwise target
                // keeps the generic link-type text set above.
                if (H5Lget_val(file, part.constData(), val.data(), size_t(val.size()), lapl) >= 0
                    && H5Lunpack_elink_val(val.data(), size_t(val.size()), &flags, &fileName,
                                           &object)
                           >= 0
                    && fileName && object)
                    *target = QStringLiteral("%1, an external link to %2 in %3")
                                  .arg(QLatin1String(part), QString::fromLocal8Bit(object),
                                       QString::fromLocal8Bit(fileName));
            }
            return Link::Outside;
        }
        // The last component has passed, so every link on the path stayed inside the file.
        if (at < 0)
            return Link::Inside;
    }
}

// True only when every component exists and stays inside the file. An outside link counts as
// absent here; probeFile checks its four paths for outside links before relying on this.
bool pathExists(hid_t file, const char *path, hid_t lapl)
{
    QString target;
    return walkLinks(file, path, lapl, &target) == Link::Inside;
}

// Whether a type is one of the standard integers or IEEE floats, in either
// byte order. A corrupt file can describe an integer of 200 bits in two
// bytes, which libhdf5's conversion writes past its own buffers; only the
// standard layouts are read.
bool isStandardNumber(hid_t type)
{
    // H5Tequal compares the whole type description, so a type matches only when it is laid out
    // exactly like one of these predefined integers or floats.
    const hid_t known[] = {
        H5T_STD_U8LE,  H5T_STD_U8BE,   H5T_STD_I8LE,   H5T_STD_I8BE,   H5T_STD_U16LE,
        H5T_STD_U16BE, H5T_STD_I16LE,  H5T_STD_I16BE,  H5T_STD_U32LE,  H5T_STD_U32BE,
        H5T_STD_I32LE, H5T_STD_I32BE,  H5T_STD_U64LE,  H5T_STD_U64BE,  H5T_STD_I64LE,
        H5T_STD_I64BE, H5T_IEEE_F32LE, H5T_IEEE_F32BE, H5T_IEEE_F64LE, H5T_IEEE_F64BE,
    };
    for (const hid_t k : known)
        if (H5Tequal(type, k) > 0)
            return true;
    return false;
}

// Maps a dataset's type to the pixel kind it is read as, and writes a readable name of the type to
// name for messages; None means the type is not read.
PixelKind kindOfType(hid_t type, QString *name)
{
    const H5T_class_t cls = H5Tget_class(type);
    const size_t size = H5Tget_size(type);
    // The layout check comes first, so the size-based choices below apply only to types equal to a
    // standard one.
    if ((cls == H5T_INTEGER || cls == H5T_FLOAT) && !isStandardNumber(type)) {
        *name = QStringLiteral("numbers of a nonstandard layout (%1 bytes, %2 bits)")
                    .arg(size)
                    .arg(H5Tget_precision(type));
        return PixelKind::None;
    }
    if (cls == H5T_INTEGER) {
        // Example: a standard big-endian signed 16-bit type gives I16, named "16-bit signed
        // integers"; the read converts it to the little-endian memory type from memoryType.
        const bool isSigned = H5Tget_sign(type) == H5T_SGN_2;
        *name = QStringLiteral("%1-bit %2 integers")
                    .arg(size * 8)
                    .arg(isSigned ? "signed" : "unsigned");
        if (size == 1)
            return isSigned ? PixelKind::I8 : PixelKind::U8;
        if (size == 2)
            return isSigned ? PixelKind::I16 : PixelKind::U16;
        if (size == 4)
            return isSigned ? PixelKind::I32 : PixelKind::U32;
        // 64-bit integers pass isStandardNumber but have no pixel kind, so they are named and
        // refused.
        return PixelKind::None;
    }
    if (cls == H5T_FLOAT) {
        *name = QStringLiteral("%1-bit floats").arg(size * 8);
        if (size == 4)
            return PixelKind::F32;
        if (size == 8)
            return PixelKind::F64;
        return PixelKind::None;
    }
    *name = QStringLiteral("values of HDF5 type class %1").arg(int(cls));
    return PixelKind::None;
}

// Little-endian memory type of a pixel kind.
hid_t memoryType(PixelKind kind)
{
    // Reads convert from the file type to these types, so pixels arrive little-endian whatever the
    // file's byte order. None yields the invalid id -1.
    switch (kind) {
    case PixelKind::U8:
        return H5T_STD_U8LE;
    case PixelKind::I8:
        return H5T_STD_I8LE;
    case PixelKind::U16:
        return H5T_STD_U16LE;
    case PixelKind::I16:
        return H5T_STD_I16LE;
    case PixelKind::U32:
        return H5T_STD_U32LE;
    case PixelKind::I32:
        return H5T_STD_I32LE;
    case PixelKind::F32:
        return H5T_IEEE_F32LE;
    case PixelKind::F64:
        return H5T_IEEE_F64LE;
    case PixelKind::None:
        break;
    }
    return -1;
}

// Rank and extents of a dataspace. Rank 0 with all extents zero stands for a space that could not
// be read.
struct Shape
{
    int rank = 0;
    hsize_t dims[H5S_MAX_RANK] = {};
};

Shape shapeOf(hid_t dataset)
{
    Shape s;
    const Id space(H5Dget_space(dataset), H5Sclose);
    if (!space.valid())
        return s;
    const int rank = H5Sget_simple_extent_ndims(space);
    // A rank above H5S_MAX_RANK would overrun dims, and a negative one means failure, so both read
    // as rank 0.
    if (rank < 0 || rank > H5S_MAX_RANK)
        return s;
    s.rank = rank;
    H5Sget_simple_extent_dims(space, s.dims, nullptr);
    return s;
}

// Example: rank 3 with extents 180, 2048, 2048 gives "180 x 2048 x 2048"; a rank above 3 is given
// only as a count of dimensions.
QString shapeText(const Shape &s)
{
    QStringList parts;
    for (int i = 0; i < std::min(s.rank, 3); ++i)
        parts << QString::number(s.dims[i]);
    return s.rank > 3 ? QStringLiteral("%1 dimensions").arg(s.rank)
                      : parts.join(QStringLiteral(" x "));
}

// Appended to every refusal of values kept outside the file: outside links, external storage and
// virtual layouts.
const QLatin1String kNotOutside("; data outside the file is not read");

// Why a dataset's values are not in this file: external raw storage (the
// named file may be a FIFO, or any file of the machine) or a virtual layout
// (made of other datasets, missing ones reading as the fill value).
QString outsideStorage(hid_t ds, const char *name)
{
    // The creation property list says where the values live. A dataset whose list cannot be had is
    // refused too, since its storage is unknown.
    const Id dcpl(H5Dget_create_plist(ds), H5Pclose);
    if (!dcpl.valid())
        return QStringLiteral("%1 has no readable storage description").arg(QLatin1String(name));
    if (H5Pget_external_count(dcpl) > 0) {
        // Only the first external file is named. The buffer is zero-filled and one byte is held
        // back from the size passed in, so the name stays terminated.
        char file[1024] = {};
        off_t offset = 0;
        hsize_t size = 0;
        H5Pget_external(dcpl, 0, sizeof file - 1, file, &offset, &size);
        return QStringLiteral("%1 keeps its values in another file (external storage: %2)%3")
            .arg(QLatin1String(name), QString::fromLocal8Bit(file), kNotOutside);
    }
    if (H5Pget_layout(dcpl) == H5D_VIRTUAL)
        return QStringLiteral("%1 is a virtual dataset (its values come from other datasets, "
                              "possibly in other files)%2")
            .arg(QLatin1String(name), kNotOutside);
    // Empty means the values are stored in the file itself.
    return QString();
}

// A chunk is inflated whole for any part of it. One read of `part`
// (extent per dimension) may inflate at most this many times the bytes it
// asks, or this floor, whichever is larger: frames chunked a few at a time
// pass, a bomb of one huge chunk does not.
constexpr double kMaxChunkRatio = 16;
// The 64 MiB floor lets small frames pass even when their chunks span many frames and the ratio
// alone would refuse them.
constexpr double kMinChunkAllowance = 64.0 * (1 << 20);

// Returns a refusal when reading part, given as one extent per dimension, would inflate too many
// bytes. Contiguous and compact layouts are never refused here.
QString chunkProblem(hid_t ds, const char *name, const Shape &s, const hsize_t *part)
{
    const Id dcpl(H5Dget_create_plist(ds), H5Pclose);
    if (!dcpl.valid() || H5Pget_layout(dcpl) != H5D_CHUNKED)
        return QString();
    hsize_t chunk[H5S_MAX_RANK] = {};
    const int rank = H5Pget_chunk(dcpl, H5S_MAX_RANK, chunk);
    const Id type(H5Dget_type(ds), H5Tclose);
    const double element = type.valid() ? double(H5Tget_size(type)) : 0;
    if (rank != s.rank || element <= 0)
        return QStringLiteral("%1 has chunks that do not fit its shape").arg(QLatin1String(name));
    // Both sizes start at the element size and are multiplied per dimension: inflated by the whole
    // chunks the read touches, asked by the extent it reads. A zero extent counts as one.
    double inflated = element, asked = element;
    QStringList chunkText;
    for (int i = 0; i < rank; ++i) {
        if (chunk[i] == 0)
            return QStringLiteral("%1 has chunks of no extent").arg(QLatin1String(name));
        // Example: reading 1 x 2048 x 2048 two-byte values with chunks of 10 x 2048 x 2048 gives n
        // = 1 in each dimension. Inflated is 2*10*2048*2048 bytes = 80 MiB against 8 MiB asked,
        // under the 128 MiB allowed, so it passes. Chunks 100 frames deep inflate to 800 MiB and
        // are refused.
        const double n = std::ceil(double(std::max<hsize_t>(part[i], 1)) / double(chunk[i]));
        inflated *= n * double(chunk[i]);
        asked *= double(std::max<hsize_t>(part[i], 1));
        chunkText << QString::number(chunk[i]);
    }
    if (inflated <= std::max(kMaxChunkRatio * asked, kMinChunkAllowance))
        return QString();
    // inflated is capped at 9e18 before conversion, which keeps the qint64 cast in range. An asked
    // size under 1 MiB is shown in KiB.
    return QStringLiteral("%1 is stored in chunks of %2 that inflate to %3 for %4 read (at "
                          "most %5 times that or 64 MiB); chunks that large are not read")
        .arg(QLatin1String(name), chunkText.join(QStringLiteral(" x ")),
             mibText(qint64(std::min(inflated, 9e18))),
             asked >= (1 << 20) ? mibText(qint64(asked))
                                : QStringLiteral("%1 KiB").arg(std::ceil(asked / 1024)))
        .arg(kMaxChunkRatio);
}

// The extent of one frame's read: one frame of a 3-D stack, a whole 2-D one.
std::vector<hsize_t> framePart(const Shape &s)
{
    // A 2-D dataset is read whole, as readFrame does for any index.
    std::vector<hsize_t> part(s.dims, s.dims + s.rank);
    if (s.rank == 3)
        part[0] = 1;
    return part;
}

// Frames of a flat or dark dataset of rows x columns frames; 0 with a note
// when it does not fit the projections. A dataset whose values are outside
// the file, or whose chunks are too large, refuses the file (`refusal`).
int referenceFrames(hid_t file, const char *path, const DataExchangeInfo &info,
                    const Access &access, QString *note, QString *refusal)
{
    // A missing flat or dark is not a problem: it gives 0 frames and no note.
    if (!pathExists(file, path, access.links))
        return 0;
    const Id ds(H5Dopen2(file, path, access.datasets), H5Dclose);
    if (!ds.valid()) {
        *note += QStringLiteral("%1 is no dataset; ").arg(QLatin1String(path));
        return 0;
    }
    *refusal = outsideStorage(ds, path);
    if (!refusal->isEmpty())
        return 0;
    const Shape s = shapeOf(ds);
    const Id type(H5Dget_type(ds), H5Tclose);
    QString typeName;
    const PixelKind kind = type.valid() ? kindOfType(type, &typeName) : PixelKind::None;
    // A reference may be a stack or a single frame but must have the projections' rows and
    // columns. Its type may differ from theirs, since the average is read as double.
    const bool three =
        s.rank == 3 && s.dims[1] == hsize_t(info.height) && s.dims[2] == hsize_t(info.width);
    const bool two =
        s.rank == 2 && s.dims[0] == hsize_t(info.height) && s.dims[1] == hsize_t(info.width);
    if (kind == PixelKind::None || !(three || two)) {
        *note += QStringLiteral("%1 (%2, %3) does not match the projections (%4 x %5); ")
                     .arg(QLatin1String(path), shapeText(s), typeName)
                     .arg(info.height)
                     .arg(info.width);
        return 0;
    }
    // The frame count is bounded before chunkProblem or the averaging relies on it.
    if (three && (s.dims[0] < 1 || s.dims[0] > hsize_t(kMaxDataExchangeReferenceFrames))) {
        *note += QStringLiteral("%1 claims %2 frames (1 to %3 accepted); ")
                     .arg(QLatin1String(path))
                     .arg(s.dims[0])
                     .arg(kMaxDataExchangeReferenceFrames);
        return 0;
    }
    *refusal = chunkProblem(ds, path, s, framePart(s).data());
    if (!refusal->isEmpty())
        return 0;
    // A 2-D reference counts as one frame.
    return three ? int(s.dims[0]) : 1;
}

// Frames of a reference stack its average reads: as many as
// kMaxDataExchangeReferenceReadBytes of the file's samples hold, at least
// one, at most kMaxDataExchangeAveragedFrames.
int framesAveraged(int frames, const DataExchangeInfo &info, hid_t file, const char *path,
                   hid_t dapl)
{
    // Zero or one frame needs no budget and is returned as it is.
    if (frames <= 1)
        return frames;
    const Id ds(H5Dopen2(file, path, dapl), H5Dclose);
    const Id type(ds.valid() ? H5Dget_type(ds) : -1, H5Tclose);
    // The dataset is reopened only to learn its element size; 8 bytes are assumed when that fails.
    const qint64 element = type.valid() ? qint64(std::max<size_t>(H5Tget_size(type), 1)) : 8;
    const qint64 frameBytes = qint64(info.width) * info.height * element;
    // Example: 2048 x 2048 frames of 2 bytes are 8 MiB each. With a budget of, say, 256 MiB the
    // quotient is 32, then clamped to at least 1 and at most the smaller of frames and
    // kMaxDataExchangeAveragedFrames.
    return int(std::clamp<qint64>(kMaxDataExchangeReferenceReadBytes / frameBytes, 1,
                                  std::min<qint64>(frames, kMaxDataExchangeAveragedFrames)));
}

// Fills info.thetaDeg only when the file holds one standard number per projection, all readable
// and finite. Otherwise it leaves the angles empty with a note, and it sets refusal only for
// values stored outside the file or for oversized chunks.
void readTheta(hid_t file, const Access &access, DataExchangeInfo &info, QString *refusal)
{
    if (!pathExists(file, kTheta, access.links)) {
        info.thetaNote = QStringLiteral("no /exchange/theta; the angles are spread evenly");
        return;
    }
    // A failed open is not refused: ds stays invalid, the shape reads as rank 0, and the count
    // check below writes the note.
    const Id ds(H5Dopen2(file, kTheta, access.datasets), H5Dclose);
    if (ds.valid()) {
        *refusal = outsideStorage(ds, kTheta);
        if (!refusal->isEmpty())
            return;
    }
    const Shape s = ds.valid() ? shapeOf(ds) : Shape{};
    // Counted no further than the projections, so no product overflows.
    hsize_t count = s.rank >= 1 ? 1 : 0;
    for (int i = 0; i < s.rank && count <= hsize_t(info.projections); ++i)
        count *= s.dims[i];
    const Id type(ds.valid() ? H5Dget_type(ds) : -1, H5Tclose);
    const bool numeric = type.valid() && isStandardNumber(type);
    if (!numeric || count != hsize_t(info.projections)) {
        info.thetaNote = QStringLiteral("/exchange/theta holds %1 numbers for %2 projections; it "
                                        "is not used, the angles are spread evenly")
                             .arg(!numeric ? QStringLiteral("no")
                                  : count > hsize_t(info.projections)
                                      ? QStringLiteral("more than %1").arg(info.projections)
                                      : QString::number(count))
                             .arg(info.projections);
        return;
    }
    *refusal = chunkProblem(ds, kTheta, s, s.dims);
    if (!refusal->isEmpty())
        return;
    std::vector<double> theta(size_t(count), 0.0);
    // The library converts any standard number type to double as it reads, so integer angles are
    // accepted too.
    if (H5Dread(ds, H5T_NATIVE_DOUBLE, H5S_ALL, H5S_ALL, H5P_DEFAULT, theta.data()) < 0) {
        info.thetaNote =
            QStringLiteral("/exchange/theta cannot be read; the angles are spread evenly");
        return;
    }
    for (double v : theta) {
        // One value that is not finite, or that lies beyond a million degrees, drops all the
        // angles, not just that one.
        if (!std::isfinite(v) || std::abs(v) > 1e6) {
            info.thetaNote = QStringLiteral("/exchange/theta holds a value that is no angle (%1); "
                                            "the angles are spread evenly")
                                 .arg(v);
            return;
        }
    }
    // The angles stay in degrees and in file order, and are stored only after every check has
    // passed.
    info.thetaDeg = std::move(theta);
}

// Selects frame `index` of a 3-D dataset (any frame of a 2-D one is the
// whole) and reads it as `memType` into `out`.
bool readFrame(hid_t ds, int index, hid_t memType, void *out, int height, int width)
{
    // The memory space is always height x width, so out must hold one frame of that many elements
    // of memType.
    const Id space(H5Dget_space(ds), H5Sclose);
    if (!space.valid())
        return false;
    const int rank = H5Sget_simple_extent_ndims(space);
    const hsize_t memDims[2] = {hsize_t(height), hsize_t(width)};
    const Id mem(H5Screate_simple(2, memDims, nullptr), H5Sclose);
    // Example: index 5 of a stack selects start 5,0,0 with count 1 x height x width. That
    // selection has as many elements as the height x width memory space.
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

// Sets why when it is given and returns false, so each error path is a single return.
bool fail(QString *why, const QString &text)
{
    if (why)
        *why = text;
    return false;
}

// What tells one version of a file from another: a probe is kept for it.
struct Stamp
{
    // The path is part of the identity, so the same file reached through two path strings is
    // cached twice.
    QString path;
    qint64 size = -1;
    qint64 modifiedNs = 0;
    qint64 changedNs = 0;
    quint64 inode = 0;
    quint64 device = 0;
    // Stamps are equal only when path, size, both times, inode and device all match, so a file
    // replaced under the same name or rewritten in place compares unequal as far as stat can tell.
    bool operator==(const Stamp &o) const
    {
        return path == o.path && size == o.size && modifiedNs == o.modifiedNs
               && changedNs == o.changedNs && inode == o.inode && device == o.device;
    }
};

// A failed stat leaves size at -1, which callers read as "no stamp": such a file is neither looked
// up in nor added to a cache.
Stamp stampOf(const QString &path)
{
    Stamp s;
    struct stat st = {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return s;
    s.path = path;
    s.size = qint64(st.st_size);
    // Nanosecond times tell apart changes within the same second; st_mtim and st_ctim are the
    // POSIX nanosecond fields.
    s.modifiedNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    s.changedNs = qint64(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    s.inode = quint64(st.st_ino);
    s.device = quint64(st.st_dev);
    return s;
}

// Probes of the files listed last: listing frame by frame asks for the
// layout of every frame, and the angles alone are one number a projection.
constexpr size_t kProbesKept = 4;
// Oldest first: probeDataExchange drops the front entry once kProbesKept are held.
std::vector<std::pair<Stamp, DataExchangeInfo>> g_probes; // guarded by h5Lock

// The file whose projections are being read, kept open while it is listed
// frame by frame: an open costs more than reading a small frame.
struct OpenFile
{
    Stamp stamp;
    hid_t file = -1;
    hid_t data = -1;
    // Closes the dataset before its file and resets the stamp, so a closed entry can never match
    // in openProjections.
    void close()
    {
        if (data >= 0)
            H5Dclose(data);
        if (file >= 0)
            H5Fclose(file);
        data = file = -1;
        stamp = Stamp();
    }
};
// Opened only by openProjections; closed there on a changed stamp or a failed open, and by
// releaseDataExchangeFile.
OpenFile g_open; // guarded by h5Lock

// /exchange/data of the file as it is now, opened or kept open; -1 when it
// cannot be opened.
hid_t openProjections(const QString &path)
{
    // The kept dataset is reused only when stat succeeds and the stamp is unchanged. Otherwise the
    // kept file is closed first, so at most one projections file is open at a time.
    const Stamp stamp = stampOf(path);
    if (g_open.data >= 0 && stamp.size >= 0 && g_open.stamp == stamp)
        return g_open.data;
    g_open.close();
    const Access access;
    g_open.file = H5Fopen(QFile::encodeName(path).constData(), H5F_ACC_RDONLY, H5P_DEFAULT);
    // The dataset is opened with access that refuses external links, as in probeFile.
    g_open.data = g_open.file >= 0 ? H5Dopen2(g_open.file, kData, access.datasets) : -1;
    if (g_open.data < 0) {
        g_open.close();
        return -1;
    }
    // The stamp is stored only after both opens succeed, so a failed open leaves nothing to match.
    g_open.stamp = stamp;
    return g_open.data;
}

// The probe program and its time, and the files it came through.
struct ChildProbe
{
    // chosen means the program has been looked up or set; from then on an empty program means no
    // child probe. survived holds the stamps of files a probe finished with exit code 0.
    bool chosen = false;
    QString program;
    int timeoutMs = 10000;
    std::vector<Stamp> survived;
};
ChildProbe g_child; // guarded by h5Lock

// At most this many survivor stamps are kept; the oldest is dropped first.
constexpr size_t kSurvivorsKept = 4096;

// Looked up once, beside the running application, and only when a QCoreApplication exists. A file
// there that is not executable leaves the program empty.
QString probeProgram()
{
    if (!g_child.chosen) {
        g_child.chosen = true;
        if (QCoreApplication::instance()) {
            const QString beside = QDir(QCoreApplication::applicationDirPath())
                                       .filePath(QStringLiteral("qorm2-h5probe"));
            if (QFileInfo(beside).isExecutable())
                g_child.program = beside;
        }
    }
    return g_child.program;
}

// Empty when the file may be opened here; else why not.
QString childProbeRefusal(const QString &path, const Stamp &stamp)
{
    // With no probe program, files are opened in this process without a child probe.
    const QString program = probeProgram();
    if (program.isEmpty())
        return QString();
    // A file version a probe has already survived is not probed again.
    for (const Stamp &s : g_child.survived)
        if (s == stamp)
            return QString();
    QProcess child;
    // The child's output is discarded; only how it ends matters.
    child.setStandardOutputFile(QProcess::nullDevice());
    child.setStandardErrorFile(QProcess::nullDevice());
    child.start(program, {path});
    // A program that does not start is dropped until setHdf5ProbeProgram sets another, and files
    // are then opened without a child probe.
    if (!child.waitForStarted(g_child.timeoutMs)) {
        qDebug().noquote() << "The HDF5 probe program does not start; files are opened unprobed:"
                           << program;
        g_child.program.clear();
        return QString();
    }
    // A child that runs past the timeout is killed and the file refused. Refusals are not added to
    // survived; probeDataExchange caches them with the stamp instead.
    if (!child.waitForFinished(g_child.timeoutMs)) {
        child.kill();
        child.waitForFinished(1000);
        return QStringLiteral("HDF5 file refused: reading its layout and first projection did "
                              "not end within %1 s : %2")
            .arg(g_child.timeoutMs / 1000.0)
            .arg(path);
    }
    // A crash or any nonzero exit code refuses the file.
    if (child.exitStatus() == QProcess::CrashExit || child.exitCode() != 0)
        return QStringLiteral("HDF5 file refused: the HDF5 library fails on it (the probe "
                              "reading its layout and first projection ended %1) : %2")
            .arg(child.exitStatus() == QProcess::CrashExit
                     ? QStringLiteral("by a crash")
                     : QStringLiteral("with code %1").arg(child.exitCode()))
            .arg(path);
    // When the list is full, the oldest survivor is dropped before the new one is added.
    if (g_child.survived.size() >= kSurvivorsKept)
        g_child.survived.erase(g_child.survived.begin());
    g_child.survived.push_back(stamp);
    return QString();
}

// Opens the file in this process and checks in order: outside links on the four paths, then
// /exchange/data as a 3-D dataset of a known kind stored in the file. Next come its frame size and
// projection count, its chunks, then the flats, darks and angles. Any failure returns with problem
// set; ok turns true only at the end.
DataExchangeInfo probeFile(const QString &path)
{
    DataExchangeInfo info;
    const Access access;
    const Id file(H5Fopen(QFile::encodeName(path).constData(), H5F_ACC_RDONLY, H5P_DEFAULT),
                  H5Fclose);
    if (!file.valid()) {
        info.problem = QStringLiteral("Can not open HDF5 file : %1").arg(path);
        return info;
    }
    // refuse says the file is not Data Exchange and lists what was expected; refuseHere says a
    // file was refused for its storage or layout.
    const auto refuse = [&](const QString &found) {
        info.problem = QStringLiteral("Not a Data Exchange HDF5 file (%1; %2) : %3")
                           .arg(kExpected, found, path);
        return info;
    };
    const auto refuseHere = [&](const QString &found) {
        info.problem = QStringLiteral("HDF5 file refused: %1 : %2").arg(found, path);
        return info;
    };
    // All four paths are checked before any of them is opened, so no later open follows a link out
    // of the file.
    for (const char *name : {kData, kWhite, kDark, kTheta}) {
        QString target;
        if (walkLinks(file, name, access.links, &target) == Link::Outside)
            return refuseHere(target + kNotOutside);
    }
    if (!pathExists(file, kData, access.links))
        return refuse(QStringLiteral("there is no /exchange/data"));
    // The object's type is asked by name first, which tells a group at /exchange/data apart from a
    // dataset that cannot be opened.
    H5O_info_t oinfo;
    if (H5Oget_info_by_name(file, kData, &oinfo, access.links) < 0
        || oinfo.type != H5O_TYPE_DATASET)
        return refuse(QStringLiteral("/exchange/data is no dataset"));
    const Id ds(H5Dopen2(file, kData, access.datasets), H5Dclose);
    if (!ds.valid())
        return refuse(QStringLiteral("/exchange/data cannot be opened"));
    const QString away = outsideStorage(ds, kData);
    if (!away.isEmpty())
        return refuseHere(away);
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
        // Reached when a side or the frame's bytes are out of range; the message gives the file's
        // own extents, columns first.
        info.problem = QStringLiteral("HDF5 projections of %1 x %2 pixels are out of range (at "
                                      "most %3 a side, %4 pixels) : %5")
                           .arg(s.dims[2])
                           .arg(s.dims[1])
                           .arg(kMaxImageSide)
                           .arg(kMaxImagePixels)
                           .arg(path);
        return info;
    }
    // The projection count is bounded before it is stored as an int below.
    if (s.dims[0] < 1 || s.dims[0] > hsize_t(kMaxDataExchangeProjections)) {
        info.problem = QStringLiteral("HDF5 file claims %1 projections (1 to %2 accepted) : %3")
                           .arg(s.dims[0])
                           .arg(kMaxDataExchangeProjections)
                           .arg(path);
        return info;
    }
    // Chunks are judged against one frame's read, the unit readDataExchangeProjection reads.
    const QString chunks = chunkProblem(ds, kData, s, framePart(s).data());
    if (!chunks.isEmpty())
        return refuseHere(chunks);
    info.projections = int(s.dims[0]);
    info.height = int(s.dims[1]);
    info.width = int(s.dims[2]);
    QString refusal;
    // Notes on unusable references build up in referenceNote, each ending in "; ". A refusal from
    // the flats stops the darks and angles from being checked.
    info.whiteFrames = referenceFrames(file, kWhite, info, access, &info.referenceNote, &refusal);
    if (refusal.isEmpty())
        info.darkFrames = referenceFrames(file, kDark, info, access, &info.referenceNote, &refusal);
    if (refusal.isEmpty())
        readTheta(file, access, info, &refusal);
    if (!refusal.isEmpty()) {
        // Angles read before a refusal are dropped, so a refused info carries none.
        info.thetaDeg.clear();
        return refuseHere(refusal);
    }
    // The averaging counts come last, from frame counts that are 0 for any reference not used.
    info.whiteUsed = framesAveraged(info.whiteFrames, info, file, kWhite, access.datasets);
    info.darkUsed = framesAveraged(info.darkFrames, info, file, kDark, access.datasets);
    info.ok = true;
    return info;
}

} // namespace

// A path that exists but is not a file, such as a directory, is rejected without an open; a path
// that does not exist fails at the open.
bool isHdf5File(const QString &path)
{
    const QFileInfo fi(path);
    if (fi.exists() && !fi.isFile())
        return false;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    // Compares the first 8 bytes with the 8-byte signature that begins an HDF5 file.
    return f.read(8) == QByteArray("\x89HDF\r\n\x1a\n", 8);
}

// Answers from g_probes when this exact file version was probed before. Otherwise it runs the
// child probe and then probeFile, caching either result, refusals included.
DataExchangeInfo probeDataExchange(const QString &path)
{
    std::lock_guard<std::recursive_mutex> lock(h5Lock());
    // A path refusedAsNotRegular rejects is answered before any stat, child probe or open.
    if (refusedAsNotRegular(path)) {
        DataExchangeInfo info;
        info.problem = QStringLiteral("Not a regular file, not read : ") + path;
        return info;
    }
    const Stamp stamp = stampOf(path);
    // A file whose stat fails has size -1 and is never answered from the cache.
    for (const auto &[kept, info] : g_probes)
        if (stamp.size >= 0 && kept == stamp)
            return info;
    DataExchangeInfo info;
    // A refusal from the child probe becomes the problem, and the file is not opened in this
    // process.
    info.problem = childProbeRefusal(path, stamp);
    if (info.problem.isEmpty())
        info = probeFile(path);
    // A result for a file whose stat failed is not cached.
    if (stamp.size >= 0) {
        if (g_probes.size() >= kProbesKept)
            g_probes.erase(g_probes.begin());
        g_probes.emplace_back(stamp, info);
    }
    return info;
}

// Reads projection index into out as little-endian pixels of info.kind through the kept-open
// dataset. info is expected to come from probeDataExchange on the same path.
bool readDataExchangeProjection(const QString &path, const DataExchangeInfo &info, int index,
                                QByteArray &out, QString *why)
{
    std::lock_guard<std::recursive_mutex> lock(h5Lock());
    if (!info.ok || index < 0 || index >= info.projections)
        return fail(why, QStringLiteral("HDF5 projection %1 does not exist").arg(index));
    // The frame's byte count comes from the probed sizes, which probeFile kept within
    // kMaxDecodedImageBytes.
    const qint64 bytes = qint64(info.width) * info.height * bytesOfKind(info.kind);
    const hid_t ds = openProjections(path);
    if (ds < 0)
        return fail(why, QStringLiteral("Can not open /exchange/data"));
    const Shape s = shapeOf(ds);
    // The file may have changed since it was probed.
    if (s.rank != 3 || s.dims[0] != hsize_t(info.projections) || s.dims[1] != hsize_t(info.height)
        || s.dims[2] != hsize_t(info.width))
        return fail(why, QStringLiteral("/exchange/data changed its shape since it was listed"));
    try {
        // Exactly the frame: a resize would round a large one up to twice.
        out = QByteArray(qsizetype(bytes), Qt::Uninitialized);
    } catch (const std::bad_alloc &) {
        // On failure out is left empty, never partly filled.
        out = QByteArray();
        return fail(why, QStringLiteral("Not enough memory for HDF5 projection %1 (%2)")
                             .arg(index)
                             .arg(mibText(bytes)));
    }
    // readFrame writes straight into out's buffer, converting the file type to the kind's
    // little-endian type.
    if (!readFrame(ds, index, memoryType(info.kind), out.data(), info.height, info.width)) {
        out = QByteArray();
        return fail(why, QStringLiteral("HDF5 projection %1 cannot be read (damaged or "
                                        "unsupported compression)")
                             .arg(index));
    }
    return true;
}

// Sets the program childProbeRefusal runs (an empty one turns the child probe off) and its timeout
// of at least 1 ms. It clears the survivors and cached probes, which were judged under the
// previous settings.
void setHdf5ProbeProgram(const QString &program, int timeoutMs)
{
    std::lock_guard<std::recursive_mutex> lock(h5Lock());
    g_child.chosen = true;
    g_child.program = program;
    g_child.timeoutMs = std::max(timeoutMs, 1);
    g_child.survived.clear();
    g_probes.clear();
}

// Closes the kept projections file; the next readDataExchangeProjection opens it anew.
void releaseDataExchangeFile()
{
    std::lock_guard<std::recursive_mutex> lock(h5Lock());
    g_open.close();
}

// Averages the first whiteUsed or darkUsed frames of the flat or dark stack into out, one double
// per pixel; any other role has no frames and fails.
bool readDataExchangeReferenceAverage(const QString &path, const DataExchangeInfo &info,
                                      ImageRole role, std::vector<double> &out, QString *why)
{
    std::lock_guard<std::recursive_mutex> lock(h5Lock());
    const bool white = role == ImageRole::Flat;
    const char *name = white ? kWhite : kDark;
    const int frames = role == ImageRole::Flat   ? info.whiteUsed
                       : role == ImageRole::Dark ? info.darkUsed
                                                 : 0;
    if (!info.ok || frames <= 0)
        return fail(why, QStringLiteral("The file has no usable %1").arg(QLatin1String(name)));
    // The file is opened for this call only and closed on return, apart from the kept-open
    // projections file.
    const Access access;
    const Id file(H5Fopen(QFile::encodeName(path).constData(), H5F_ACC_RDONLY, H5P_DEFAULT),
                  H5Fclose);
    const Id ds(file.valid() ? H5Dopen2(file, name, access.datasets) : -1, H5Dclose);
    if (!ds.valid())
        return fail(why, QStringLiteral("Can not open %1").arg(QLatin1String(name)));
    const size_t pixels = size_t(info.width) * size_t(info.height);
    // 16 bytes a pixel, because out and the frame buffer are both doubles.
    if (qint64(pixels) * 16 > kMaxDecodedImageBytes)
        return fail(why,
                    QStringLiteral("%1 frames are too large to average").arg(QLatin1String(name)));
    std::vector<double> frame;
    try {
        out.assign(pixels, 0.0);
        frame.resize(pixels);
    } catch (const std::bad_alloc &) {
        out.clear();
        return fail(why,
                    QStringLiteral("Not enough memory to average %1").arg(QLatin1String(name)));
    }
    // Frames 0 to frames-1 are summed, then divided once. For a 2-D reference frames is 1, and
    // readFrame reads the whole dataset.
    for (int f = 0; f < frames; ++f) {
        if (!readFrame(ds, f, H5T_NATIVE_DOUBLE, frame.data(), info.height, info.width)) {
            out.clear();
            return fail(
                why,
                QStringLiteral("Frame %1 of %2 cannot be read").arg(f).arg(QLatin1String(name)));
        }
        for (size_t i = 0; i < pixels; ++i)
            out[i] += frame[i];
    }
    // Example: three frames holding 100, 102 and 104 at one pixel sum to 306 and average to 102.
    for (double &v : out)
        v /= frames;
    return true;
}

// Lays an even step through the first and last angles and finds the angle farthest from that line;
// fewer than 2 angles give the defaults of AngleSpread.
AngleSpread angleSpread(const std::vector<double> &deg)
{
    AngleSpread a;
    const size_t n = deg.size();
    if (n < 2)
        return a;
    // Example: 0, 1 up to 179 degrees over 180 angles give step 1 and range 180, the span covered
    // with one more step. Descending angles give a negative step and range.
    a.step = (deg.back() - deg.front()) / double(n - 1);
    a.range = a.step * double(n);
    for (size_t i = 0; i < n; ++i) {
        // Distance of angle i from the even line through the first angle. worst keeps the largest,
        // and on ties the first index.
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

// Builds the notes shown for a probed file, each ending in " : " and the path; a refused info
// gives none.
QStringList dataExchangeListingNotes(const DataExchangeInfo &info, const QString &path)
{
    QStringList notes;
    if (!info.ok)
        return notes;
    if (!info.referenceNote.isEmpty())
        notes << QStringLiteral("Not used: %1: %2").arg(info.referenceNote.chopped(2), path);
    // Told only when the budget or the frame cap cut an average short.
    if (info.whiteUsed < info.whiteFrames)
        notes << QStringLiteral(
                     "The flats (/exchange/data_white) are averaged over their first %1 of %2 "
                     "frames (at most %3 frames or %4 are read) : %5")
                     .arg(info.whiteUsed)
                     .arg(info.whiteFrames)
                     .arg(kMaxDataExchangeAveragedFrames)
                     .arg(mibText(kMaxDataExchangeReferenceReadBytes), path);
    if (info.darkUsed < info.darkFrames)
        notes << QStringLiteral(
                     "The darks (/exchange/data_dark) are averaged over their first %1 of %2 "
                     "frames (at most %3 frames or %4 are read) : %5")
                     .arg(info.darkUsed)
                     .arg(info.darkFrames)
                     .arg(kMaxDataExchangeAveragedFrames)
                     .arg(mibText(kMaxDataExchangeReferenceReadBytes), path);
    // A reference set aside with a note also has 0 frames, so it gets both that note and this one.
    if (info.whiteFrames == 0)
        notes << QStringLiteral(
                     "No flats (/exchange/data_white) in the file; the I0 image stays as "
                     "it was : %1")
                     .arg(path);
    if (info.darkFrames == 0)
        notes << QStringLiteral("No darks (/exchange/data_dark) in the file; the BG image stays as "
                                "it was : %1")
                     .arg(path);
    if (!info.thetaNote.isEmpty())
        notes << QStringLiteral("%1 : %2").arg(info.thetaNote, path);
    // Uneven angles are only noted, not refused; the file's angles stay in use.
    if (info.thetaDeg.size() >= 2) {
        const AngleSpread a = angleSpread(info.thetaDeg);
        if (!a.even)
            notes << QStringLiteral(
                         "Projection angles are not evenly spread: angle %1 (%2 degrees) "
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

// Writes a Data Exchange file of 16-bit frames from callbacks: layout.frame(k, y, row) fills row y
// of projection k, while white and dark fill the one flat and one dark frame. Angles are written
// as doubles when given. On failure it returns false with error set and leaves no partial file at
// path.
bool writeDataExchange(const QString &path, const DataExchangeWriteSpec &layout, QString *error)
{
    std::lock_guard<std::recursive_mutex> lock(h5Lock());
    if (layout.projections < 1 || !imageSizeAcceptable(layout.width, layout.height)
        || !layout.frame)
        return fail(error, QStringLiteral("Nothing to write to %1").arg(path));
    // Written beside the final name and renamed over it when complete.
    const QString tmp = path + QStringLiteral(".part");
    // ok carries every step's result. The inner scope closes all ids, and so the file, before the
    // rename.
    bool ok = true;
    {
        const Id file(
            H5Fcreate(QFile::encodeName(tmp).constData(), H5F_ACC_TRUNC, H5P_DEFAULT, H5P_DEFAULT),
            H5Fclose);
        if (!file.valid())
            return fail(error, QStringLiteral("Can not create %1").arg(tmp));
        const Id group(H5Gcreate2(file, "/exchange", H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT),
                       H5Gclose);
        // Creates one unsigned 16-bit stack of frames x height x width, chunked one frame each
        // with deflate level 4, and writes it frame by frame through one reused frame buffer.
        const auto writeStack = [&](const char *name, int frames,
                                    const std::function<void(int, int, quint16 *)> &row) {
            const hsize_t dims[3] = {hsize_t(frames), hsize_t(layout.height),
                                     hsize_t(layout.width)};
            const hsize_t chunk[3] = {1, hsize_t(layout.height), hsize_t(layout.width)};
            const Id space(H5Screate_simple(3, dims, nullptr), H5Sclose);
            const Id plist(H5Pcreate(H5P_DATASET_CREATE), H5Pclose);
            // With one frame a chunk, a frame read inflates exactly the bytes it asks for, so
            // chunkProblem passes the files written here.
            H5Pset_chunk(plist, 3, chunk);
            H5Pset_deflate(plist, 4);
            const Id ds(
                H5Dcreate2(group, name, H5T_STD_U16LE, space, H5P_DEFAULT, plist, H5P_DEFAULT),
                H5Dclose);
            if (!ds.valid())
                return false;
            std::vector<quint16> buf(size_t(layout.width) * size_t(layout.height));
            const hsize_t memDims[2] = {hsize_t(layout.height), hsize_t(layout.width)};
            const Id mem(H5Screate_simple(2, memDims, nullptr), H5Sclose);
            for (int k = 0; k < frames; ++k) {
                for (int y = 0; y < layout.height; ++y)
                    row(k, y, buf.data() + size_t(y) * size_t(layout.width));
                // The file space is fetched anew for each frame and its selection set to frame k;
                // the memory space covers the whole buffer.
                const Id fspace(H5Dget_space(ds), H5Sclose);
                const hsize_t start[3] = {hsize_t(k), 0, 0};
                const hsize_t count[3] = {1, hsize_t(layout.height), hsize_t(layout.width)};
                H5Sselect_hyperslab(fspace, H5S_SELECT_SET, start, nullptr, count, nullptr);
                if (H5Dwrite(ds, H5T_NATIVE_UINT16, mem, fspace, H5P_DEFAULT, buf.data()) < 0)
                    return false;
            }
            return true;
        };
        // The projections go first; flats and darks are written only when their callbacks are set,
        // each as a one-frame stack.
        ok = group.valid() && writeStack("data", layout.projections, layout.frame);
        if (ok && layout.white)
            ok = writeStack("data_white", 1, [&](int, int y, quint16 *o) { layout.white(y, o); });
        if (ok && layout.dark)
            ok = writeStack("data_dark", 1, [&](int, int y, quint16 *o) { layout.dark(y, o); });
        // Angles are stored in the order given, as little-endian doubles.
        if (ok && !layout.thetaDeg.empty()) {
            const hsize_t n = layout.thetaDeg.size();
            const Id space(H5Screate_simple(1, &n, nullptr), H5Sclose);
            const Id ds(H5Dcreate2(group, "theta", H5T_IEEE_F64LE, space, H5P_DEFAULT, H5P_DEFAULT,
                                   H5P_DEFAULT),
                        H5Dclose);
            ok = ds.valid()
                 && H5Dwrite(ds, H5T_NATIVE_DOUBLE, H5S_ALL, H5S_ALL, H5P_DEFAULT,
                             layout.thetaDeg.data())
                        >= 0;
        }
        // Flushing while the file is still open makes a write error count as a failure before the
        // rename.
        ok = ok && H5Fflush(file, H5F_SCOPE_GLOBAL) >= 0;
    }
    if (!ok) {
        QFile::remove(tmp);
        return fail(error, QStringLiteral("Can not write %1").arg(path));
    }
    // The old file is removed first because QFile::rename does not overwrite an existing file.
    QFile::remove(path);
    if (!QFile::rename(tmp, path)) {
        QFile::remove(tmp);
        return fail(error, QStringLiteral("Can not rename %1 to %2").arg(tmp, path));
    }
    return true;
}

// ---------------------------------------------------------------------------

ImgDataH5::~ImgDataH5() = default;

// Drops the decoded frame and the view onto it. openData calls this first, so a failed open leaves
// no stale pixels.
void ImgDataH5::init()
{
    m_decoded = QByteArray();
    m_view = PixelView();
}

// The sizes come from the probe alone, and no pixels are read; w and h stay 0 on failure.
bool ImgDataH5::readProps(const QString &path, int &w, int &h)
{
    w = h = 0;
    const DataExchangeInfo info = probeDataExchange(path);
    if (!info.ok) {
        qWarning().noquote() << info.problem;
        return false;
    }
    w = info.width;
    h = info.height;
    return true;
}

// frameIndex chooses what is read: 0 or more reads that projection in the file's pixel kind, and
// kWhiteFrame or kDarkFrame reads the averaged flat or dark as doubles. Any other value fails.
// angleDeg stays NaN unless the file's angles cover the projection.
bool ImgDataH5::openData()
{
    init();
    angleDeg = std::numeric_limits<double>::quiet_NaN();
    const DataExchangeInfo info = probeDataExchange(filePath);
    if (!info.ok) {
        qWarning().noquote() << info.problem;
        return false;
    }
    QString why;
    if (frameIndex >= 0) {
        if (!readDataExchangeProjection(filePath, info, frameIndex, m_decoded, &why)) {
            qWarning().noquote() << why << filePath;
            return false;
        }
        m_view.kind = info.kind;
        // Angles exist only when the probe accepted /exchange/theta; with none, angleDeg stays
        // NaN.
        if (size_t(frameIndex) < info.thetaDeg.size())
            angleDeg = info.thetaDeg[size_t(frameIndex)];
    } else if (frameIndex == kWhiteFrame || frameIndex == kDarkFrame) {
        std::vector<double> avg;
        if (!readDataExchangeReferenceAverage(
                filePath, info, frameIndex == kWhiteFrame ? ImageRole::Flat : ImageRole::Dark, avg,
                &why)) {
            qWarning().noquote() << why << filePath;
            return false;
        }
        // The average is copied into m_decoded so the view points into memory this object owns.
        m_decoded = QByteArray(reinterpret_cast<const char *>(avg.data()),
                               qsizetype(avg.size() * sizeof(double)));
        // Projections arrive little-endian from memoryType, and the averaged doubles are given the
        // same byte order: on a big-endian host each 8-byte value is reversed.
        if constexpr (Q_BYTE_ORDER == Q_BIG_ENDIAN) {
            char *p = m_decoded.data();
            for (qsizetype i = 0; i + 8 <= m_decoded.size(); i += 8)
                std::reverse(p + i, p + i + 8);
        }
        m_view.kind = PixelKind::F64;
    } else {
        qWarning().noquote() << QStringLiteral("HDF5 frame %1 does not exist").arg(frameIndex)
                             << filePath;
        return false;
    }
    // available counts the whole pixels of the view's kind held in m_decoded.
    m_view.data = reinterpret_cast<const uchar *>(m_decoded.constData());
    m_view.available = m_decoded.size() / bytesOfKind(m_view.kind);
    return true;
}

// Describes a file for a frame listing: one named frame per projection, the claimed sizes and
// bytes per frame, the notes, and whether flats and darks exist.
FrameListing listHdf5Frames(const QString &path)
{
    FrameListing l;
    l.framesNamed = true;
    const DataExchangeInfo info = probeDataExchange(path);
    if (!info.ok) {
        qWarning().noquote() << info.problem;
        l.problem = info.problem;
        return l;
    }
    l.frames = info.projections;
    l.claimFrames = info.projections;
    l.claimWidth = info.width;
    l.claimHeight = info.height;
    l.claimFrameBytes = qint64(info.width) * info.height * bytesOfKind(info.kind);
    l.claimRefusal = QStringLiteral("HDF5 file refused: its ");
    l.notes = dataExchangeListingNotes(info, path);
    l.hasFlats = info.whiteFrames > 0;
    l.hasDarks = info.darkFrames > 0;
    // The sinogram's half turn and the CoR guess follow the file's angles.
    if (info.thetaDeg.size() >= 2)
        l.angleRangeDeg = std::abs(angleSpread(info.thetaDeg).range);
    return l;
}
