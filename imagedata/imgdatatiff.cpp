#include "imagedata/imgdata.h"

#include <QDateTime>
#include <QDebug>
#include <QFileInfo>

#include <tiffio.h>

#include <QtEndian>

#include <mutex>
#include <unordered_set>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

namespace {

// Keeps the first libtiff error of a file; warnings (unknown tags and the
// like) are dropped, since they do not stop a page from being read.
int keepFirstError(TIFF *, void *userData, const char *module, const char *fmt, va_list ap)
{
    auto *text = static_cast<QString *>(userData);
    if (text->isEmpty()) {
        char buf[512];
        std::vsnprintf(buf, sizeof buf, fmt, ap);
        *text = QString::fromLocal8Bit(module ? module : "") + QStringLiteral(": ")
                + QString::fromLocal8Bit(buf);
    }
    return 1;
}

int dropWarning(TIFF *, void *, const char *, const char *, va_list)
{
    return 1;
}

class TiffFile
{
public:
    explicit TiffFile(const QString &path)
    {
        TIFFOpenOptions *opts = TIFFOpenOptionsAlloc();
        TIFFOpenOptionsSetErrorHandlerExtR(opts, keepFirstError, &error);
        TIFFOpenOptionsSetWarningHandlerExtR(opts, dropWarning, nullptr);
        // A corrupt header must not make libtiff allocate gigabytes.
        TIFFOpenOptionsSetMaxSingleMemAlloc(opts, tmsize_t(1) << 30);
        tif = TIFFOpenExt(QFile::encodeName(path).constData(), "r", opts);
        TIFFOpenOptionsFree(opts);
    }
    ~TiffFile()
    {
        if (tif)
            TIFFClose(tif);
    }
    TiffFile(const TiffFile &) = delete;
    TiffFile &operator=(const TiffFile &) = delete;

    TIFF *tif = nullptr;
    QString error; // must outlive tif: libtiff holds a pointer to it
};

struct Layout
{
    int width = 0;
    int height = 0;
    PixelKind kind = PixelKind::None;
    quint16 compression = COMPRESSION_NONE;
    bool tiled = false;
    QString problem;
};

PixelKind kindOf(quint16 bits, quint16 format)
{
    if (format == SAMPLEFORMAT_UINT) {
        if (bits == 8)
            return PixelKind::U8;
        if (bits == 16)
            return PixelKind::U16;
        if (bits == 32)
            return PixelKind::U32;
    } else if (format == SAMPLEFORMAT_INT) {
        if (bits == 8)
            return PixelKind::I8;
        if (bits == 16)
            return PixelKind::I16;
        if (bits == 32)
            return PixelKind::I32;
    } else if (format == SAMPLEFORMAT_IEEEFP) {
        if (bits == 32)
            return PixelKind::F32;
        if (bits == 64)
            return PixelKind::F64;
    }
    return PixelKind::None;
}

Layout readLayout(TIFF *tif)
{
    Layout l;
    quint32 w = 0, h = 0;
    quint16 spp = 1, bits = 1, format = SAMPLEFORMAT_UINT, photometric = PHOTOMETRIC_MINISBLACK;
    if (!TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w) || !TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h)) {
        l.problem = QStringLiteral("TIFF page without image size");
        return l;
    }
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &spp);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &format);
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &l.compression);
    const bool hasPhotometric = TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
    l.tiled = TIFFIsTiled(tif);
    l.kind = kindOf(bits, format);

    if (spp != 1)
        l.problem =
            QStringLiteral("TIFF with %1 samples per pixel is not supported (grey only)").arg(spp);
    else if (hasPhotometric && photometric != PHOTOMETRIC_MINISBLACK
             && photometric != PHOTOMETRIC_MINISWHITE)
        l.problem =
            QStringLiteral("TIFF photometric interpretation %1 is not supported (grey only)")
                .arg(photometric);
    else if (l.kind == PixelKind::None)
        l.problem = QStringLiteral("TIFF samples of %1 bits in format %2 are not supported")
                        .arg(bits)
                        .arg(format);
    else if (!TIFFIsCODECConfigured(l.compression))
        l.problem = QStringLiteral("TIFF compression %1 is not supported").arg(l.compression);
    else if (!imageSizeAcceptable(w, h))
        l.problem = QStringLiteral("Image size %1 x %2 is out of range").arg(w).arg(h);
    else if (TIFFScanlineSize64(tif) != quint64(w) * quint64(bytesOfKind(l.kind)))
        l.problem = QStringLiteral("TIFF scan line size does not match its width");
    if (l.problem.isEmpty()) {
        l.width = int(w);
        l.height = int(h);
    }
    return l;
}

