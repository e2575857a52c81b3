// Multi-page TIFF stacks and HDF5 Data Exchange files as projections; the
// float TIFF slice written beside the CT data file.
#include "itexfixture.h"
#include "tiffixture.h"

#include "imagedata/ctphantom.h"
#include "imagedata/dxchange.h"
#include "imagedata/imgdata.h"
#include "imagedata/imgdatas.h"
#include "imagedata/memorybudget.h"
#include "recon/calcconds.h"
#include "recon/datasaver.h"
#include "recon/hsgm.h"
#include "recon/reconstruct.h"
#include "recon/savingrecords.h"
#include "recon/slicekernel.h"
#include "tests/numeric.h"
#include "tests/truthslice.h"
#include "tools/ctdatagen.h"
#include "view3d/slicedata.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <hdf5.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

namespace {

// Converts the degrees the fixtures write into the radians that the phantom projector and
// rowAngles use, as in theta / 180 * kPi.
constexpr double kPi = 3.141592653589793;

// An HDF5 file written with the library's C API alone.
struct DataExchangeFixture
{
    // Frames in /exchange/data; the white and dark stacks use whiteFrames and darkFrames instead,
    // and every stack shares height and width.
    int projections = 3;
    int height = 6;
    int width = 5;
    // File type of all three stacks. Values are computed as doubles and HDF5 converts them on
    // write, so each value function must stay within this type's range.
    hid_t type = H5T_STD_U16LE;
    bool chunked = true; // one frame a chunk, deflated
    // A count of 0 leaves that stack out of the file; with 2, the frames of the default functions
    // average to simple sums, as traced below.
    int whiteFrames = 2;
    int darkFrames = 2;
    std::vector<double> theta; // written when not empty
    // Value of projection k at (x, y); white and dark frames f likewise.
    std::function<double(int k, int x, int y)> data = [](int k, int x, int y) {
        // Projection 1 at (x, y) = (2, 3) is 100 + 10 + 9 + 2 = 121, so one value shows frame, row
        // and column together.
        return 100 + 10 * k + 3 * y + x;
    };
    // Frame 0 adds 1 and frame 1 subtracts 2, so the mean of the two default flats is 1000 + x +
    // 2y - 0.5, which is 1004.5 at (1, 2).
    std::function<double(int f, int x, int y)> white = [](int f, int x, int y) {
        return 1000 + x + 2 * y + (f % 2 ? -1 : 1) * (f + 1);
    };
    // Frame 0 adds 3 and frame 1 subtracts 3, so two darks average to 50 + x whatever the row,
    // which is 51 at x = 1.
    std::function<double(int f, int x, int)> dark = [](int f, int x, int) {
        return 50 + x + (f % 2 ? -3 : 3);
    };
};

// Creates a frames x height x width dataset of the given file type under group and fills it from
// doubles in one write. It returns false if the dataset or the write fails, and closes the
// dataset, property list and dataspace before returning.
bool writeStack(hid_t group, const char *name, hid_t type, int frames, int height, int width,
                bool chunked, const std::function<double(int, int, int)> &value)
{
    const hsize_t dims[3] = {hsize_t(frames), hsize_t(height), hsize_t(width)};
    const hid_t space = H5Screate_simple(3, dims, nullptr);
    const hid_t plist = H5Pcreate(H5P_DATASET_CREATE);
    if (chunked) {
        // One chunk per frame, so reading a single projection inflates just one chunk.
        const hsize_t chunk[3] = {1, hsize_t(height), hsize_t(width)};
        H5Pset_chunk(plist, 3, chunk);
        H5Pset_deflate(plist, 6);
    }
    const hid_t ds = H5Dcreate2(group, name, type, space, H5P_DEFAULT, plist, H5P_DEFAULT);
    // Row-major buffer in the dataset's dimension order: (f, y, x) lands at (f * height + y) *
    // width + x. With height 6 and width 5, frame 1, row 2, column 3 is index 43.
    std::vector<double> all(size_t(frames) * height * width);
    for (int f = 0; f < frames; ++f)
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                all[(size_t(f) * height + y) * width + x] = value(f, x, y);
    // The memory type is double and HDF5 converts each value to the stack's file type on the way
    // to disk.
    const bool ok =
        ds >= 0 && H5Dwrite(ds, H5T_NATIVE_DOUBLE, H5S_ALL, H5S_ALL, H5P_DEFAULT, all.data()) >= 0;
    H5Dclose(ds);
    H5Pclose(plist);
    H5Sclose(space);
    return ok;
}

// Writes a Data Exchange layout: /exchange/data always, then data_white, data_dark and theta only
// when asked for. Each step runs only if the earlier ones succeeded, and the group and file are
// closed whatever the outcome.
bool writeDataExchangeFixture(const QString &path, const DataExchangeFixture &f)
{
    const hid_t file =
        H5Fcreate(QFile::encodeName(path).constData(), H5F_ACC_TRUNC, H5P_DEFAULT, H5P_DEFAULT);
    if (file < 0)
        return false;
    const hid_t g = H5Gcreate2(file, "exchange", H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT);
    bool ok = writeStack(g, "data", f.type, f.projections, f.height, f.width, f.chunked, f.data);
    if (ok && f.whiteFrames > 0)
        ok = writeStack(g, "data_white", f.type, f.whiteFrames, f.height, f.width, f.chunked,
                        f.white);
    if (ok && f.darkFrames > 0)
        ok = writeStack(g, "data_dark", f.type, f.darkFrames, f.height, f.width, f.chunked, f.dark);
    // Angles go to disk as 32-bit floats, so readers see float-rounded degrees;
    // unevenThetaUsedAndReported compares against double(float(theta)) for that reason.
    if (ok && !f.theta.empty()) {
        const hsize_t n = f.theta.size();
        const hid_t space = H5Screate_simple(1, &n, nullptr);
        const hid_t ds =
            H5Dcreate2(g, "theta", H5T_IEEE_F32LE, space, H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT);
        ok = H5Dwrite(ds, H5T_NATIVE_DOUBLE, H5S_ALL, H5S_ALL, H5P_DEFAULT, f.theta.data()) >= 0;
        H5Dclose(ds);
        H5Sclose(space);
    }
    H5Gclose(g);
    H5Fclose(file);
    return ok;
}

// A dataset that claims `dims` and stores nothing (its chunks are never
// written), so the file is a few kilobytes whatever it claims.
bool writeClaim(const QString &path, const char *name, std::vector<hsize_t> dims)
{
    const hid_t file =
        H5Fcreate(QFile::encodeName(path).constData(), H5F_ACC_TRUNC, H5P_DEFAULT, H5P_DEFAULT);
    const hid_t g = H5Gcreate2(file, "exchange", H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT);
    const hid_t space = H5Screate_simple(int(dims.size()), dims.data(), nullptr);
    const hid_t plist = H5Pcreate(H5P_DATASET_CREATE);
    // Chunks are 1 along every dimension but the last, which takes up to 64 samples: dims {3, 4,
    // 70000} gives chunks {1, 1, 64}, and {0, 4, 4} gives {1, 1, 4}.
    std::vector<hsize_t> chunk(dims.size(), 1);
    chunk.back() = std::min<hsize_t>(dims.back(), 64);
    H5Pset_chunk(plist, int(chunk.size()), chunk.data());
    // The claim lies in the dataset's shape alone; ok reports only that the dataset could be
    // created.
    const hid_t ds = H5Dcreate2(g, name, H5T_STD_U16LE, space, H5P_DEFAULT, plist, H5P_DEFAULT);
    const bool ok = ds >= 0;
    H5Dclose(ds);
    H5Pclose(plist);
    H5Sclose(space);
    H5Gclose(g);
    H5Fclose(file);
    return ok;
}

// Hostile variants of a small valid file (dxchange readers must refuse
// them before reading a sample): the layouts other tools can write.
enum class Hostile {
    DataLinkToFifo,   // /exchange/data an external link into a FIFO
    GroupLinkOut,     // /exchange itself an external link
    DataExternalRaw,  // raw storage in another file
    DataVirtual,      // a virtual dataset of a missing source
    WhiteExternalRaw, // the flats in another file
    ThetaLinkOut,     // the angles an external link
    ChunkBomb,        // 64 x 64 frames in chunks of 4 x 4096 x 4096
    SoftLinkInside,   // a soft link within the file: read as usual
    ThetaOfRankFour,  // 1 x 1 x 1 x N angles: used
    ThetaOfRankFive,  // 2 x 1 x 1 x 1 x N angles: not used
};

// Writes to p a small 3 x 8 x 8 file of the chosen kind and points any link or external storage at
// outsideFile. Valid data use the ramp 100 + k + x + y, so frame 0, row 2, column 3 reads 105.
// GroupLinkOut returns early, because /exchange is then the link itself and a group of the same
// name could not also be created.
bool writeHostile(const QString &p, Hostile kind, const QString &outsideFile)
{
    const int n = 3, h = 8, w = 8;
    const QByteArray outside = QFile::encodeName(outsideFile);
    const hid_t file =
        H5Fcreate(QFile::encodeName(p).constData(), H5F_ACC_TRUNC, H5P_DEFAULT, H5P_DEFAULT);
    if (kind == Hostile::GroupLinkOut) {
        H5Lcreate_external(outside.constData(), "/exchange", file, "exchange", H5P_DEFAULT,
                           H5P_DEFAULT);
        return H5Fclose(file) >= 0;
    }
    const hid_t g = H5Gcreate2(file, "exchange", H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT);
    const auto ramp = [](int k, int x, int y) { return 100 + k + x + y; };
    bool ok = true;
    switch (kind) {
    case Hostile::DataLinkToFifo:
        // The link names /x in the outside file, which the test makes a FIFO; p itself holds no
        // projection data.
        ok =
            H5Lcreate_external(outside.constData(), "/x", g, "data", H5P_DEFAULT, H5P_DEFAULT) >= 0;
        break;
    case Hostile::DataExternalRaw:
    case Hostile::WhiteExternalRaw: {
        const bool white = kind == Hostile::WhiteExternalRaw;
        // The flats case needs real projections, so only data_white is external there. For
        // DataExternalRaw, data itself is the external dataset.
        ok = white ? writeStack(g, "data", H5T_STD_U16LE, n, h, w, true, ramp) : true;
        // The external dataset spans one frame for the flats and n frames for the projections. At
        // 2 bytes a sample, the external size is 1 x 8 x 8 x 2 = 128 or 3 x 8 x 8 x 2 = 384 bytes,
        // inside the 4096-byte outside file.
        const hsize_t dims[3] = {white ? 1 : hsize_t(n), h, w};
        const hid_t space = H5Screate_simple(3, dims, nullptr);
        const hid_t dcpl = H5Pcreate(H5P_DATASET_CREATE);
        H5Pset_external(dcpl, outside.constData(), 0, dims[0] * h * w * 2);
        const hid_t ds = H5Dcreate2(g, white ? "data_white" : "data", H5T_STD_U16LE, space,
                                    H5P_DEFAULT, dcpl, H5P_DEFAULT);
        ok = ok && ds >= 0;
        H5Dclose(ds);
        H5Pclose(dcpl);
        H5Sclose(space);
        break;
    }
    case Hostile::DataVirtual: {
        const hsize_t dims[3] = {hsize_t(n), h, w};
        const hid_t space = H5Screate_simple(3, dims, nullptr);
        const hid_t dcpl = H5Pcreate(H5P_DATASET_CREATE);
        // Maps the whole dataspace onto /source in the outside file, which the test creates as an
        // empty 4096-byte file.
        ok = H5Pset_virtual(dcpl, space, outside.constData(), "/source", space) >= 0;
        const hid_t ds =
            H5Dcreate2(g, "data", H5T_STD_U16LE, space, H5P_DEFAULT, dcpl, H5P_DEFAULT);
        ok = ok && ds >= 0;
        H5Dclose(ds);
        H5Pclose(dcpl);
        H5Sclose(space);
        break;
    }
    case Hostile::ThetaLinkOut:
        // The data are real and only theta leaves the file, so a refusal of this file comes from
        // the angles alone.
        ok = writeStack(g, "data", H5T_STD_U16LE, n, h, w, true, ramp)
             && H5Lcreate_external(outside.constData(), "/theta", g, "theta", H5P_DEFAULT,
                                   H5P_DEFAULT)
                    >= 0;
        break;
    case Hostile::ChunkBomb: {
        // Unlimited maximum dimensions let the chunk exceed the 4 x 64 x 64 extent. One 4 x 4096 x
        // 4096 chunk of 2-byte samples is 128 MiB, 16384 times the 8 KiB of a frame.
        const hsize_t dims[3] = {4, 64, 64},
                      maxDims[3] = {H5S_UNLIMITED, H5S_UNLIMITED, H5S_UNLIMITED};
        const hsize_t chunk[3] = {4, 4096, 4096};
        const hid_t space = H5Screate_simple(3, dims, maxDims);
        const hid_t dcpl = H5Pcreate(H5P_DATASET_CREATE);
        H5Pset_chunk(dcpl, 3, chunk);
        H5Pset_deflate(dcpl, 9);
        const hid_t ds =
            H5Dcreate2(g, "data", H5T_STD_U16LE, space, H5P_DEFAULT, dcpl, H5P_DEFAULT);
        ok = ds >= 0;
        H5Dclose(ds);
        H5Pclose(dcpl);
        H5Sclose(space);
        break;
    }
    case Hostile::SoftLinkInside: {
        // The projections live in /raw, and /exchange/data is a soft link to them within the same
        // file, so no data lie outside it.
        const hid_t raw = H5Gcreate2(file, "raw", H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT);
        ok = writeStack(raw, "projections", H5T_STD_U16LE, n, h, w, true, ramp)
             && H5Lcreate_soft("/raw/projections", g, "data", H5P_DEFAULT, H5P_DEFAULT) >= 0;
        H5Gclose(raw);
        break;
    }
    case Hostile::ThetaOfRankFour:
    case Hostile::ThetaOfRankFive: {
        ok = writeStack(g, "data", H5T_STD_U16LE, n, h, w, true, ramp);
        const bool four = kind == Hostile::ThetaOfRankFour;
        // Rank four is 1 x 1 x 1 x 3: the three angles 0, 60 and 120, with the fifth entry of dims
        // unused because only four dimensions are passed. Rank five is 2 x 1 x 1 x 1 x 3, six
        // numbers.
        const hsize_t dims[5] = {four ? 1u : 2u, 1, 1, four ? hsize_t(n) : 1,
                                 four ? 0 : hsize_t(n)};
        const hid_t space = H5Screate_simple(four ? 4 : 5, dims, nullptr);
        const hid_t ds =
            H5Dcreate2(g, "theta", H5T_IEEE_F64LE, space, H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT);
        // Enough numbers for either shape; the write takes as many as the dataspace holds, 3 or 6.
        const double angles[6] = {0, 60, 120, 180, 240, 300};
        ok = ok && H5Dwrite(ds, H5T_NATIVE_DOUBLE, H5S_ALL, H5S_ALL, H5P_DEFAULT, angles) >= 0;
        H5Dclose(ds);
        H5Sclose(space);
        break;
    }
    // Handled before the group is created; listed so that the switch names every enumerator.
    case Hostile::GroupLinkOut:
        break;
    }
    H5Gclose(g);
    return H5Fclose(file) >= 0 && ok;
}

// Reads row y of an opened image as doubles into a vector as long as the image's width.
std::vector<double> rowOf(const ImgData &img, int y)
{
    std::vector<double> v(size_t(img.width));
    img.readRow(y, v.data());
    return v;
}

// Picks a reader for the path through makeImgData, points it at the file and opens the given
// frame. A null result means either no reader matched or the frame would not open; the caller owns
// the reader.
std::unique_ptr<ImgData> opened(const QString &path, int frame)
{
    std::unique_ptr<ImgData> img = makeImgData(path);
    if (!img)
        return nullptr;
    img->filePath = path;
    if (!img->open(frame))
        return nullptr;
    return img;
}

// A BigTIFF of two 4 x 3 pages of 16-bit samples whose second page lies past
// 4 GiB, written by hand into a sparse file.
bool writeFarBigTiff(const QString &path, qint64 farOffset)
{
    // The file is first stretched to farOffset + 4096 bytes. If that fails, the caller skips the
    // test.
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || !f.resize(farOffset + 4096))
        return false;
    const int w = 4, h = 3;
    QByteArray out;
    // put copies n raw bytes to offset at and grows out with zero bytes as needed, so each field
    // lands exactly where the layout below places it.
    const auto put = [&out](qint64 at, const void *p, int n) {
        if (out.size() < at + n)
            out.resize(at + n, '\0');
        std::memcpy(out.data() + at, p, size_t(n));
    };
    const auto u16 = [&](qint64 at, quint16 v) { put(at, &v, 2); };
    const auto u64 = [&](qint64 at, quint64 v) { put(at, &v, 8); };
    // BigTIFF header: byte order II, version 43, offset size 8 and a zero pad, followed at byte 8
    // by the 64-bit offset of the first directory.
    put(0, "II", 2);
    u16(2, 43);
    u16(4, 8);
    u16(6, 0);
    // Each directory is an 8-byte entry count, 10 entries of 20 bytes and an 8-byte next offset,
    // 216 bytes in all. So ifd0 = 16, ifd1 = 232, and the first page's pixels start at 448.
    const qint64 ifd0 = 16, entries = 10, ifdSize = 8 + 20 * entries + 8;
    const qint64 ifd1 = ifd0 + ifdSize, data0 = ifd1 + ifdSize;
    u64(8, quint64(ifd0));
    const auto ifd = [&](qint64 at, quint64 dataAt, quint64 next) {
        u64(at, entries);
        qint64 e = at + 8;
        // Every entry has a count of 1 and keeps its value inline in the 8-byte value field; tag
        // 273 takes the page's data offset and 279 its byte count, 4 x 3 x 2 = 24.
        const auto entry = [&](quint16 tag, quint16 type, quint64 value) {
            u16(e, tag);
            u16(e + 2, type);
            u64(e + 4, 1);
            u64(e + 12, value);
            e += 20;
        };
        entry(256, 3, w);
        entry(257, 3, h);
        entry(258, 3, 16);
        entry(259, 3, 1);
        entry(262, 3, 1);
        entry(273, 16, dataAt);
        entry(277, 3, 1);
        entry(278, 3, h);
        entry(279, 16, w * h * 2);
        entry(339, 3, 1);
        u64(e, next);
    };
    ifd(ifd0, quint64(data0), quint64(ifd1));
    // The second directory ends the chain with a next offset of 0 and points its pixels at
    // farOffset, beyond any 32-bit offset.
    ifd(ifd1, quint64(farOffset), 0);
    // First-page values are 10 + i in row-major order: row 2, column 3 is i = 11 and reads back as
    // 21.
    for (int i = 0; i < w * h; ++i)
        u16(data0 + 2 * i, quint16(10 + i));
    // The start of the file holds the header, both directories and the first page; the far page is
    // then written on its own at farOffset.
    if (f.write(out) != out.size() || !f.seek(farOffset))
        return false;
    QByteArray far;
    // Second-page values are 60000 - i: 60000 at (0, 0) and 59989 at (3, 2).
    for (int i = 0; i < w * h; ++i) {
        const quint16 v = quint16(60000 - i);
        far.append(reinterpret_cast<const char *>(&v), 2);
    }
    return f.write(far) == far.size();
}

} // namespace

