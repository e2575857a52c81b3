/*
 * Builds TIFF files for the reader tests in two ways: writeTiff drives libtiff from a TiffLayout,
 * while lyingTiff assembles the bytes by hand so its header can claim more pixels than its strip
 * holds. Every pixel value comes from tiffValue, so a test can recompute what any pixel of any
 * page should read as. tiffRow turns those values into one row of raw samples, which writeTiff
 * writes as scanlines or copies into tiles. lzwLiterals gives lyingTiff an LZW strip without an
 * encoder.
 */
#pragma once

// TIFF files written with libtiff for the reader tests.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QtEndian>

#include <tiffio.h>

#include <cstring>
#include <vector>

struct TiffLayout
{
    int width = 5;
    int height = 4;
    int bits = 16;
    int format = SAMPLEFORMAT_UINT;
    int compression = COMPRESSION_NONE;
    int rowsPerStrip = 0; // 0: libtiff's default
    int tile = 0;         // tile side (multiple of 16) instead of strips
    bool bigEndian = false;
    int samples = 1;
    int photometric = PHOTOMETRIC_MINISBLACK;
    int pages = 1;
    bool bigTiff = false;
    int firstPage = 0; // page p holds the values of page firstPage + p
};

// The value test pixel (x, y) of page p holds, representable in every format.
inline double tiffValue(const TiffLayout &s, int x, int y, int p)
{
    // E.g. width 5, pixel (2, 1), page 1: (5 + 2) % 100 + 3 = 10, stored as -40 for signed
    // integers and 10.25 for floats.
    const double v = (y * s.width + x) % 100 + 3 * p;
    return s.format == SAMPLEFORMAT_INT ? v - 50 : s.format == SAMPLEFORMAT_IEEEFP ? v + 0.25 : v;
}

template <class T>
void fillTiffRow(const TiffLayout &s, int y, int p, std::vector<unsigned char> &row)
{
    for (int x = 0; x < s.width; ++x)
        for (int c = 0; c < s.samples; ++c) {
            const T v = T(tiffValue(s, x, y, p));
            // Samples are interleaved: every sample of a pixel gets the same value, in the
            // machine's byte order, at byte (x * samples + c) * sizeof(T).
            std::memcpy(row.data() + (size_t(x) * s.samples + c) * sizeof(T), &v, sizeof(T));
        }
}

inline void tiffRow(const TiffLayout &s, int y, int p, std::vector<unsigned char> &row)
{
    // The row is resized and zeroed on each call, so a bits and format pair matched by no branch
    // below, such as 64-bit integers, stays all zeros; floats of any width but 32 become double.
    row.assign(size_t(s.width) * s.samples * (s.bits / 8), 0);
    const bool i = s.format == SAMPLEFORMAT_INT, f = s.format == SAMPLEFORMAT_IEEEFP;
    if (f && s.bits == 32)
        fillTiffRow<float>(s, y, p, row);
    else if (f)
        fillTiffRow<double>(s, y, p, row);
    else if (s.bits == 8)
        i ? fillTiffRow<int8_t>(s, y, p, row) : fillTiffRow<uint8_t>(s, y, p, row);
    else if (s.bits == 16)
        i ? fillTiffRow<int16_t>(s, y, p, row) : fillTiffRow<uint16_t>(s, y, p, row);
    else if (s.bits == 32)
        i ? fillTiffRow<int32_t>(s, y, p, row) : fillTiffRow<uint32_t>(s, y, p, row);
}