void toLittleEndian(QByteArray &buffer, PixelKind kind)
{
    if constexpr (Q_BYTE_ORDER == Q_BIG_ENDIAN) {
        const int b = bytesOfKind(kind);
        char *p = buffer.data();
        for (qsizetype i = 0; i + b <= buffer.size(); i += b)
            std::reverse(p + i, p + i + b);
    } else {
        Q_UNUSED(buffer);
        Q_UNUSED(kind);
    }
}

// Grows `buffer` to `size` bytes, doubling its capacity up to `limit`, so
// rows appended one at a time cost few reallocations.
void growTo(QByteArray &buffer, qint64 size, qint64 limit)
{
    if (size > buffer.capacity())
        buffer.reserve(qsizetype(std::min(limit, std::max(size, 2 * qint64(buffer.capacity())))));
    buffer.resize(qsizetype(size));
}

// Row by row, until a row fails to decode: the buffer grows only with what
// decodes, so a strip claiming gigabytes in a small file costs little, and
// the rows of a cut strip before the cut are kept.
void decodeStrips(TIFF *tif, int height, qint64 rowBytes, QByteArray &out)
{
    const qint64 total = height * rowBytes;
    for (int y = 0; y < height; ++y) {
        growTo(out, (y + 1) * rowBytes, total);
        if (TIFFReadScanline(tif, out.data() + y * rowBytes, quint32(y), 0) < 0) {
            out.resize(qsizetype(y * rowBytes));
            return;
        }
    }
}

// Band of tiles by band: a band is kept when one of its tiles decodes (the
// others read as 0) and the first band without one ends the page, so the
// buffer grows only with what decodes. True when a tile was lost.
bool decodeTiles(TIFF *tif, int width, int height, int bps, quint32 tileWidth, quint32 tileLength,
                 QByteArray &out)
{
    const qint64 rowBytes = qint64(width) * bps;
    const qint64 total = height * rowBytes;
    const tmsize_t tileSize = tmsize_t(tileWidth) * tileLength * bps;
    QByteArray tile(qsizetype(tileSize), Qt::Uninitialized);
    bool lost = false;
    for (qint64 top = 0; top < height; top += tileLength) {
        const qint64 rows = std::min<qint64>(tileLength, height - top);
        bool kept = false;
        for (qint64 x = 0; x < width; x += tileWidth) {
            if (TIFFReadTile(tif, tile.data(), quint32(x), quint32(top), 0, 0) != tileSize) {
                lost = true;
                continue;
            }
            if (!kept) {
                growTo(out, (top + rows) * rowBytes, total);
                std::memset(out.data() + top * rowBytes, 0, size_t(rows * rowBytes));
                kept = true;
            }
            char *band = out.data() + top * rowBytes;
            const qint64 n = std::min<qint64>(tileWidth, width - x) * bps;
            for (qint64 r = 0; r < rows; ++r)
                std::memcpy(band + r * rowBytes + x * bps, tile.constData() + r * tileWidth * bps,
                            size_t(n));
        }
        if (!kept)
            break;
    }
    return lost;
}

// Where each page's directory starts, for the one stack listed last. Going
// to page k through the chain of directories reads the k before it, so
// listing a stack page by page would read its directories N^2 / 2 times.
struct PageOffsets
{
    QString path;
    qint64 size = -1;
    QDateTime modified;
    std::vector<quint64> offsets;
};

std::mutex g_offsetsLock;
PageOffsets g_offsets;