// Lets Hostile serve as a QTest data column and be read with QFETCH.
Q_DECLARE_METATYPE(Hostile)

class TestFormats : public QObject
{
    Q_OBJECT

private slots:
    // Each _data slot fills the table that the slot of the same name then runs once per row.
    void tiffStackEqualsPages_data();
    void tiffStackEqualsPages();
    void bigTiffPastFourGiB();
    void hdf5Projections_data();
    void hdf5Projections();
    void hdf5ReconstructsAsItex();
    void eachFormatListsItsFrames_data();
    void eachFormatListsItsFrames();
    void referenceFramesOfEachFormat();
    void dialogFiltersOnePerFormat();
    void unevenThetaUsedAndReported();
    void wrongLayoutRefused_data();
    void wrongLayoutRefused();
    void lyingSizeRefused_data();
    void lyingSizeRefused();
    void outsideDataAndBombsRefused_data();
    void outsideDataAndBombsRefused();
    void manyFlatsAveragedWithinBound_data();
    void manyFlatsAveragedWithinBound();
    void setMemoryBounded_data();
    void setMemoryBounded();
    void pageLoopEndsTheStack();
    void probedInAChildFirst_data();
    void probedInAChildFirst();
    void floatTiffSliceEqualsDataFile();

private:
    // Every test file goes into m_dir, which removes them when the test object is destroyed.
    QString path(const QString &name) const { return m_dir.filePath(name); }
    QTemporaryDir m_dir;
};

