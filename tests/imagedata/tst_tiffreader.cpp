/*
 * Checks the TIFF reader against files written by the fixture's writeTiff and, for damaged files,
 * against bytes built by hand. Data-driven rows pair a TiffLayout with a page. variants opens that
 * page, compares every pixel, read by row and by column, with tiffValue, and checks whether the
 * reader reports the file as mapped. refused expects open to fail and log a debug message. The two
 * truncation cases expect open to succeed, a warning that counts the pixels present, and zeros for
 * the rest.
 */
#include "imagedata/imgdata.h"

#include "tiffixture.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// Lets TiffLayout travel through QTest data columns and QFETCH.
Q_DECLARE_METATYPE(TiffLayout)

class TestTiffReader : public QObject
{
    Q_OBJECT

private:
    // Lives as long as the test object, so every row writes into the same directory and reuses the
    // same file name, v.tif or r.tif.
    QTemporaryDir m_dir;

private slots:
    void variants_data();
    void variants();
    void refused_data();
    void refused();
    void truncatedStrips();
    void cutCompressedStrip();
};

void TestTiffReader::variants_data()
{
    QTest::addColumn<TiffLayout>("layout");
    QTest::addColumn<int>("page");
    QTest::addColumn<bool>("mapped");

    // Builds a default layout with only sample size and format set, so the first eight rows differ
    // in nothing else.
    auto s = [](int bits, int format) {
        TiffLayout t;
        t.bits = bits;
        t.format = format;
        return t;
    };
    QTest::newRow("u8") << s(8, SAMPLEFORMAT_UINT) << 0 << true;
    QTest::newRow("i8") << s(8, SAMPLEFORMAT_INT) << 0 << true;
    QTest::newRow("u16") << s(16, SAMPLEFORMAT_UINT) << 0 << true;
    QTest::newRow("i16") << s(16, SAMPLEFORMAT_INT) << 0 << true;
    QTest::newRow("u32") << s(32, SAMPLEFORMAT_UINT) << 0 << true;
    QTest::newRow("i32") << s(32, SAMPLEFORMAT_INT) << 0 << true;
    QTest::newRow("f32") << s(32, SAMPLEFORMAT_IEEEFP) << 0 << true;
    QTest::newRow("f64") << s(64, SAMPLEFORMAT_IEEEFP) << 0 << true;

    // From here the rows use a 37 x 23 image in 5-row strips, so the last strip holds only 3 rows
    // (23 = 4 x 5 + 3).
    TiffLayout strips = s(16, SAMPLEFORMAT_UINT);
    strips.width = 37;
    strips.height = 23;
    strips.rowsPerStrip = 5;
    QTest::newRow("u16 strips of 5 rows") << strips << 0 << true;
    // The mapped column gives what ImgDataTiff is expected to report: true only for the
    // uncompressed little-endian stripped rows, false for the big-endian, compressed and tiled
    // ones.
    TiffLayout big = strips;
    big.bigEndian = true;
    QTest::newRow("u16 big-endian") << big << 0 << false;
    TiffLayout lzw = strips;
    lzw.compression = COMPRESSION_LZW;
    QTest::newRow("u16 LZW") << lzw << 0 << false;
    TiffLayout zip = strips;
    zip.compression = COMPRESSION_ADOBE_DEFLATE;
    zip.format = SAMPLEFORMAT_IEEEFP;
    zip.bits = 32;
    QTest::newRow("f32 deflate") << zip << 0 << false;
    TiffLayout tiled = strips;
    // 16-pixel tiles over 37 x 23 need 3 x 2 tiles, and the right and bottom tiles lie partly
    // outside the image.
    tiled.tile = 16;
    QTest::newRow("u16 tiled, partial tiles") << tiled << 0 << false;
    TiffLayout tiledF = tiled;
    tiledF.bits = 64;
    tiledF.format = SAMPLEFORMAT_IEEEFP;
    tiledF.bigEndian = true;
    QTest::newRow("f64 tiled big-endian") << tiledF << 0 << false;
    TiffLayout pages = strips;
    pages.pages = 3;
    // Page 2 is opened, so the values must come from the third page; tiffValue is given the page
    // as well.
    QTest::newRow("page 2 of 3") << pages << 2 << true;
    TiffLayout white = s(16, SAMPLEFORMAT_UINT);
    white.photometric = PHOTOMETRIC_MINISWHITE;
    // The expected values are the stored ones, so min-is-white data must not be inverted.
    QTest::newRow("min-is-white raw values") << white << 0 << true;
}