// A directory chain longer than this is no stack: the file is refused.
constexpr int kMaxPages = 1 << 20;

struct PageChain
{
    std::vector<quint64> offsets;
    bool tooLong = false;
};

// Walks the chain of directories from the header, reading only each
// directory's entry count and its link to the next: libtiff would parse
// every directory whole, a second per ten thousand pages. The chain ends
// at a link of 0, one out of the file, or one back to a directory met
// before (a loop). Pages are checked one by one when they are opened.
PageChain readPageOffsets(const QString &path)
{
    PageChain chain;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return chain;
    const qint64 size = f.size();
    uchar head[16] = {};
    if (f.read(reinterpret_cast<char *>(head), 16) < 8)
        return chain;
    const bool little = head[0] == 'I';
    const auto u16 = [little](const uchar *b) {
        return little ? qFromLittleEndian<quint16>(b) : qFromBigEndian<quint16>(b);
    };
    const auto u32 = [little](const uchar *b) {
        return little ? qFromLittleEndian<quint32>(b) : qFromBigEndian<quint32>(b);
    };
    const auto u64 = [little](const uchar *b) {
        return little ? qFromLittleEndian<quint64>(b) : qFromBigEndian<quint64>(b);
    };
    const bool big = u16(head + 2) == 43;
    const int countBytes = big ? 8 : 2, entryBytes = big ? 20 : 12, linkBytes = big ? 8 : 4;
    quint64 at = big ? u64(head + 8) : u32(head + 4);
    // Directories mostly follow one another: read in windows of 64 KiB.
    QByteArray window;
    qint64 windowStart = 0;
    const auto bytesAt = [&](quint64 offset, int n) -> const uchar * {
        if (offset + quint64(n) > quint64(size))
            return nullptr;
        const qint64 from = qint64(offset);
        if (from < windowStart || from + n > windowStart + window.size()) {
            if (!f.seek(from))
                return nullptr;
            window = f.read(64 << 10);
            windowStart = from;
            if (window.size() < n)
                return nullptr;
        }
        return reinterpret_cast<const uchar *>(window.constData()) + (from - windowStart);
    };
    std::unordered_set<quint64> seen;
    while (at >= 8 && seen.insert(at).second) {
        if (int(chain.offsets.size()) == kMaxPages) {
            chain.tooLong = true;
            break;
        }
        const uchar *count = bytesAt(at, countBytes);
        if (!count)
            break;
        const quint64 entries = big ? u64(count) : u16(count);
        if (entries == 0 || entries > 65535)
            break;
        chain.offsets.push_back(at);
        const uchar *link =
            bytesAt(at + quint64(countBytes) + entries * quint64(entryBytes), linkBytes);
        if (!link)
            break;
        at = big ? u64(link) : u32(link);
    }
    return chain;
}

// The cached directory offset of page k of the file, 0 when not known.
quint64 cachedOffset(const QString &path, int k)
{
    const QFileInfo info(path);
    std::lock_guard<std::mutex> lock(g_offsetsLock);
    if (g_offsets.path != path || g_offsets.size != info.size()
        || g_offsets.modified != info.lastModified() || k < 0
        || size_t(k) >= g_offsets.offsets.size())
        return 0;
    return g_offsets.offsets[size_t(k)];
}

} // namespace

ImgDataTiff::~ImgDataTiff()
{
    releaseFrame();
}

void ImgDataTiff::init()
{
    releaseFrame();
}

void ImgDataTiff::releaseFrame()
{
    m_frameMap.reset();
    m_decoded = QByteArray();
    m_view = PixelView();
    if (m_file.isOpen())
        m_file.close();
}