// The rows cover unsigned, signed and float samples; strips and 16 x 16 tiles; no compression,
// deflate and LZW; and classic TIFF and BigTIFF.
void TestFormats::tiffStackEqualsPages_data()
{
    QTest::addColumn<int>("bits");
    QTest::addColumn<int>("format");
    QTest::addColumn<int>("tile");
    QTest::addColumn<int>("compression");
    QTest::addColumn<bool>("bigTiff");
    QTest::newRow("8-bit striped")
        << 8 << int(SAMPLEFORMAT_UINT) << 0 << int(COMPRESSION_NONE) << false;
    QTest::newRow("16-bit striped")
        << 16 << int(SAMPLEFORMAT_UINT) << 0 << int(COMPRESSION_NONE) << false;
    QTest::newRow("16-bit signed deflated")
        << 16 << int(SAMPLEFORMAT_INT) << 0 << int(COMPRESSION_ADOBE_DEFLATE) << false;
    QTest::newRow("32-bit tiled") << 32 << int(SAMPLEFORMAT_UINT) << 16 << int(COMPRESSION_NONE)
                                  << false;
    QTest::newRow("float striped")
        << 32 << int(SAMPLEFORMAT_IEEEFP) << 0 << int(COMPRESSION_NONE) << false;
    QTest::newRow("float tiled") << 32 << int(SAMPLEFORMAT_IEEEFP) << 16 << int(COMPRESSION_LZW)
                                 << false;
    QTest::newRow("BigTIFF 16-bit")
        << 16 << int(SAMPLEFORMAT_UINT) << 0 << int(COMPRESSION_NONE) << true;
    QTest::newRow("BigTIFF float tiled")
        << 32 << int(SAMPLEFORMAT_IEEEFP) << 16 << int(COMPRESSION_NONE) << true;
}

void TestFormats::tiffStackEqualsPages()
{
    QFETCH(int, bits);
    QFETCH(int, format);
    QFETCH(int, tile);
    QFETCH(int, compression);
    QFETCH(bool, bigTiff);
    // 37 x 21 fits neither the 5-row strips nor the 16-pixel tiles. The last strip holds 1 row (21
    // = 4 x 5 + 1), and the tiles run 3 across and 2 down with partial edges.
    TiffLayout s;
    s.width = 37;
    s.height = 21;
    s.bits = bits;
    s.format = format;
    s.tile = tile;
    s.compression = compression;
    s.bigTiff = bigTiff;
    s.rowsPerStrip = 5;
    s.pages = 4;
    const QString stack = path(QStringLiteral("stack-%1.tif").arg(QTest::currentDataTag()));
    QVERIFY(writeTiff(stack, s));
    QCOMPARE(ImgDataTiff::pageCount(stack), 4);
    for (int p = 0; p < s.pages; ++p) {
        // Each page p is also written alone with firstPage = p. The stack's page p and that single
        // file must then agree row for row, and both must equal tiffValue.
        TiffLayout one = s;
        one.pages = 1;
        one.firstPage = p;
        const QString single =
            path(QStringLiteral("page-%1-%2.tif").arg(QTest::currentDataTag()).arg(p));
        QVERIFY(writeTiff(single, one));
        const auto fromStack = opened(stack, p);
        const auto fromFile = opened(single, 0);
        QVERIFY(fromStack && fromFile);
        QCOMPARE(fromStack->width, s.width);
        QCOMPARE(fromStack->height, s.height);
        for (int y = 0; y < s.height; ++y) {
            const std::vector<double> a = rowOf(*fromStack, y), b = rowOf(*fromFile, y);
            QCOMPARE(a, b);
            for (int x = 0; x < s.width; ++x)
                QCOMPARE(a[size_t(x)], tiffValue(s, x, y, p));
        }
    }
    // The pages are images of one set, in page order.
    ImgDatas set;
    // Adding frame p of the stack file gives one set image per page.
    for (int p = 0; p < s.pages; ++p)
        QVERIFY(set.add(stack, p));
    QCOMPARE(set.count(), 4);
    QCOMPARE(rowOf(*set.image(3), 2)[7], tiffValue(s, 7, 2, 3));
}

void TestFormats::bigTiffPastFourGiB()
{
    const QString p = path("far.tif");
    // 4 GiB plus 12345 bytes, 4294979641, beyond any 32-bit offset.
    const qint64 far = (qint64(4) << 30) + 12345;
    if (!writeFarBigTiff(p, far))
        QSKIP("This file system cannot hold a sparse file past 4 GiB");
    // The size shows that the far page really lies past 4 GiB and was not cut short.
    QVERIFY(QFileInfo(p).size() > far);
    QCOMPARE(ImgDataTiff::pageCount(p), 2);
    const auto first = opened(p, 0), second = opened(p, 1);
    QVERIFY(first && second);
    QCOMPARE(rowOf(*first, 2)[3], 10.0 + 11);
    QCOMPARE(rowOf(*second, 0)[0], 60000.0);
    QCOMPARE(rowOf(*second, 2)[3], 60000.0 - 11);
    // Removed at once rather than left to m_dir, so the large sparse file does not remain while
    // later tests run.
    QFile::remove(p);
}

// type indexes the file types in hdf5Projections: 0 little-endian u16, 1 big-endian float, 2
// little-endian i32, 3 u8. The float row is also contiguous rather than chunked.
void TestFormats::hdf5Projections_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("chunked");
    QTest::newRow("u16 chunked deflated") << 0 << true;
    QTest::newRow("float contiguous") << 1 << false;
    QTest::newRow("i32 chunked") << 2 << true;
    QTest::newRow("u8 chunked") << 3 << true;
}