inline bool writeTiff(const QString &path, const TiffLayout &s)
{
    // The 'b' and 'l' mode letters choose big- or little-endian byte order, and '8' makes a
    // BigTIFF.
    const char *mode = s.bigTiff ? (s.bigEndian ? "wb8" : "wl8") : (s.bigEndian ? "wb" : "wl");
    TIFF *t = TIFFOpen(QFile::encodeName(path).constData(), mode);
    if (!t)
        return false;
    std::vector<unsigned char> row;
    for (int page = 0; page < s.pages; ++page) {
        const int p = s.firstPage + page;
        // Tags are set again for each page because TIFFWriteDirectory ends the current directory
        // and the next one starts empty.
        TIFFSetField(t, TIFFTAG_IMAGEWIDTH, s.width);
        TIFFSetField(t, TIFFTAG_IMAGELENGTH, s.height);
        TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, s.bits);
        TIFFSetField(t, TIFFTAG_SAMPLEFORMAT, s.format);
        TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, s.samples);
        TIFFSetField(t, TIFFTAG_PHOTOMETRIC, s.photometric);
        TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(t, TIFFTAG_COMPRESSION, s.compression);
        if (s.photometric == PHOTOMETRIC_PALETTE) {
            // Palette images need a colour map of 2^bits entries per channel; here all entries are
            // zero.
            std::vector<uint16_t> map(size_t(1) << s.bits, 0);
            TIFFSetField(t, TIFFTAG_COLORMAP, map.data(), map.data(), map.data());
        }
        if (s.pages > 1) {
            TIFFSetField(t, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
            TIFFSetField(t, TIFFTAG_PAGENUMBER, page, s.pages);
        }
        if (s.tile) {
            TIFFSetField(t, TIFFTAG_TILEWIDTH, s.tile);
            TIFFSetField(t, TIFFTAG_TILELENGTH, s.tile);
            const size_t bpp = size_t(s.samples) * (s.bits / 8);
            std::vector<unsigned char> tile(size_t(s.tile) * s.tile * bpp);
            for (int ty = 0; ty < s.height; ty += s.tile)
                for (int tx = 0; tx < s.width; tx += s.tile) {
                    // Edge tiles are padded with zeros: the tile is cleared, then only rows below
                    // height and n pixels of each row are copied, e.g. width 20 with 16-pixel
                    // tiles gives n = 4 at tx = 16.
                    std::fill(tile.begin(), tile.end(), 0);
                    for (int y = ty; y < std::min(s.height, ty + s.tile); ++y) {
                        tiffRow(s, y, p, row);
                        const int n = std::min(s.tile, s.width - tx);
                        std::memcpy(tile.data() + size_t(y - ty) * s.tile * bpp,
                                    row.data() + size_t(tx) * bpp, size_t(n) * bpp);
                    }
                    if (TIFFWriteTile(t, tile.data(), uint32_t(tx), uint32_t(ty), 0, 0) < 0)
                        return TIFFClose(t), false;
                }
        } else {
            // Rows per strip must be set before the first scanline; 0 lets libtiff choose.
            TIFFSetField(t, TIFFTAG_ROWSPERSTRIP,
                         s.rowsPerStrip ? uint32_t(s.rowsPerStrip) : TIFFDefaultStripSize(t, 0));
            for (int y = 0; y < s.height; ++y) {
                tiffRow(s, y, p, row);
                if (TIFFWriteScanline(t, row.data(), uint32_t(y), 0) < 0)
                    return TIFFClose(t), false;
            }
        }
        TIFFWriteDirectory(t);
    }
    TIFFClose(t);
    return true;
}

// LZW as TIFF decodes it, made of literal codes only: Clear, one code per
// byte, End of information, 9 bits each with the first bit most
// significant. Under 250 bytes the code width never grows past 9.
inline QByteArray lzwLiterals(const QByteArray &bytes)
{
    // Code 256 is Clear and 257 is End of information; codes 0 to 255 are the literal bytes.
    std::vector<int> codes{256};
    for (char b : bytes)
        codes.push_back(int(uchar(b)));
    codes.push_back(257);
    QByteArray out;
    quint32 bits = 0;
    int pending = 0;
    for (int c : codes) {
        // Only the low `pending` bits (never more than 16) are still unwritten, so bits shifted
        // out of the 32-bit word lose nothing. E.g. 56 zero bytes make 58 codes, 522 bits, 65 full
        // bytes and one padded, 66 in all.
        bits = (bits << 9) | quint32(c);
        pending += 9;
        while (pending >= 8) {
            out += char((bits >> (pending - 8)) & 0xFF);
            pending -= 8;
        }
    }
    // The last byte is padded on the right with zero bits.
    if (pending > 0)
        out += char((bits << (8 - pending)) & 0xFF);
    return out;
}

// A little-endian one-strip TIFF built byte by byte whose header claims
// width x height samples while its strip holds only `strip` (byte count
// honest): libtiff's own writer would not make such a file.
inline QByteArray lyingTiff(quint32 width, quint32 height, int bits, int format, int compression,
                            const QByteArray &strip)
{
    QByteArray f("II*\0", 4);
    auto u16 = [&f](quint32 v) {
        f += char(v & 0xFF);
        f += char((v >> 8) & 0xFF);
    };
    auto u32 = [&](quint32 v) {
        u16(v & 0xFFFF);
        u16(v >> 16);
    };
    auto entry = [&](int tag, int type, quint32 value) {
        u16(quint32(tag));
        u16(quint32(type));
        u32(1);
        // A SHORT (type 3) value fills the first two bytes of the 4-byte value field; a LONG (type
        // 4) fills all four.
        if (type == 3) {
            u16(value);
            u16(0);
        } else {
            u32(value);
        }
    };
    const int entries = 10;
    // The strip follows the single directory: 8-byte header, 2-byte count, 12 bytes per entry and
    // a 4-byte next offset, so 134.
    const quint32 stripAt = 8 + 2 + entries * 12 + 4;
    u32(8);
    u16(entries);
    // Entries go in rising tag order, as TIFF requires.
    entry(256, 4, width);
    entry(257, 4, height);
    entry(258, 3, quint32(bits));
    entry(259, 3, quint32(compression));
    entry(262, 3, 1); // min-is-black
    entry(273, 4, stripAt);
    entry(277, 3, 1);
    entry(278, 4, height); // one strip
    entry(279, 4, quint32(strip.size()));
    entry(339, 3, quint32(format));
    // A next-directory offset of 0 ends the file after one page.
    u32(0);
    return f + strip;
}