int ImgDataTiff::pageCount(const QString &path, QString *problem)
{
    if (refusedAsNotRegular(path))
        return 0;
    const QFileInfo info(path);
    {
        // The first page must be one libtiff reads.
        TiffFile f(path);
        if (!f.tif)
            return 0;
    }
    PageChain chain = readPageOffsets(path);
    if (chain.tooLong) {
        const QString text = QStringLiteral("TIFF file has more than %1 pages; it is not read : %2")
                                 .arg(kMaxPages)
                                 .arg(path);
        qWarning().noquote() << text;
        if (problem)
            *problem = text;
        return 0;
    }
    const int n = std::max(int(chain.offsets.size()), 1);
    std::lock_guard<std::mutex> lock(g_offsetsLock);
    g_offsets = PageOffsets{path, info.size(), info.lastModified(), std::move(chain.offsets)};
    return n;
}

qint64 ImgDataTiff::firstPageHeapBytes(const QString &path, int &w, int &h)
{
    w = h = 0;
    if (refusedAsNotRegular(path))
        return -1;
    TiffFile f(path);
    if (!f.tif)
        return -1;
    const Layout l = readLayout(f.tif);
    if (!l.problem.isEmpty())
        return -1;
    w = l.width;
    h = l.height;
    const bool mappable = Q_BYTE_ORDER == Q_LITTLE_ENDIAN && !l.tiled
                          && l.compression == COMPRESSION_NONE && !TIFFIsByteSwapped(f.tif);
    return mappable ? 0 : qint64(w) * h * bytesOfKind(l.kind);
}

bool ImgDataTiff::readProps(const QString &path, int &w, int &h)
{
    w = h = 0;
    if (refusedAsNotRegular(path))
        return false;
    TiffFile f(path);
    if (!f.tif) {
        qDebug().noquote() << "Can not open TIFF file" << path << f.error;
        openProblem = f.error.isEmpty() ? QStringLiteral("libtiff cannot open it") : f.error;
        return false;
    }
    const Layout l = readLayout(f.tif);
    if (!l.problem.isEmpty()) {
        qDebug().noquote() << l.problem << path;
        openProblem = l.problem;
        return false;
    }
    w = l.width;
    h = l.height;
    return true;
}