void TestFormats::hdf5Projections()
{
    QFETCH(int, type);
    QFETCH(bool, chunked);
    DataExchangeFixture f;
    f.chunked = chunked;
    // With the big-endian float type, reading back equal values needs a byte-order conversion as
    // well as a width conversion.
    f.type = std::vector<hid_t>{H5T_STD_U16LE, H5T_IEEE_F32BE, H5T_STD_I32LE,
                                H5T_STD_U8LE}[size_t(type)];
    // Fractional and negative values that a float holds exactly: projection 2 at (1, 3) is 0.5 -
    // 1.5 + 1 = 0.
    if (type == 1)
        f.data = [](int k, int x, int y) { return 0.25 * k - 0.5 * y + x; };
    // The default flats start at 1000, which 8 bits cannot hold. Here the largest data value is 20
    // + 15 + 4 = 39, the largest flat 200 + 4 + 5 + 1 = 210, and the largest dark 10.
    if (type == 3) {
        f.data = [](int k, int x, int y) { return 10 * k + 3 * y + x; };
        f.white = [](int fr, int x, int y) { return 200 + x + y + fr; };
        f.dark = [](int fr, int x, int) { return 5 + x + fr; };
    }
    f.theta = {0, 60, 120};
    const QString p = path(QStringLiteral("proj-%1.h5").arg(type));
    QVERIFY(writeDataExchangeFixture(p, f));
    QCOMPARE(imageFormatOf(p), imageFormatNamed("HDF5"));
    const DataExchangeInfo info = probeDataExchange(p);
    QVERIFY2(info.ok, qPrintable(info.problem));
    QCOMPARE(info.projections, 3);
    QCOMPARE(info.width, 5);
    QCOMPARE(info.height, 6);
    for (int k = 0; k < 3; ++k) {
        const auto img = opened(p, k);
        QVERIFY(img);
        QCOMPARE(img->angleDeg, f.theta[size_t(k)]);
        for (int y = 0; y < f.height; ++y)
            for (int x = 0; x < f.width; ++x)
                QCOMPARE(rowOf(*img, y)[size_t(x)], f.data(k, x, y));
    }
    // kWhiteFrame and kDarkFrame open the mean of the two stored flats or darks, not a single
    // frame.
    const auto white = opened(p, ImgDataH5::kWhiteFrame);
    const auto dark = opened(p, ImgDataH5::kDarkFrame);
    QVERIFY(white && dark);
    for (int y = 0; y < f.height; ++y)
        for (int x = 0; x < f.width; ++x) {
            QCOMPARE(rowOf(*white, y)[size_t(x)], (f.white(0, x, y) + f.white(1, x, y)) / 2);
            QCOMPARE(rowOf(*dark, y)[size_t(x)], (f.dark(0, x, y) + f.dark(1, x, y)) / 2);
        }
    // Only frames 0 to 2 exist, so frame 3 must not open.
    QVERIFY(!opened(p, 3));
}

// The columns are the expected frame count, whether frames are named, the claimed frame count (0
// when none), the number of notes, whether flats and darks exist, and the angle range in degrees.
void TestFormats::eachFormatListsItsFrames_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("format");
    QTest::addColumn<int>("frames");
    QTest::addColumn<bool>("named");
    QTest::addColumn<int>("claimFrames");
    QTest::addColumn<int>("notes");
    QTest::addColumn<bool>("references");
    QTest::addColumn<double>("angleRange");

    const QByteArray comment = sizeComment(5, 4);
    writeFile(path("one.img"), itexBytes(int(comment.size()), 5, 4, 2, 1, comment, u16Ramp(5, 4)));
    // Claims 5 frames and holds 1: listed as the one it holds, told once.
    writeFile(path("lying.his"),
              itexBytes(int(comment.size()), 5, 4, 2, 5, comment, u16Ramp(5, 4)));
    TiffLayout one;
    QVERIFY(writeTiff(path("one.tif"), one));
    TiffLayout stack;
    stack.pages = 3;
    QVERIFY(writeTiff(path("stack.tif"), stack));
    DataExchangeFixture dx;
    dx.theta = {0, 60, 120};
    QVERIFY(writeDataExchangeFixture(path("three.h5"), dx));
    DataExchangeFixture bare;
    // No flats, no darks, no theta and one projection: the three notes of the HDF5 bare row.
    bare.whiteFrames = bare.darkFrames = 0;
    bare.projections = 1;
    QVERIFY(writeDataExchangeFixture(path("bare.h5"), bare));

    QTest::newRow("ITEX image") << "one.img"
                                << "ITEX" << 1 << false << 0 << 0 << false << 0.0;
    QTest::newRow("ITEX lying count") << "lying.his"
                                      << "ITEX" << 1 << false << 0 << 1 << false << 0.0;
    QTest::newRow("TIFF page") << "one.tif"
                               << "TIFF" << 1 << false << 0 << 0 << false << 0.0;
    QTest::newRow("TIFF stack") << "stack.tif"
                                << "TIFF" << 3 << true << 3 << 0 << false << 0.0;
    // Three angles 60 degrees apart span a half turn.
    QTest::newRow("HDF5 with references") << "three.h5"
                                          << "HDF5" << 3 << true << 3 << 0 << true << 180.0;
    // Even one projection is named; lacking flats, darks and angles is told.
    QTest::newRow("HDF5 bare") << "bare.h5"
                               << "HDF5" << 1 << true << 1 << 3 << false << 0.0;
}

void TestFormats::eachFormatListsItsFrames()
{
    QFETCH(QString, file);
    QFETCH(QString, format);
    QFETCH(int, frames);
    QFETCH(bool, named);
    QFETCH(int, claimFrames);
    QFETCH(int, notes);
    QFETCH(bool, references);
    QFETCH(double, angleRange);
    const QString p = path(file);
    const ImageFormat *f = imageFormatOf(p);
    QVERIFY(f);
    QCOMPARE(QString::fromLatin1(f->name), format);
    const FrameListing l = f->listFrames(p);
    QVERIFY2(l.problem.isEmpty(), qPrintable(l.problem));
    QCOMPARE(l.frames, frames);
    QCOMPARE(l.named(), named);
    QCOMPARE(l.claimFrames, claimFrames);
    // Only listings that claim frames report a claimed size: 5 wide, and 6 high for the HDF5
    // fixture or 4 otherwise, together with a refusal text.
    if (claimFrames > 0) {
        QCOMPARE(l.claimWidth, 5);
        QCOMPARE(l.claimHeight, format == "HDF5" ? 6 : 4);
        QVERIFY(!l.claimRefusal.isEmpty());
    }
    QCOMPARE(int(l.notes.size()), notes);
    // Every note must name the file it concerns.
    for (const QString &note : l.notes)
        QVERIFY2(note.contains(p), qPrintable(note));
    QCOMPARE(l.hasFlats, references);
    QCOMPARE(l.hasDarks, references);
    QCOMPARE(l.angleRangeDeg, angleRange);
    // The reader the row makes opens every frame listed.
    std::unique_ptr<ImgData> img = f->make();
    img->filePath = p;
    for (int k = 0; k < frames; ++k)
        QVERIFY(img->open(k));
    // endListing may be unset for a format, so it is called only when present.
    if (f->endListing)
        f->endListing();
}

// An I0 or BG selector opens the average of a file's own flats or darks,
// and frame 0 of a file that is the reference itself.
void TestFormats::referenceFramesOfEachFormat()
{
    DataExchangeFixture dx;
    const QString h5 = path("refs.h5");
    QVERIFY(writeDataExchangeFixture(h5, dx));
    const ImageFormat *hdf5 = imageFormatOf(h5);
    QVERIFY(hdf5);
    // The fixture has two flats and two darks, so opening frameOf(role) must give their means at
    // each pixel.
    for (const ImageRole role : {ImageRole::Flat, ImageRole::Dark}) {
        std::unique_ptr<ImgData> img = hdf5->make();
        img->filePath = h5;
        QVERIFY(img->open(hdf5->frameOf(role)));
        // The mean of the two frames of the fixture at (x, y) = (1, 2).
        const double expected =
            role == ImageRole::Flat ? 1000 + 1 + 4 + (1 - 2) / 2.0 : 50 + 1 + (3 - 3) / 2.0;
        std::vector<double> row(size_t(img->width));
        QCOMPARE(img->readRow(2, row.data())[1], expected);
    }
    // In HDF5, projections count from frame 0. ITEX and TIFF answer 0 for all three roles.
    QCOMPARE(hdf5->frameOf(ImageRole::Projection), 0);
    for (const char *name : {"ITEX", "TIFF"})
        for (const ImageRole role : {ImageRole::Projection, ImageRole::Flat, ImageRole::Dark})
            QCOMPARE(imageFormatNamed(name)->frameOf(role), 0);
}

void TestFormats::dialogFiltersOnePerFormat()
{
    // One filter per registered format plus a final catch-all, with the ITEX filter first.
    const QStringList filters = imageFileFilters();
    QCOMPARE(filters.size(), qsizetype(imageFormats().size() + 1));
    QCOMPARE(filters.first(), QStringLiteral("Itex File (*.img *.his)"));
    QCOMPARE(filters.last(), QStringLiteral("Any Files (* *.*)"));
    for (const ImageFormat &f : imageFormats())
        QVERIFY(filters.contains(QString::fromLatin1(f.filter)));
}