void TestTiffReader::variants()
{
    QFETCH(TiffLayout, layout);
    QFETCH(int, page);
    QFETCH(bool, mapped);
    const QString p = m_dir.filePath(QStringLiteral("v.tif"));
    QVERIFY(writeTiff(p, layout));
    // The format is recognised from the file itself, and pageCount must agree with layout.pages.
    QCOMPARE(imageFormatOf(p), imageFormatNamed("TIFF"));
    QCOMPARE(ImgDataTiff::pageCount(p), layout.pages);
    std::unique_ptr<ImgData> img = imageFormatNamed("TIFF")->make();
    img->filePath = p;
    QVERIFY(img->open(page));
    QCOMPARE(img->width, layout.width);
    QCOMPARE(img->height, layout.height);
    // The static_cast assumes that make() for "TIFF" builds an ImgDataTiff.
    QCOMPARE(static_cast<ImgDataTiff *>(img.get())->mapped(), mapped);
    // Each buffer has one spare element and is filled with -1, so a read that writes past the row
    // would change that sentinel.
    std::vector<double> row(size_t(layout.width) + 1, -1), col(size_t(layout.height) + 1, -1);
    for (int y = 0; y < layout.height; ++y) {
        img->readRow(y, row.data());
        for (int x = 0; x < layout.width; ++x)
            QCOMPARE(row[size_t(x)], tiffValue(layout, x, y, page));
    }
    // Checked only after the last row; the column buffer's spare element is not checked.
    QCOMPARE(row[size_t(layout.width)], -1.0); // nothing written past the row
    // A column takes one pixel from every row, so for stripped and tiled files it crosses every
    // strip or tile.
    for (int x = 0; x < layout.width; ++x) {
        img->readColumn(x, col.data());
        for (int y = 0; y < layout.height; ++y)
            QCOMPARE(col[size_t(y)], tiffValue(layout, x, y, page));
    }
}

void TestTiffReader::refused_data()
{
    // The message is escaped into a regular expression, so it only has to appear somewhere within
    // a debug message.
    QTest::addColumn<TiffLayout>("layout");
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("message");
    TiffLayout rgb;
    rgb.bits = 8;
    rgb.samples = 3;
    rgb.photometric = PHOTOMETRIC_RGB;
    QTest::newRow("RGB") << rgb << 0 << "TIFF with 3 samples per pixel is not supported";
    TiffLayout palette;
    palette.bits = 8;
    palette.photometric = PHOTOMETRIC_PALETTE;
    // 3 is the TIFF standard's code for palette colour, which the reader refuses.
    QTest::newRow("palette") << palette << 0 << "TIFF photometric interpretation 3";
    TiffLayout wide;
    wide.bits = 64;
    // Format 1 is unsigned integer in the TIFF standard; 64-bit samples are expected only as
    // floats.
    QTest::newRow("64-bit integers") << wide << 0 << "TIFF samples of 64 bits in format 1";
    TiffLayout one;
    // A default layout has one page, so page 3 is past the end; this is the only row with page > 0
    // and so the only one that also expects the failed-open message.
    QTest::newRow("page past the end") << one << 3 << "TIFF page 3 does not exist";
}

void TestTiffReader::refused()
{
    QFETCH(TiffLayout, layout);
    QFETCH(int, page);
    QFETCH(QString, message);
    const QString p = m_dir.filePath(QStringLiteral("r.tif"));
    QVERIFY(writeTiff(p, layout));
    // ignoreMessage also fails the test if the message never comes, so the refusal has to be
    // logged and not only returned.
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QRegularExpression::escape(message)));
    if (page > 0)
        QTest::ignoreMessage(QtDebugMsg, qPrintable("Can not open ImgData " + p));
    std::unique_ptr<ImgData> img = imageFormatNamed("TIFF")->make();
    img->filePath = p;
    // A failed open must leave ready false as well as return false.
    QVERIFY(!img->open(page));
    QVERIFY(!img->ready);
}