bool ImgDataTiff::openData()
{
    releaseFrame();
    TiffFile f(filePath);
    if (!f.tif) {
        qDebug().noquote() << "Can not open TIFF file" << filePath << f.error;
        openProblem = f.error.isEmpty() ? QStringLiteral("libtiff cannot open it") : f.error;
        return false;
    }
    const quint64 offset = cachedOffset(filePath, frameIndex);
    const bool atPage = offset ? TIFFSetSubDirectory(f.tif, offset) != 0
                               : frameIndex >= 0 && frameIndex <= 65535
                                     && TIFFSetDirectory(f.tif, tdir_t(frameIndex));
    if (!atPage) {
        openProblem = QStringLiteral("TIFF page %1 does not exist").arg(frameIndex);
        qDebug().noquote() << openProblem << filePath;
        return false;
    }
    const Layout l = readLayout(f.tif);
    if (!l.problem.isEmpty()) {
        qDebug().noquote() << l.problem << filePath;
        openProblem = l.problem;
        return false;
    }
    // A later page may have a size of its own.
    width = l.width;
    height = l.height;
    const int bps = bytesOfKind(l.kind);
    const qint64 rowBytes = qint64(width) * bps;
    const qint64 pixels = qint64(width) * height;
    m_view.kind = l.kind;

    // Fast path for detector files: uncompressed strips lying back to back
    // in the host's byte order are used straight from the page cache.
    if (Q_BYTE_ORDER == Q_LITTLE_ENDIAN && !l.tiled && l.compression == COMPRESSION_NONE
        && !TIFFIsByteSwapped(f.tif)) {
        quint64 *offsets = nullptr;
        quint64 *counts = nullptr;
        quint32 rowsPerStrip = quint32(height);
        TIFFGetFieldDefaulted(f.tif, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
        const quint32 strips = TIFFNumberOfStrips(f.tif);
        bool contiguous = strips > 0 && rowsPerStrip > 0
                          && TIFFGetField(f.tif, TIFFTAG_STRIPOFFSETS, &offsets) && offsets
                          && TIFFGetField(f.tif, TIFFTAG_STRIPBYTECOUNTS, &counts) && counts;
        for (quint32 s = 0; contiguous && s + 1 < strips; ++s) {
            const qint64 rows = std::min<qint64>(rowsPerStrip, height - qint64(s) * rowsPerStrip);
            contiguous =
                counts[s] == quint64(rows * rowBytes) && offsets[s + 1] == offsets[s] + counts[s];
        }
        m_file.setFileName(filePath);
        if (contiguous && m_file.open(QIODevice::ReadOnly)) {
            const qint64 start = qint64(std::min<quint64>(offsets[0], quint64(m_file.size())));
            const qint64 have = std::clamp<qint64>(m_file.size() - start, 0, pixels * bps);
            m_file.close();
            // Mapped once now, so a page that cannot be mapped is decoded.
            auto map = have >= bps ? std::make_unique<FrameMap>(filePath, start, have) : nullptr;
            QString mapFailure;
            if (map && FramePin(*map, &mapFailure).data()) {
                m_frameMap = std::move(map);
                m_view.available = have / bps;
            }
        }
    }

    if (!m_frameMap) {
        quint32 tileWidth = 0, tileLength = 0;
        if (l.tiled) {
            TIFFGetField(f.tif, TIFFTAG_TILEWIDTH, &tileWidth);
            TIFFGetField(f.tif, TIFFTAG_TILELENGTH, &tileLength);
        }
        const qint64 tileBytes = l.tiled ? qint64(TIFFTileSize64(f.tif)) : 0;
        // Checked before anything is allocated: the header's claim is all
        // that is known of the decoded size.
        const qint64 need = pixels * bps + tileBytes;
        if (need > kMaxDecodedImageBytes) {
            qWarning().noquote() << QStringLiteral("TIFF page %1 would take %2 MiB to decode, more "
                                                   "than the %3 MiB one image may take")
                                        .arg(frameIndex)
                                        .arg((need + (1 << 20) - 1) >> 20)
                                        .arg(kMaxDecodedImageBytes >> 20)
                                 << filePath;
            releaseFrame();
            return false;
        }
        try {
            if (!l.tiled) {
                decodeStrips(f.tif, height, rowBytes, m_decoded);
            } else if (tileWidth > 0 && tileLength > 0
                       && tileBytes == qint64(tileWidth) * tileLength * bps
                       && decodeTiles(f.tif, width, height, bps, tileWidth, tileLength,
                                      m_decoded)) {
                qWarning().noquote()
                    << QStringLiteral("TIFF page %1 has unreadable tiles; they read as 0")
                           .arg(frameIndex)
                    << filePath;
            }
        } catch (const std::bad_alloc &) {
            qWarning().noquote() << QStringLiteral(
                                        "Not enough memory to decode TIFF page %1 (%2 MiB)")
                                        .arg(frameIndex)
                                        .arg((need + (1 << 20) - 1) >> 20)
                                 << filePath;
            releaseFrame();
            return false;
        }
        toLittleEndian(m_decoded, l.kind);
        m_view.data = reinterpret_cast<const uchar *>(m_decoded.constData());
        m_view.available = m_decoded.size() / bps;
    }

    if (m_view.available <= 0) {
        qDebug().noquote() << "TIFF page holds no readable pixel data" << filePath << f.error;
        openProblem = QStringLiteral("the page holds no readable pixel data")
                      + (f.error.isEmpty() ? QString() : QStringLiteral(": ") + f.error);
        releaseFrame();
        return false;
    }
    return true;
}

FrameListing listTiffFrames(const QString &path)
{
    FrameListing l;
    l.frames = ImgDataTiff::pageCount(path, &l.problem);
    if (l.frames < 2)
        return l;
    int w = 0, h = 0;
    const qint64 pageBytes = ImgDataTiff::firstPageHeapBytes(path, w, h);
    // An unreadable first page tells why when it is read.
    if (pageBytes >= 0) {
        l.claimFrames = l.frames;
        l.claimWidth = w;
        l.claimHeight = h;
        l.claimFrameBytes = pageBytes;
        l.claimRefusal = QStringLiteral("TIFF stack refused: its ");
    }
    return l;
}