void TestFormats::hdf5ReconstructsAsItex()
{
    // A generated set as ITEX files, and the same counts written by this
    // test into a Data Exchange file: two flats averaging to the I0 file,
    // two darks averaging to the BG file.
    QTemporaryDir dir;
    CtGenOptions o;
    o.outDir = dir.path();
    o.width = 64;
    o.height = 6;
    o.projections = 60;
    o.threads = 1;
    QString error;
    QVERIFY2(generateCtData(o, &error), qPrintable(error));
    const QDir d(dir.path());
    const QString i0Path = d.filePath(QStringLiteral("I0-%1-0001.img").arg(energyFieldText(7.112)));
    const QString bgPath = d.filePath("BG-0001.img");
    // The ITEX readers stay open while the HDF5 file is written, because f.data, f.white and
    // f.dark read from them by reference.
    std::vector<std::unique_ptr<ImgData>> frames;
    for (int k = 0; k < o.projections; ++k)
        frames.push_back(opened(d.filePath(projectionFileName(o, 7.112, k)), 0));
    const auto i0 = opened(i0Path, 0), bg = opened(bgPath, 0);
    QVERIFY(i0 && bg);
    DataExchangeFixture f;
    f.projections = o.projections;
    f.width = o.width;
    f.height = o.height;
    f.data = [&](int k, int x, int y) { return rowOf(*frames[size_t(k)], y)[size_t(x)]; };
    // The flats are I0 + 7 and I0 - 7 and the darks BG + 2 and BG - 2, so each pair averages
    // exactly back to the ITEX reference.
    f.white = [&](int fr, int x, int y) { return rowOf(*i0, y)[size_t(x)] + (fr ? -7 : 7); };
    f.dark = [&](int fr, int x, int y) { return rowOf(*bg, y)[size_t(x)] + (fr ? -2 : 2); };
    // Sixty angles 3 degrees apart, from 0 to 177: the even spread of a half turn.
    for (int k = 0; k < o.projections; ++k)
        f.theta.push_back(k * 180.0 / o.projections);
    const QString h5 = d.filePath("set.h5");
    QVERIFY(writeDataExchangeFixture(h5, f));

    // ImgDatas is built from pointers to these slot variables, so they are kept as locals beside
    // the sets that use them.
    ImgData *i0Slot = i0.get(), *bgSlot = bg.get();
    ImgDatas itex(&i0Slot, &bgSlot);
    for (int k = 0; k < o.projections; ++k)
        QVERIFY(itex.add(d.filePath(projectionFileName(o, 7.112, k)), 0));
    const auto white = opened(h5, ImgDataH5::kWhiteFrame), dark = opened(h5, ImgDataH5::kDarkFrame);
    QVERIFY(white && dark);
    ImgData *whiteSlot = white.get(), *darkSlot = dark.get();
    ImgDatas fromH5(&whiteSlot, &darkSlot);
    for (int k = 0; k < o.projections; ++k)
        QVERIFY(fromH5.add(h5, k));
    QCOMPARE(fromH5.projectionAngles().size(), size_t(o.projections));

    // Reconstructs one slice with a 180-degree range over the given image count; an empty result
    // stands for failure, so the checks below catch it.
    const auto run = [](const ImgDatas &set, int images) {
        CalcConds conds;
        conds.dataSetRange = 180;
        conds.dataSetImages = images;
        HSgm h;
        SliceKernel fbp;
        CalcRegion region;
        if (!reconstructSlice(set, conds, SliceRequest{true, 31.5, 3}, h, fbp, region, 2))
            return std::vector<double>();
        return fbp.method().result();
    };
    const std::vector<double> a = run(itex, o.projections), b = run(fromH5, o.projections);
    QVERIFY(!a.empty());
    QCOMPARE(a.size(), b.size());
    double worst = 0, largest = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        worst = std::max(worst, std::abs(a[i] - b[i]));
        largest = std::max(largest, std::abs(a[i]));
    }
    QVERIFY(largest > 0.01); // a phantom, not an empty slice
    // Both sets hold the same counts and equal references, so the slices must agree to within
    // rounding.
    QVERIFY2(worst <= 1e-12, qPrintable(QString::number(worst)));
}

void TestFormats::unevenThetaUsedAndReported()
{
    // Projections of the phantom taken at uneven angles: the file's angles
    // reconstruct it, the even spread the set would otherwise assume does not.
    const int nu = 65, nv = 3, n = 48;
    // c = 32, the middle of 65 columns, is passed alike to the projector, the truth slice and the
    // slice request.
    const double c = (nu - 1) / 2.0;
    CtPhantom ph;
    // Parts off the axis and far from round, so that angles matter.
    ph.parts = {Ellipsoid{0, 0, 0, 25, 5, 16, 0.2, 0.03, 0},
                Ellipsoid{12, 0, 6, 4, 5, 9, 0.4, 0.2, 0},
                Ellipsoid{-11, 0, -8, 7, 5, 3, 0, 0.15, 0}};
    DataExchangeFixture f;
    f.projections = n;
    f.width = nu;
    f.height = nv;
    // Angles crowd near 0: 180 (k / 48)^1.6 gives about 59.4 degrees at k = 24, where an even
    // spread would give 90, and about 174 degrees at k = 47.
    for (int k = 0; k < n; ++k)
        f.theta.push_back(180.0 * std::pow(double(k) / n, 1.6));
    std::vector<std::vector<double>> proj(size_t(n), std::vector<double>(size_t(nu) * nv));
    for (int k = 0; k < n; ++k)
        ph.project(f.theta[size_t(k)] / 180 * kPi, nu, nv, c, 0, proj[size_t(k)].data());
    // Projection values exp(-integral) with a beam of 1 and no dark.
    f.type = H5T_IEEE_F64LE;
    // Stored as 64-bit floats, so the exponentials keep their precision in the file.
    f.data = [&](int k, int x, int y) { return std::exp(-proj[size_t(k)][size_t(y) * nu + x]); };
    f.whiteFrames = f.darkFrames = 0;
    const QString uneven = path("uneven.h5");
    QVERIFY(writeDataExchangeFixture(uneven, f));
    DataExchangeFixture even = f;
    // The same projections without /exchange/theta, so a set built from them takes an even spread.
    even.theta.clear();
    const QString plain = path("no-theta.h5");
    QVERIFY(writeDataExchangeFixture(plain, even));

    const DataExchangeInfo info = probeDataExchange(uneven);
    QVERIFY(info.ok);
    // The largest departure from the even step of the first to the last
    // angle, computed here from the angles themselves.
    const double fitStep = (f.theta.back() - f.theta.front()) / (n - 1);
    double worst = 0;
    int worstAt = 0;
    for (int k = 0; k < n; ++k) {
        // theta comes back from the file as 32-bit floats, so the deviation uses float-rounded
        // angles, as the note does. fitStep is about 174 / 47, near 3.7 degrees, and worst is
        // printed to 4 significant digits.
        const double dev = std::abs(double(float(f.theta[size_t(k)])) - k * fitStep);
        if (dev > worst) {
            worst = dev;
            worstAt = k;
        }
    }
    const QStringList notes = dataExchangeListingNotes(info, uneven);
    const QString told = notes.filter("not evenly spread").value(0);
    QVERIFY2(told.contains(QStringLiteral("angle %1 ").arg(worstAt)), qPrintable(told));
    QVERIFY2(told.contains(QStringLiteral("is %1 degrees").arg(worst, 0, 'g', 4)),
             qPrintable(told));
    // Without angles, exactly one note of the listing mentions /exchange/theta.
    QVERIFY(
        dataExchangeListingNotes(probeDataExchange(plain), plain).filter("/exchange/theta").size()
        == 1);

    QList<double> truth;
    // grid is the side of the truth slice; a reconstruction of any other size counts as a failure.
    const int grid = ph.trueSlice(1, nu, nv, c, 0, truth);
    // Gives the relative error of the reconstructed slice against the truth, or 1e300 when any
    // step fails, so a failure can never pass the comparison at the end.
    const auto error = [&](const QString &file) {
        ImgDatas set;
        for (int k = 0; k < n; ++k)
            if (!set.add(file, k))
                return 1e300;
        CalcConds conds;
        conds.dataSetRange = 180;
        conds.dataSetImages = n;
        HSgm h;
        SliceKernel fbp;
        CalcRegion region;
        if (!reconstructSlice(set, conds, SliceRequest{true, c, 1}, h, fbp, region, 1))
            return 1e300;
        if (fbp.n() != grid)
            return 1e300;
        const SliceError e = errorAgainstTruth(fbp.method().result(), truth, grid);
        return e.compared > 0 ? e.relative : 1e300;
    };
    // The rows take the file's angles, in radians.
    {
        ImgDatas set;
        for (int k = 0; k < n; ++k)
            QVERIFY(set.add(uneven, k));
        CalcConds conds;
        conds.dataSetImages = n;
        conds.dataSetRange = 180;
        // angleOrigin shifts every angle: row k must hold (theta_k + 5) degrees in radians, from
        // the float-rounded theta, to within 1e-15.
        conds.angleOrigin = 5;
        const RowAngles a = rowAngles(conds, set);
        QCOMPARE(int(a.theta.size()), n);
        for (int k = 0; k < n; ++k)
            QVERIFY(
                std::abs(a.theta[size_t(k)] - (double(float(f.theta[size_t(k)])) + 5) / 180 * kPi)
                < 1e-15);
    }
    // The test then requires an error under 0.2 and also under a quarter of the even-spread error.
    const double withAngles = error(uneven), evenSpread = error(plain);
    // Unweighted, the crowded small angles would outweigh the sparse large
    // ones (about 0.38 here); each row counts for the angle it stands for.
    QVERIFY2(withAngles < 0.2 && withAngles < 0.25 * evenSpread,
             qPrintable(QStringLiteral("%1 %2").arg(withAngles).arg(evenSpread)));
}