void TestTiffReader::truncatedStrips()
{
    // A hand-made 16 x 10 u16 TIFF with its directory before the pixels, cut
    // after 96 pixels: a detector file whose writing was interrupted.
    QByteArray f("II*\0", 4);
    // "II" marks a little-endian TIFF, so these helpers append 16- and 32-bit values low byte
    // first.
    auto u16 = [&f](int v) {
        f += char(v & 0xFF);
        f += char(v >> 8);
    };
    auto u32 = [&](qint64 v) {
        u16(int(v & 0xFFFF));
        u16(int(v >> 16));
    };
    // Appends one 12-byte directory entry with a count of 1; a type 3 (SHORT) value fills two
    // bytes and is padded with two zero bytes, and a type 4 (LONG) value fills all four.
    auto entry = [&](int tag, int type, qint64 value) {
        u16(tag);
        u16(type);
        u32(1);
        if (type == 3) {
            u16(int(value));
            u16(0);
        } else {
            u32(value);
        }
    };
    // The first directory starts right after the 8-byte header, which puts it before the pixels.
    u32(8);
    u16(9);
    // Header 8 + entry count 2 + 9 entries of 12 + next-directory offset 4 = 122, where the pixels
    // begin.
    const int pixelStart = 8 + 2 + 9 * 12 + 4;
    // Standard tags in ascending order: width 16, height 10, 16 bits, no compression,
    // min-is-black, strip offset, 1 sample, one strip of 10 rows, and its byte count.
    entry(256, 3, 16);
    entry(257, 3, 10);
    entry(258, 3, 16);
    entry(259, 3, 1);
    entry(262, 3, 1);
    entry(273, 4, pixelStart);
    entry(277, 3, 1);
    entry(278, 4, 10);
    // The strip claims 16 x 10 x 2 = 320 bytes, but only 96 pixels (192 bytes) follow.
    entry(279, 4, 16 * 10 * 2);
    // A next-directory offset of 0 ends the chain, so the file has one page.
    u32(0);
    QCOMPARE(f.size(), pixelStart);
    // 96 pixels are exactly 6 rows of 16, and pixel i holds 1000 + i.
    for (int i = 0; i < 96; ++i)
        u16(1000 + i);
    const QString p = m_dir.filePath(QStringLiteral("cut.tif"));
    QFile out(p);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write(f);
    out.close();

    QTest::ignoreMessage(QtWarningMsg,
                         qPrintable("TIFF page 0 has 96 of 160 pixels; the rest read as 0 " + p));
    std::unique_ptr<ImgData> img = imageFormatNamed("TIFF")->make();
    img->filePath = p;
    QVERIFY(img->open(0));
    std::vector<double> col(10);
    // In column 5, rows 0 to 5 hold 1000 + 16 y + 5 (row 2 gives 1037), and rows 6 to 9 lie past
    // the cut and read 0.
    img->readColumn(5, col.data());
    for (int y = 0; y < 10; ++y)
        QCOMPARE(col[size_t(y)], y < 6 ? 1000.0 + y * 16 + 5 : 0.0);
}

void TestTiffReader::cutCompressedStrip()
{
    // One LZW strip of a 10 x 6 u8 page whose data end inside row 2: the
    // rows before the cut are kept, the rest read as 0.
    QByteArray bytes;
    // 24 bytes valued 10 to 33 make 2 full rows of 10 and 4 pixels of row 2.
    for (int i = 0; i < 24; ++i)
        bytes += char(10 + i);
    const QString p = m_dir.filePath(QStringLiteral("cutlzw.tif"));
    QFile out(p);
    QVERIFY(out.open(QIODevice::WriteOnly));
    // The page is declared as 10 x 6 u8 with LZW, while the strip decodes to only those 24 bytes,
    // short of the 60 the page needs.
    out.write(lyingTiff(10, 6, 8, SAMPLEFORMAT_UINT, COMPRESSION_LZW, lzwLiterals(bytes)));
    out.close();

    // The warning counts 20 pixels rather than the 24 decoded, so the partial row 2 is dropped as
    // a whole.
    QTest::ignoreMessage(QtWarningMsg,
                         qPrintable("TIFF page 0 has 20 of 60 pixels; the rest read as 0 " + p));
    std::unique_ptr<ImgData> img = imageFormatNamed("TIFF")->make();
    img->filePath = p;
    QVERIFY(img->open(0));
    std::vector<double> row(10);
    // Rows 0 and 1 hold 10 + 10 y + x (row 1, x 3 gives 23); rows 2 to 5, the cut row among them,
    // read 0.
    for (int y = 0; y < 6; ++y) {
        img->readRow(y, row.data());
        for (int x = 0; x < 10; ++x)
            QCOMPARE(row[size_t(x)], y < 2 ? 10.0 + y * 10 + x : 0.0);
    }
}

QTEST_GUILESS_MAIN(TestTiffReader)
#include "tst_tiffreader.moc"