// layout selects what wrongLayoutRefused writes: 0 no /exchange group, 1 a 2-D dataset, 2 a group
// in place of data, 3 64-bit integers, and 4 16-bit integers with 12 bits of precision.
void TestFormats::wrongLayoutRefused_data()
{
    QTest::addColumn<int>("layout");
    QTest::addColumn<QString>("found");
    QTest::newRow("no exchange group") << 0 << "there is no /exchange/data";
    QTest::newRow("2-D data") << 1 << "/exchange/data has 2 dimension(s)";
    QTest::newRow("data is a group") << 2 << "/exchange/data is no dataset";
    QTest::newRow("64-bit integers") << 3 << "/exchange/data holds 64-bit signed integers";
    // libhdf5 converts such layouts through code a corrupt one overruns.
    QTest::newRow("12 of 16 bits")
        << 4 << "/exchange/data holds numbers of a nonstandard layout (2 bytes, 12 bits)";
}

void TestFormats::wrongLayoutRefused()
{
    QFETCH(int, layout);
    QFETCH(QString, found);
    const QString p = path(QStringLiteral("layout-%1.h5").arg(layout));
    const hid_t file =
        H5Fcreate(QFile::encodeName(p).constData(), H5F_ACC_TRUNC, H5P_DEFAULT, H5P_DEFAULT);
    // Layout 0 puts its 2-D dataset under /entry, so /exchange/data is absent rather than
    // malformed.
    const hid_t g =
        H5Gcreate2(file, layout == 0 ? "entry" : "exchange", H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT);
    if (layout == 0 || layout == 1) {
        const hsize_t dims[2] = {4, 4};
        const hid_t space = H5Screate_simple(2, dims, nullptr);
        H5Dclose(
            H5Dcreate2(g, "data", H5T_STD_U16LE, space, H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT));
        H5Sclose(space);
    } else if (layout == 2) {
        H5Gclose(H5Gcreate2(g, "data", H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT));
    } else {
        const hsize_t dims[3] = {2, 4, 4};
        const hid_t space = H5Screate_simple(3, dims, nullptr);
        // Predefined HDF5 types cannot be changed, so a copy is made; layout 4 narrows the copy to
        // 12 bits of precision within 2 bytes.
        const hid_t type = H5Tcopy(layout == 3 ? H5T_STD_I64LE : H5T_STD_U16LE);
        if (layout == 4)
            H5Tset_precision(type, 12);
        H5Dclose(H5Dcreate2(g, "data", type, space, H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT));
        H5Tclose(type);
        H5Sclose(space);
    }
    H5Gclose(g);
    H5Fclose(file);

    const DataExchangeInfo info = probeDataExchange(p);
    QVERIFY(!info.ok);
    // The full refusal is what a Data Exchange file must hold, then what was found, then " : " and
    // the path.
    const QString expected =
        QStringLiteral(
            "Not a Data Exchange HDF5 file (expected /exchange/data, a 3-D dataset (projections x rows "
            "x columns) of 8, 16 or 32-bit integers or 32/64-bit floats, with /exchange/data_white, "
            "/exchange/data_dark and /exchange/theta (degrees) optional; %1) : %2")
            .arg(found, p);
    QCOMPARE(info.problem, expected);
    // The set refuses it with that message and stays empty.
    ImgDatas set;
    // Adding the file logs the refusal and then "File is not ready to access"; both warnings are
    // expected.
    QTest::ignoreMessage(QtWarningMsg, qPrintable(expected));
    QTest::ignoreMessage(QtWarningMsg, qPrintable("File is not ready to access " + p));
    QVERIFY(!set.add(p, 0));
    QCOMPARE(set.count(), 0);
}

// Each row claims a shape that must be refused from its dimensions alone: a 70000-column side,
// 40000 x 40000 = 1.6e9 pixels, 2^20 + 1 = 1048577 projections, or no projection.
void TestFormats::lyingSizeRefused_data()
{
    QTest::addColumn<QList<qulonglong>>("dims");
    QTest::addColumn<QString>("message");
    QTest::newRow("side past the bound") << QList<qulonglong>{3, 4, 70000}
                                         << "HDF5 projections of 70000 x 4 pixels are out of range";
    QTest::newRow("pixels past the bound")
        << QList<qulonglong>{3, 40000, 40000}
        << "HDF5 projections of 40000 x 40000 pixels are out of range";
    QTest::newRow("projections past the bound")
        << QList<qulonglong>{(1ULL << 20) + 1, 4, 4} << "HDF5 file claims 1048577 projections";
    QTest::newRow("no projection")
        << QList<qulonglong>{0, 4, 4} << "HDF5 file claims 0 projections";
}

void TestFormats::lyingSizeRefused()
{
    QFETCH(QList<qulonglong>, dims);
    QFETCH(QString, message);
    const QString p =
        path(QStringLiteral("lying-%1.h5").arg(QTest::currentDataTag()).replace(' ', '-'));
    QVERIFY(writeClaim(p, "data", std::vector<hsize_t>(dims.begin(), dims.end())));
    // The file stays under 1 MiB however large the claim, because no chunk is stored.
    QVERIFY(QFileInfo(p).size() < 1 << 20);
    const DataExchangeInfo info = probeDataExchange(p);
    QVERIFY(!info.ok);
    QVERIFY2(info.problem.startsWith(message), qPrintable(info.problem));
    QVERIFY(info.problem.endsWith(" : " + p));
    // The reader itself refuses too, logging the same problem text.
    ImgDataH5 img;
    img.filePath = p;
    QTest::ignoreMessage(QtWarningMsg, qPrintable(info.problem));
    QVERIFY(!img.open(0));
}

void TestFormats::outsideDataAndBombsRefused_data()
{
    // found is how the refusal continues after "HDF5 file refused: "; %1 stands for the outside
    // file's path.
    QTest::addColumn<Hostile>("kind");
    QTest::addColumn<QString>("found"); // empty: the file loads
    QTest::newRow("data linked into a FIFO")
        << Hostile::DataLinkToFifo << "/exchange/data, an external link to /x in %1";
    QTest::newRow("group linked out")
        << Hostile::GroupLinkOut << "/exchange, an external link to /exchange in %1";
    QTest::newRow("external raw storage")
        << Hostile::DataExternalRaw
        << "/exchange/data keeps its values in another file (external storage: %1)";
    QTest::newRow("virtual dataset")
        << Hostile::DataVirtual << "/exchange/data is a virtual dataset";
    QTest::newRow("flats stored outside")
        << Hostile::WhiteExternalRaw << "/exchange/data_white keeps its values in another file";
    QTest::newRow("angles linked out")
        << Hostile::ThetaLinkOut << "/exchange/theta, an external link";
    QTest::newRow("chunk bomb")
        << Hostile::ChunkBomb
        << "/exchange/data is stored in chunks of 4 x 4096 x 4096 that inflate "
           "to 128 MiB for 8 KiB read";
    QTest::newRow("soft link inside") << Hostile::SoftLinkInside << "";
    QTest::newRow("angles of rank 4") << Hostile::ThetaOfRankFour << "";
    QTest::newRow("angles of rank 5") << Hostile::ThetaOfRankFive << "";
}

void TestFormats::outsideDataAndBombsRefused()
{
    QFETCH(Hostile, kind);
    QFETCH(QString, found);
    const QString p = path(QStringLiteral("hostile-%1.h5").arg(int(kind)));
    // What the file points at: a FIFO would block an open for ever, and a
    // file of the machine must not load as projections.
    const QString outside = path(QStringLiteral("outside-%1").arg(int(kind)));
    // Opening a FIFO for reading blocks until a writer appears, and none ever does here. Every
    // other kind points at an ordinary 4096-byte file.
    if (kind == Hostile::DataLinkToFifo)
        QVERIFY(::mkfifo(QFile::encodeName(outside).constData(), 0600) == 0);
    else
        QVERIFY(QFile(outside).open(QIODevice::WriteOnly) && QFile(outside).resize(4096));
    QVERIFY(writeHostile(p, kind, outside));
    // Each variant stays under 64 KiB on disk.
    QVERIFY(QFileInfo(p).size() < 64 << 10);
    // A blocked open fails the run here rather than hanging it.
    ::alarm(60);
    const DataExchangeInfo info = probeDataExchange(p);
    ImgDataH5 img;
    img.filePath = p;
    if (!found.isEmpty())
        QTest::ignoreMessage(QtWarningMsg, qPrintable(info.problem));
    const bool opened = img.open(0);
    ::alarm(0);
    // Rows that load read frame 0, row 2, column 3 of the ramp: 100 + 0 + 3 + 2 = 105.
    if (found.isEmpty()) {
        QVERIFY2(info.ok, qPrintable(info.problem));
        QVERIFY(opened);
        QCOMPARE(rowOf(img, 2)[3], 105.0);
        // Rank four keeps its three angles; rank five, with six numbers for three projections, is
        // dropped with a note.
        if (kind == Hostile::ThetaOfRankFour)
            QCOMPARE(info.thetaDeg, (std::vector<double>{0, 60, 120}));
        if (kind == Hostile::ThetaOfRankFive)
            QVERIFY2(info.thetaDeg.empty() && info.thetaNote.contains("more than 3 numbers"),
                     qPrintable(info.thetaNote));
        return;
    }
    QVERIFY(!info.ok);
    QVERIFY(!opened);
    // Only rows whose text holds %1 name the outside path in the refusal.
    const QString expected = found.contains("%1") ? found.arg(outside) : found;
    QVERIFY2(info.problem.startsWith("HDF5 file refused: " + expected), qPrintable(info.problem));
    QVERIFY(info.problem.endsWith(" : " + p));
    // Every refusal except the chunk bomb's concerns data outside the file and says so.
    if (kind != Hostile::ChunkBomb)
        QVERIFY(info.problem.contains("; data outside the file is not read : "));
}

void TestFormats::manyFlatsAveragedWithinBound_data()
{
    QTest::addColumn<int>("frames");
    QTest::addColumn<int>("side");
    QTest::addColumn<int>("used");
    // Flats never written: the average takes the first frames its bounds
    // allow, in samples (256 MiB) and in frames (1024), whichever is fewer.
    QTest::newRow("2049 of 512 x 512: the bytes bound") << 2049 << 512 << 512;
    // 512 x 512 frames of 2-byte samples are 512 KiB each, so 256 MiB holds 512 of the 2049. 16 x
    // 16 frames are 512 bytes each, so the 1024-frame bound comes first.
    QTest::newRow("65536 of 16 x 16: the frames bound") << 65536 << 16 << 1024;
}

void TestFormats::manyFlatsAveragedWithinBound()
{
    QFETCH(int, frames);
    QFETCH(int, side);
    QFETCH(int, used);
    const QString p = path(QStringLiteral("many-flats.h5"));
    const hsize_t s = hsize_t(side);
    // Two unwritten projections first; the file is then reopened for reading and writing to add
    // the flats beside them.
    QVERIFY(writeClaim(p, "data", {2, s, s}));
    const hid_t file = H5Fopen(QFile::encodeName(p).constData(), H5F_ACC_RDWR, H5P_DEFAULT);
    // One frame per chunk and no chunk is written, so even 65536 frames add little to the file.
    const hsize_t dims[3] = {hsize_t(frames), s, s}, chunk[3] = {1, s, s};
    const hid_t space = H5Screate_simple(3, dims, nullptr);
    const hid_t dcpl = H5Pcreate(H5P_DATASET_CREATE);
    H5Pset_chunk(dcpl, 3, chunk);
    H5Dclose(H5Dcreate2(file, "/exchange/data_white", H5T_STD_U16LE, space, H5P_DEFAULT, dcpl,
                        H5P_DEFAULT));
    H5Pclose(dcpl);
    H5Sclose(space);
    H5Fclose(file);
    const DataExchangeInfo info = probeDataExchange(p);
    QVERIFY2(info.ok, qPrintable(info.problem));
    QCOMPARE(info.whiteFrames, frames);
    QCOMPARE(info.whiteUsed, used);
    QCOMPARE(dataExchangeListingNotes(info, p)
                 .filter(QStringLiteral("The flats (/exchange/data_white) are averaged over their "
                                        "first %1 of %2 frames (at most 1024 frames or 256 MiB "
                                        "are read) : %3")
                             .arg(used)
                             .arg(frames)
                             .arg(p))
                 .size(),
             1);
    std::vector<double> mean;
    QString why;
    // The average reads only the whiteUsed frames and yields one mean per pixel, side x side
    // values.
    QVERIFY2(readDataExchangeReferenceAverage(p, info, ImageRole::Flat, mean, &why),
             qPrintable(why));
    QCOMPARE(mean.size(), size_t(side) * size_t(side));
}

void TestFormats::setMemoryBounded_data()
{
    QTest::addColumn<bool>("hdf5");
    QTest::newRow("deflated TIFF stack") << false;
    QTest::newRow("HDF5 file") << true;
}

void TestFormats::setMemoryBounded()
{
    QFETCH(bool, hdf5);
    // 40 frames of 128 x 128 16-bit samples held in memory, 1.3 MiB, for a
    // set that may take 1 MiB.
    const int frames = 40, side = 128;
    // Both files hold 40 frames of 128 x 128; the TIFF is deflated and the HDF5 file has neither
    // flats nor darks.
    const QString p = path(hdf5 ? QStringLiteral("budget.h5") : QStringLiteral("budget.tif"));
    if (hdf5) {
        DataExchangeFixture f;
        f.projections = frames;
        f.height = f.width = side;
        f.whiteFrames = f.darkFrames = 0;
        QVERIFY(writeDataExchangeFixture(p, f));
    } else {
        TiffLayout l;
        l.width = l.height = side;
        l.compression = COMPRESSION_ADOBE_DEFLATE;
        l.pages = frames;
        QVERIFY(writeTiff(p, l));
        QCOMPARE(ImgDataTiff::pageCount(p), frames);
        int w = 0, h = 0;
        // firstPageHeapBytes reports the first page's decoded size, 128 x 128 x 2 = 32768, rather
        // than its deflated size on disk.
        QCOMPARE(ImgDataTiff::firstPageHeapBytes(p, w, h), qint64(side * side * 2));
    }
    // The previous budget is kept and restored right after the adds, before any check that could
    // end the test early.
    const qint64 before = overrideSetMemoryBudget(1 << 20);
    ImgDatas set;
    const qint64 each = side * side * 2;
    // The claim of the whole file is refused before a frame is read...
    QCOMPARE(set.claimProblem(p, frames, side, side, each, ImgDatas::ClaimFor::NewSet),
             QStringLiteral("40 images of 128 x 128 pixels would take 2 MiB, more than the 1 MiB a "
                            "set may take : ")
                 + p);
    // 20 frames fit: at 34816 bytes each they take 696320, under 1048576.
    QVERIFY(set.claimProblem(p, 20, side, side, each, ImgDatas::ClaimFor::NewSet).isEmpty());
    // ...and frames added one by one stop at the budget.
    int added = 0;
    const QString refusal = QStringLiteral("The images of the set would take more than the 1 MiB a "
                                           "set may take; frame %1 not added : ")
                            + p;
    for (int k = 0; k < frames; ++k) {
        // The 31st frame, k = 30, is the first one refused, so its warning is expected just before
        // that add.
        if (added == 30)
            QTest::ignoreMessage(QtWarningMsg, qPrintable(refusal.arg(k)));
        if (!set.add(p, k))
            break;
        ++added;
    }
    overrideSetMemoryBudget(before);
    // 1 MiB holds 30 frames of 32 KiB and their 2 KiB of bookkeeping.
    QCOMPARE(added, 30);
    QCOMPARE(set.refusal(), refusal.arg(30));
    // Each image counts its 32768 sample bytes plus 1024 and side x 8 = 1024 more, 34816 bytes. 30
    // of them make 1044480, under 1 MiB; a 31st would make 1079296.
    QCOMPARE(set.heapBytes(), 30 * (each + 1024 + side * 8));
    // With 30 frames held, 10 more for this same set no longer fit.
    QVERIFY(!set.claimProblem(p, 10, side, side, each, ImgDatas::ClaimFor::ThisSet).isEmpty());
    // clear releases every image along with its bookkeeping.
    set.clear();
    QCOMPARE(set.heapBytes(), 0);
}

void TestFormats::pageLoopEndsTheStack()
{
    // Three pages whose last links back to the second: three pages listed.
    const QString p = path(QStringLiteral("loop.tif"));
    TiffLayout l;
    l.width = 4;
    l.height = 3;
    l.pages = 3;
    QVERIFY(writeTiff(p, l));
    QCOMPARE(ImgDataTiff::pageCount(p), 3);
    QFile f(p);
    QVERIFY(f.open(QIODevice::ReadWrite));
    QByteArray bytes = f.readAll();
    // Follow the chain by hand to the last page's link.
    const auto u32 = [&](qint64 at) { return qFromLittleEndian<quint32>(bytes.constData() + at); };
    const auto u16 = [&](qint64 at) { return qFromLittleEndian<quint16>(bytes.constData() + at); };
    // The file is read as little-endian classic TIFF: the first directory offset sits at byte 4,
    // and each directory is a 2-byte entry count, 12-byte entries and a 4-byte next offset.
    quint32 page[3] = {u32(4), 0, 0};
    for (int k = 1; k < 3; ++k)
        page[k] = u32(page[k - 1] + 2 + 12 * u16(page[k - 1]));
    const qint64 lastLink = page[2] + 2 + 12 * u16(page[2]);
    QCOMPARE(u32(lastLink), 0u);
    // The last page's next link now points back at page 1, so following links would run 0, 1, 2,
    // 1, 2, ... without end; the count must still come to 3.
    qToLittleEndian<quint32>(page[1], bytes.data() + lastLink);
    QVERIFY(f.seek(0) && f.write(bytes) == bytes.size());
    f.close();
    QCOMPARE(ImgDataTiff::pageCount(p), 3);
}

void TestFormats::probedInAChildFirst_data()
{
    QTest::addColumn<QString>("script");  // the probe program; empty: qorm2-h5probe
    QTest::addColumn<QString>("problem"); // how the refusal starts; empty: the file loads
    QTest::newRow("qorm2-h5probe") << ""
                                   << "";
    QTest::newRow("probe survives") << "exit 0"
                                    << "";
    // kill -SEGV $$ makes the shell signal itself, so the probe ends by a crash.
    QTest::newRow("probe crashes")
        << "kill -SEGV $$"
        << "HDF5 file refused: the HDF5 library fails on it (the probe reading its layout and "
           "first projection ended by a crash) : ";
    // exec replaces the shell with sleep, so the probe process itself outlasts the 0.5 s limit.
    QTest::newRow("probe hangs")
        << "exec sleep 30"
        << "HDF5 file refused: reading its layout and first projection did not end within 0.5 s : ";
    QTest::newRow("probe fails") << "exit 3"
                                 << "HDF5 file refused: the HDF5 library fails on it";
}

void TestFormats::probedInAChildFirst()
{
    QFETCH(QString, script);
    QFETCH(QString, problem);
    const QString tag = QString::fromLatin1(QTest::currentDataTag()).replace(' ', '-');
    const QString p = path(tag + ".h5");
    DataExchangeFixture f;
    QVERIFY(writeDataExchangeFixture(p, f));
    // QORM2_H5PROBE names the real probe program; the other rows put a shell script in its place.
    QString program = QStringLiteral(QORM2_H5PROBE);
    const QString runs = path(tag + ".runs");
    if (!script.isEmpty()) {
        program = path(tag + ".sh");
        QFile sh(program);
        QVERIFY(sh.open(QIODevice::WriteOnly));
        // The script appends its first argument, the file path, to the runs file and then does
        // what the row says.
        sh.write(QStringLiteral("#!/bin/sh\necho \"$1\" >> '%1'\n%2\n").arg(runs, script).toUtf8());
        sh.close();
        QVERIFY(sh.setPermissions(QFile::ReadOwner | QFile::ExeOwner));
    }
    // The limit of 500 matches the 0.5 s named in the hang message.
    setHdf5ProbeProgram(program, 500);
    const DataExchangeInfo first = probeDataExchange(p);
    // Asked twice here and once more by add, the probe must give the same answer each time.
    const DataExchangeInfo second = probeDataExchange(p);
    ImgDatas set;
    if (!problem.isEmpty()) {
        QTest::ignoreMessage(QtWarningMsg, qPrintable(first.problem));
        QTest::ignoreMessage(QtWarningMsg, qPrintable("File is not ready to access " + p));
    }
    // Frame 1 is added, so a loaded file must read beyond its first projection: 100 + 10 + 6 + 1 =
    // 117 at (1, 2).
    const bool added = set.add(p, 1);
    // Reset before the checks, so that a failing check leaves no script in place for later tests.
    setHdf5ProbeProgram(QString());
    QCOMPARE(first.ok, problem.isEmpty());
    QCOMPARE(added, problem.isEmpty());
    if (problem.isEmpty())
        QVERIFY2(first.problem.isEmpty(), qPrintable(first.problem));
    else
        QVERIFY2(first.problem.startsWith(problem) && first.problem.endsWith(" : " + p),
                 qPrintable(first.problem));
    QCOMPARE(second.problem, first.problem);
    if (added)
        QCOMPARE(rowOf(*set.image(0), 2)[1], f.data(1, 1, 2));
    // The probe ran once for the file, however often it was asked.
    if (!script.isEmpty()) {
        QFile r(runs);
        QVERIFY(r.open(QIODevice::ReadOnly));
        // A single line with the path shows that the probe ran once for the three requests.
        QCOMPARE(r.readAll(), (p + "\n").toUtf8());
    }
}

void TestFormats::floatTiffSliceEqualsDataFile()
{
    // A 40 x 40 result; the region reaches past it on the right and below,
    // and values outside the limits are cut to the offset.
    const int n = 40;
    std::vector<double> result(size_t(n) * n);
    for (int z = 0; z < n; ++z)
        for (int x = 0; x < n; ++x)
            result[size_t(z) * n + x] = std::sin(0.3 * x) * std::cos(0.2 * z) * 3 + 1e-3 * x;
    // The region runs from x 5.5 to 44 and z 2 to 43.5, past the 40 x 40 result. Values within
    // [lower, upper] = [-2, 2.5] stay, others become 0, and 0.75 is added to each.
    const double x0 = 5.5, z0 = 2, x1 = 44, z1 = 43.5, upper = 2.5, lower = -2, offset = 0.75;
    DataSaver saver;
    // The two outputs share their name parts and differ in extension, so they are saved in m_dir
    // as slice-E7-00012.dat and slice-E7-00012.tif.
    SavingData dat{QString(),
                   "slice",
                   "E7",
                   "00012",
                   ctDataText(result.data(), n, n, x0, z0, x1, z1, upper, lower, offset),
                   "dat",
                   {}};
    SavingData tif{QString(),
                   "slice",
                   "E7",
                   "00012",
                   floatTiffSlice(result.data(), n, n, x0, z0, x1, z1, upper, lower, offset),
                   "tif",
                   {}};
    dat.path = tif.path = m_dir.path();
    saver.saveData(&dat);
    saver.saveData(&tif);
    const QString datPath = path("slice-E7-00012.dat"), tifPath = path("slice-E7-00012.tif");
    QVERIFY(QFileInfo::exists(datPath) && QFileInfo::exists(tifPath));

    // libtiff reads the page on its own.
    TIFF *t = TIFFOpen(QFile::encodeName(tifPath).constData(), "r");
    QVERIFY(t);
    quint32 w = 0, h = 0;
    quint16 bits = 0, format = 0;
    char *description = nullptr;
    TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(t, TIFFTAG_IMAGELENGTH, &h);
    TIFFGetField(t, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetField(t, TIFFTAG_SAMPLEFORMAT, &format);
    TIFFGetField(t, TIFFTAG_IMAGEDESCRIPTION, &description);
    // x runs 5 .. 43, z 2 .. 43.
    QCOMPARE(w, 39u);
    QCOMPARE(h, 42u);
    QCOMPARE(bits, quint16(32));
    QCOMPARE(format, quint16(SAMPLEFORMAT_IEEEFP));
    // The description carries the whole-number bounds of the region: 5 2 43 43.
    QCOMPARE(QString::fromLatin1(description), QStringLiteral("qoRm2 slice 5 2 43 43"));
    std::vector<std::vector<float>> page(h, std::vector<float>(w));
    for (quint32 y = 0; y < h; ++y)
        QVERIFY(TIFFReadScanline(t, page[y].data(), y, 0) >= 0);
    // 0 means there is no second directory, so the file holds one page.
    QCOMPARE(TIFFReadDirectory(t), 0);
    TIFFClose(t);

    QFile f(datPath);
    QVERIFY(f.open(QIODevice::ReadOnly | QIODevice::Text));
    int lines = 0;
    while (!f.atEnd()) {
        // Lines starting with # are header lines; the others hold x, z and a value separated by
        // tabs.
        const QByteArray line = f.readLine().trimmed();
        if (line.startsWith('#'))
            continue;
        const QList<QByteArray> item = line.split('\t');
        QCOMPARE(item.size(), 3);
        const int x = item[0].toInt(), z = item[1].toInt();
        const double fromDat = item[2].toDouble();
        // Page row z - 2 and column x - 5, since the page starts at x 5 and z 2.
        const double v = page[size_t(z - 2)][size_t(x - 5)];
        // The data file keeps 6 digits, the page a float's 24 bits.
        QVERIFY2(near(v, fromDat, 1e-5, 1e-5),
                 qPrintable(QStringLiteral("%1 %2: %3 %4").arg(x).arg(z).arg(v).arg(fromDat)));
        // And both are the value itself, cut and offset.
        const double b = x < n && z < n ? result[size_t(z) * n + x] : 0.0;
        // Past the 40 x 40 result the value is 0, which the limits keep, so it reads 0.75. A peak
        // near 3 lies above 2.5 and also reads 0.75.
        const double truth = (b >= lower && b <= upper ? b : 0.0) + offset;
        QCOMPARE(v, float(truth));
        ++lines;
    }
    // One line per cell of the 39 x 42 region, 1638 in all.
    QCOMPARE(lines, 39 * 42);

    // The 3D view reads the true values back, as it does the data file.
    SliceData fromTif, fromText;
    QVERIFY(fromTif.load(tifPath));
    QVERIFY(fromText.load(datPath));
    // isImage is false, so the tif loads as values rather than as a picture.
    QVERIFY(!fromTif.isImage);
    QCOMPARE(fromTif.nx, fromText.nx);
    QCOMPARE(fromTif.ny, fromText.ny);
    // The tolerance is relative for values above 1 in magnitude and absolute below that.
    for (int y = 0; y < fromTif.ny; ++y)
        for (int x = 0; x < fromTif.nx; ++x)
            QVERIFY(std::abs(fromTif.value(x, y) - fromText.value(x, y))
                    <= 1e-5 * std::max(1.0, std::abs(fromText.value(x, y))));
}

// Runs the tests with a core application and no GUI.
QTEST_GUILESS_MAIN(TestFormats)
#include "tst_formats.moc"
