/*
 * Tests the ITEX image reader and the file-type detection beside it, using small files written
 * into a temporary directory. Most tests build the bytes with the fixture helpers, write them,
 * then open them the way the program does: make a reader from the format registry, set its
 * filePath, call open with a frame index. They then check properties, rows, columns, spans,
 * rendering and logged messages. Expected messages are matched with QTest::ignoreMessage, or
 * collected with MessageLog when the whole set must be compared. Each data-driven slot reads its
 * rows from the matching _data table.
 */
#include "imagedata/imgdata.h"

#include "itexfixture.h"

#include <QDir>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <thread>

namespace {

// Collects the messages written while it lives instead of printing them.
class MessageLog
{
public:
    // The handler is installed in the initializer, before s_lines is set in the body, so the
    // previous handler is saved first.
    explicit MessageLog(QStringList &lines) : m_previous(qInstallMessageHandler(record))
    {
        // s_lines is static, so only one MessageLog may live at a time; a second one would take
        // over the list, and its destructor would stop the collecting for both.
        s_lines = &lines;
    }
    ~MessageLog()
    {
        // Restores whatever handler was active before, so messages after this scope reach QTest
        // again and ignoreMessage works there.
        qInstallMessageHandler(m_previous);
        s_lines = nullptr;
    }
    // Copying is deleted because each copy's destructor would restore the handler again.
    MessageLog(const MessageLog &) = delete;
    MessageLog &operator=(const MessageLog &) = delete;

private:
    // Type and context are dropped, so debug and warning messages land in the same list as bare
    // text.
    static void record(QtMsgType, const QMessageLogContext &, const QString &text)
    {
        // Guards the short window in which the handler is installed but the list is not yet set.
        if (s_lines)
            s_lines->append(text);
    }
    static inline QStringList *s_lines = nullptr;
    QtMessageHandler m_previous;
};

} // namespace

class TestItexReader : public QObject
{
    Q_OBJECT

private:
    // Every test writes into the one directory, so rows that reuse a file name overwrite the
    // previous row's file.
    QString path(const QString &name) const { return m_dir.filePath(name); }
    std::unique_ptr<ImgData> openItex(const QString &file, int frame = 0);
    QTemporaryDir m_dir;

private slots:
    void formatOf_data();
    void formatOf();
    void namedItexWithoutItexHeader_data();
    void namedItexWithoutItexHeader();
    void missingFileMessages();
    void formatMakesItsReader();
    void commentProps_data();
    void commentProps();
    void exposureTime_data();
    void exposureTime();
    void pixelTypes_data();
    void pixelTypes();
    void rowStrideIsPropertyWidth();
    void multiFrameOffset();
    void missingPixels_data();
    void missingPixels();
    void refusedFrames_data();
    void refusedFrames();
    void cutMultiFrameFile_data();
    void cutMultiFrameFile();
    void toImageRange();
    void toImageFixedBar();
    void concurrentReads();
    void manyImagesFewDescriptors();
};

// Returns nullptr when open refuses the file, so callers QVERIFY the pointer before using it.
std::unique_ptr<ImgData> TestItexReader::openItex(const QString &file, int frame)
{
    std::unique_ptr<ImgData> img = imageFormatNamed("ITEX")->make();
    img->filePath = file;
    if (!img->open(frame))
        return nullptr;
    return img;
}

void TestItexReader::formatOf_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("format"); // empty: none reads it
    // Inputs too short for any signature, including a lone first byte of the ITEX or TIFF ones,
    // must be refused.
    QTest::newRow("empty") << QByteArray() << "";
    QTest::newRow("one byte I") << QByteArray("I") << "";
    QTest::newRow("one byte M") << QByteArray("M") << "";
    QTest::newRow("ITEX") << QByteArray("IM rest") << "ITEX";
    QTest::newRow("TIFF little") << QByteArray("II*\0", 4) << "TIFF";
    QTest::newRow("TIFF big") << QByteArray("MM\0*", 4) << "TIFF";
    QTest::newRow("HDF5") << QByteArray("\x89HDF\r\n\x1a\n", 8) << "HDF5";
    // The two signature letters in the wrong order match nothing.
    QTest::newRow("MI is nothing") << QByteArray("MI") << "";
    QTest::newRow("text") << QByteArray("hello") << "";
}

void TestItexReader::formatOf()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, format);
    // Every row rewrites the same file, so detection sees only this row's bytes.
    const QString p = writeFile(path("ft.bin"), bytes);
    const QString told =
        "Unknown file type : " + p
        + " (expected an ITEX image (.img, .his), a TIFF image (.tif, .tiff) or an HDF5 file (.h5))";
    // The warning is expected only when no format is found; QTest fails if an ignored message
    // never arrives.
    if (format.isEmpty())
        QTest::ignoreMessage(QtWarningMsg, qPrintable(told));
    QString why;
    const ImageFormat *found = imageFormatOf(p, &why);
    QCOMPARE(found ? QString::fromLatin1(found->name) : QString(), format);
    // For the refused rows this also requires that looking up an empty name gives null.
    QCOMPARE(found, imageFormatNamed(format));
    QCOMPARE(recognisedFormat(p), found);
    // The reason string is filled only on refusal and stays empty on success.
    QCOMPARE(why, format.isEmpty() ? told : QString());
    // The single-format checks must agree with the general detection for every row.
    QCOMPARE(isItexFile(p), format == "ITEX");
    QCOMPARE(isTiffFile(p), format == "TIFF");
}

void TestItexReader::namedItexWithoutItexHeader_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow(".img") << "bad.img";
    QTest::newRow(".HIS") << "bad.HIS";
}

void TestItexReader::namedItexWithoutItexHeader()
{
    QFETCH(QString, name);
    QByteArray noise(512, '\0');
    for (int i = 0; i < noise.size(); ++i)
        noise[i] = char((i * 7919 + 13) % 251 + 3);
    const QString p = writeFile(path(name), noise);
    // An ITEX-style extension, in either case, turns the generic refusal into one that names the
    // header mismatch.
    const QString told = "Unknown file type : " + p
                         + " (named as an ITEX image, but its header is not an ITEX header: it "
                           "does not begin with \"IM\")";
    QTest::ignoreMessage(QtWarningMsg, qPrintable(told));
    QString why;
    QVERIFY(!imageFormatOf(p, &why));
    QCOMPARE(why, told);
}

void TestItexReader::missingFileMessages()
{
    const QString p = path("does-not-exist.img");
    // A missing file is reported by both the ITEX and the TIFF probes before the final warning.
    QTest::ignoreMessage(QtDebugMsg, qPrintable("Check File Type (ITEX):: Can not open " + p));
    QTest::ignoreMessage(QtDebugMsg, qPrintable("Check File Type (TIFF):: Can not open " + p));
    QTest::ignoreMessage(QtWarningMsg, qPrintable("Unknown file type : " + p + " (no such file)"));
    QVERIFY(!imageFormatOf(p));
}

void TestItexReader::formatMakesItsReader()
{
    std::unique_ptr<ImgData> itex = imageFormatNamed("ITEX")->make();
    std::unique_ptr<ImgData> tiff = imageFormatNamed("TIFF")->make();
    std::unique_ptr<ImgData> hdf5 = imageFormatNamed("HDF5")->make();
    QVERIFY(dynamic_cast<ImgDataITEX *>(itex.get()));
    QVERIFY(dynamic_cast<ImgDataTiff *>(tiff.get()));
    QVERIFY(dynamic_cast<ImgDataH5 *>(hdf5.get()));
    // Names that are not registered give null.
    QVERIFY(!imageFormatNamed("PNG"));
    // A fresh reader is not ready, has exposure 1.0, zero size, frame 0 and no computed minimum
    // and maximum.
    QVERIFY(!itex->ready);
    QCOMPARE(itex->exposureTime, 1.0);
    QCOMPARE(itex->width, 0);
    QCOMPARE(itex->height, 0);
    QCOMPARE(itex->frameIndex, 0);
    QVERIFY(!itex->minMaxValid);
}

void TestItexReader::commentProps_data()
{
    QTest::addColumn<QByteArray>("comment");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");

    // Properties in the comment win over the 100 x 100 that the header of every row declares.
    QTest::newRow("props override header")
        << QByteArray("Prop_ImageWidth=2048,Prop_ImageHeight=2048,") << true << 2048 << 2048;
    // An item counts only when a comma ends it, so the final item here is never read.
    QTest::newRow("last item not examined")
        << QByteArray("Prop_ImageWidth=2048,Prop_ImageHeight=2048") << false << 0 << 0;
    QTest::newRow("areSource fallback")
        << QByteArray("areSource=\"0,0,1344,1024\",") << true << 1344 << 1024;
    // areSource holds two corners, so the size is their difference: 110 - 10 = 100 and 220 - 20 =
    // 200.
    QTest::newRow("areSource with origin")
        << QByteArray("areSource=\"10,20,110,220\",") << true << 100 << 200;
    // A comma inside quotes does not end the item, so the Prop_ImageWidth=99 inside Note is never
    // read as a key.
    QTest::newRow("quoted comma stays in item")
        << QByteArray("Prop_ImageWidth=30,Note=\"x,Prop_ImageWidth=99\",Prop_ImageHeight=40,")
        << true << 30 << 40;
    QTest::newRow("last occurrence wins")
        << QByteArray("Prop_ImageWidth=10,Prop_ImageHeight=20,Prop_ImageWidth=30,") << true << 30
        << 20;
    QTest::newRow("props beat areSource")
        << QByteArray("areSource=\"0,0,5,6\",Prop_ImageWidth=7,Prop_ImageHeight=8,") << true << 7
        << 8;
    QTest::newRow("leading blank hides key")
        << QByteArray(" Prop_ImageWidth=7,Prop_ImageHeight=8,") << false << 0 << 0;
    QTest::newRow("keys are case-sensitive")
        << QByteArray("prop_imagewidth=7,Prop_ImageHeight=8,") << false << 0 << 0;
    // Each side falls back on its own: the width is read as 0 and comes from areSource (5), while
    // the height stays the property's 8.
    QTest::newRow("empty value counts 0")
        << QByteArray("Prop_ImageWidth=,Prop_ImageHeight=8,areSource=\"0,0,5,9\",") << true << 5
        << 8;
    QTest::newRow("not a number counts 0")
        << QByteArray("Prop_ImageWidth=abc,Prop_ImageHeight=8,areSource=\"0,0,5,9\",") << true << 5
        << 8;
    // 4294967296 does not fit in 32 bits, so it reads as 0 and areSource supplies the width.
    QTest::newRow("beyond 32 bits counts 0")
        << QByteArray("Prop_ImageWidth=4294967296,Prop_ImageHeight=8,areSource=\"0,0,5,9\",")
        << true << 5 << 8;
    QTest::newRow("areSource missing items")
        << QByteArray("areSource=\"0,0,5\",") << false << 0 << 0;
    // A right corner left of the left corner would give a negative width, so the comment is
    // refused.
    QTest::newRow("areSource negative extent")
        << QByteArray("areSource=\"10,0,5,5\",") << false << 0 << 0;
    // 2147483647 - (-2147483648) does not fit in an int, so the size is refused rather than
    // wrapped.
    QTest::newRow("areSource overflowing difference")
        << QByteArray("areSource=\"-2147483648,0,2147483647,5\",") << false << 0 << 0;
    QTest::newRow("no size information") << QByteArray("Prop_ExposureTime1=2,") << false << 0 << 0;
    // Each side fits in an int, but a 2000000000 x 2000000000 image is still refused.
    QTest::newRow("absurd size refused")
        << QByteArray("Prop_ImageWidth=2000000000,Prop_ImageHeight=2000000000,") << false << 0 << 0;
    QTest::newRow("no comment") << QByteArray() << false << 0 << 0;
    // Two-byte characters make the byte count larger than the character count the header stores.
    QTest::newRow("multibyte characters")
        << QString::fromUtf8("Note=\xce\xb1\xce\xb2,Prop_ImageWidth=3,Prop_ImageHeight=2,").toUtf8()
        << true << 3 << 2;
}

void TestItexReader::commentProps()
{
    QFETCH(QByteArray, comment);
    QFETCH(bool, accepted);
    QFETCH(int, width);
    QFETCH(int, height);
    // The comment length counts characters, not bytes.
    const int length = int(QString::fromUtf8(comment).size());
    const QString p = writeFile(path("props.img"),
                                itexBytes(length, 100, 100, 2, 1, comment, QByteArray(64, '\1')));
    ImgDataITEX img;
    int w = -1, h = -1;
    // w and h are checked only when the comment is accepted; on refusal their values are not part
    // of the contract.
    QCOMPARE(img.readProps(p, w, h), accepted);
    if (accepted) {
        QCOMPARE(w, width);
        QCOMPARE(h, height);
    }
    // The pixel data starts after the 64-byte header and the comment, whether or not the size was
    // accepted.
    QCOMPARE(img.dataOffset, 64 + length);
    QCOMPARE(img.headerWidth, 100);
    QCOMPARE(img.headerHeight, 100);
}

void TestItexReader::exposureTime_data()
{
    QTest::addColumn<QByteArray>("items");
    QTest::addColumn<double>("exposure");
    QTest::newRow("absent keeps 1") << QByteArray() << 1.0;
    QTest::newRow("time 1") << QByteArray("Prop_ExposureTime1=0.5,") << 0.5;
    // Whichever exposure key comes last in the comment sets the value.
    QTest::newRow("time 2 after time 1")
        << QByteArray("Prop_ExposureTime1=0.5,Prop_ExposureTime2=2.5,") << 2.5;
    QTest::newRow("time 1 after time 2")
        << QByteArray("Prop_ExposureTime2=2.5,Prop_ExposureTime1=0.5,") << 0.5;
    // A value that does not parse gives 0, not the default 1.
    QTest::newRow("not a number") << QByteArray("Prop_ExposureTime1=fast,") << 0.0;
}

void TestItexReader::exposureTime()
{
    QFETCH(QByteArray, items);
    QFETCH(double, exposure);
    const QByteArray comment = sizeComment(2, 2) + items;
    writeFile(path("exp.img"), itexBytes(int(comment.size()), 2, 2, 2, 1, comment, u16Ramp(2, 2)));
    auto img = openItex(path("exp.img"));
    QVERIFY(img);
    QCOMPARE(img->exposureTime, exposure);
}

void TestItexReader::pixelTypes_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QByteArray>("pixels");
    QTest::addColumn<double>("first");
    QTest::addColumn<double>("second");
    // Two pixels of each type code; the expected values fix how each type is decoded.
    QTest::newRow("0 unsigned 8") << 0 << QByteArray("\xFF\x01", 2) << 255.0 << 1.0;
    QTest::newRow("1 signed 16") << 1 << QByteArray("\xFF\xFF\x00\x80", 4) << -1.0 << -32768.0;
    QTest::newRow("2 unsigned 16") << 2 << QByteArray("\xFF\xFF\x34\x12", 4) << 65535.0 << 4660.0;
    QTest::newRow("3 signed 32") << 3 << QByteArray("\xFF\xFF\xFF\xFF\x00\x00\x00\x80", 8) << -1.0
                                 << -2147483648.0;
    QTest::newRow("4 float") << 4 << QByteArray("\x00\x00\xC0\x3F\x00\x00\x00\xC0", 8) << 1.5
                             << -2.0;
    // An unknown type code reads every pixel as 0 instead of refusing the file.
    QTest::newRow("7 unknown") << 7 << QByteArray("\xFF\xFF\xFF\xFF", 4) << 0.0 << 0.0;
}

void TestItexReader::pixelTypes()
{
    QFETCH(int, type);
    QFETCH(QByteArray, pixels);
    QFETCH(double, first);
    QFETCH(double, second);
    const QByteArray comment = sizeComment(2, 1);
    writeFile(path("type.img"), itexBytes(int(comment.size()), 2, 1, type, 1, comment, pixels));
    auto img = openItex(path("type.img"));
    QVERIFY(img);
    // Filled with 42 first, so a pixel the reader did not write would show up.
    double row[2] = {42, 42};
    // readRow returns the buffer it was given.
    QCOMPARE(img->readRow(0, row), row);
    QCOMPARE(row[0], first);
    QCOMPARE(row[1], second);
    double col[1] = {42};
    // The image is 2 x 1, so column 1 holds only the second pixel.
    img->readColumn(1, col);
    QCOMPARE(col[0], second);
}

void TestItexReader::rowStrideIsPropertyWidth()
{
    // Header 4 x 4, properties 5 x 3: pixel (x, y) is pixel y * 5 + x.
    const QByteArray comment = sizeComment(5, 3);
    writeFile(path("stride.img"),
              itexBytes(int(comment.size()), 4, 4, 2, 1, comment, u16Ramp(4, 4)));
    auto img = openItex(path("stride.img"));
    QVERIFY(img);
    QCOMPARE(img->width, 5);
    QCOMPARE(img->height, 3);
    std::vector<double> row(5), col(3);
    for (int y = 0; y < 3; ++y) {
        img->readRow(y, row.data());
        for (int x = 0; x < 5; ++x)
            QCOMPARE(row[size_t(x)], double((y * 5 + x) * 7));
    }
    for (int x = 0; x < 5; ++x) {
        img->readColumn(x, col.data());
        for (int y = 0; y < 3; ++y)
            QCOMPARE(col[size_t(y)], double((y * 5 + x) * 7));
    }
}

void TestItexReader::multiFrameOffset()
{
    // Three 1024 x 1024 frames of type 2 behind a 100-character comment;
    // the headers of later frames hold garbage that must be skipped.
    QByteArray comment = sizeComment(1024, 1024);
    // Pads the comment to exactly the 100 characters the header announces.
    comment += QByteArray(100 - comment.size(), 'x');
    QByteArray bytes = itexBytes(100, 1024, 1024, 2, 3, comment, u16Ramp(1024, 1024, 0));
    // Frames 1 and 2 each get a 64-byte header of filler followed by a ramp that starts at 1000 *
    // k.
    for (int k = 1; k < 3; ++k)
        bytes += QByteArray(64, '\xAA') + u16Ramp(1024, 1024, 1000 * k);
    writeFile(path("three.his"), bytes);

    auto img = openItex(path("three.his"), 2);
    QVERIFY(img);
    auto *itex = static_cast<ImgDataITEX *>(img.get());
    QCOMPARE(itex->frameCount, 3);
    // 64 + 100 + 2 * (64 + 2097152) = 4194596: both earlier frames are skipped together with their
    // headers.
    QCOMPARE(itex->frameOffset, qint64(64 + 100 + 2 * (64 + 1024 * 1024 * 2)));
    std::vector<double> row(1024);
    img->readRow(1023, row.data());
    // The ramp wraps at 16 bits: (1048575 * 7 + 2000) mod 65536 = 1993.
    QCOMPARE(row[1023], double(((1024 * 1024 - 1) * 7 + 2000) & 0xFFFF));
    img->readRow(0, row.data());
    QCOMPARE(row[0], 2000.0);
}

void TestItexReader::missingPixels_data()
{
    QTest::addColumn<int>("headerSide");
    QTest::addColumn<int>("propSide");
    QTest::addColumn<int>("pixelBytes");
    QTest::addColumn<int>("present");

    // 4 x 4 frame, file cut after 5 whole pixels and one stray byte.
    QTest::newRow("file shorter than header") << 4 << 4 << 11 << 5;
    // Properties ask for 4 x 4 but the header frame holds 2 x 2: the bytes
    // after the frame (another frame's) are not pixels of this one.
    QTest::newRow("property size beyond header") << 2 << 4 << 64 << 4;
}

void TestItexReader::missingPixels()
{
    QFETCH(int, headerSide);
    QFETCH(int, propSide);
    QFETCH(int, pixelBytes);
    QFETCH(int, present);
    const QByteArray comment = sizeComment(propSide, propSide);
    const QString p =
        writeFile(path("short.img"), itexBytes(int(comment.size()), headerSide, headerSide, 2, 1,
                                               comment, u16Ramp(8, 8).left(pixelBytes)));
    // The warning names the present count against the property-sized total, e.g. 5 of 16.
    const QString message =
        QStringLiteral("ITEX frame 0 has %1 of %2 pixels; the rest read as 0 %3")
            .arg(present)
            .arg(propSide * propSide)
            .arg(p);
    QTest::ignoreMessage(QtWarningMsg, qPrintable(message));
    auto img = openItex(p);
    QVERIFY(img);
    std::vector<double> row(static_cast<size_t>(propSide)), col(static_cast<size_t>(propSide));
    for (int y = 0; y < propSide; ++y) {
        img->readRow(y, row.data());
        for (int x = 0; x < propSide; ++x) {
            const int i = y * propSide + x;
            // Pixels past the present count read as 0 in rows and columns alike.
            QCOMPARE(row[size_t(x)], i < present ? double(i * 7) : 0.0);
        }
    }
    for (int x = 0; x < propSide; ++x) {
        img->readColumn(x, col.data());
        for (int y = 0; y < propSide; ++y) {
            const int i = y * propSide + x;
            QCOMPARE(col[size_t(y)], i < present ? double(i * 7) : 0.0);
        }
    }
    // Out-of-range indices read zeros instead of foreign memory.
    img->readRow(propSide, row.data());
    QCOMPARE(row[0], 0.0);
    img->readColumn(-1, col.data());
    QCOMPARE(col[0], 0.0);
    // Stretches of 4 pixels of a row, also across the image's edges; the
    // same once the mapped pages are given back.
    std::vector<double> span(5, 7.0);
    for (int pass = 0; pass < 2; ++pass) {
        for (int y = -1; y <= propSide; ++y)
            for (int x0 = -5; x0 <= propSide; ++x0) {
                img->readSpan(y, x0, 4, span.data());
                for (int j = 0; j < 4; ++j) {
                    const int x = x0 + j;
                    const int i = y * propSide + x;
                    const bool held =
                        x >= 0 && x < propSide && y >= 0 && y < propSide && i < present;
                    QCOMPARE(span[size_t(j)], held ? double(i * 7) : 0.0);
                }
                QCOMPARE(span[4], 7.0);
            }
        img->releasePages();
    }
}

void TestItexReader::refusedFrames_data()
{
    QTest::addColumn<int>("frames");
    QTest::addColumn<int>("pixelBytes");
    QTest::addColumn<int>("frame");
    QTest::newRow("frame past the end") << 1 << 8 << 5;
    // 65535 announced frames with an index of 2147483647 must be refused.
    QTest::newRow("huge frame index") << 65535 << 8 << 2147483647;
    QTest::newRow("negative frame") << 1 << 8 << -1;
    // No pixel bytes at all must be refused.
    QTest::newRow("no pixel bytes") << 1 << 0 << 0;
    // A single byte is less than one 2-byte pixel.
    QTest::newRow("one stray byte") << 1 << 1 << 0;
    // Three frames announced, one held: a corrupt count, not a cut file.
    QTest::newRow("count absurd for the file") << 3 << 8 << 2;
}

void TestItexReader::refusedFrames()
{
    QFETCH(int, frames);
    QFETCH(int, pixelBytes);
    QFETCH(int, frame);
    const QByteArray comment = sizeComment(2, 2);
    const QString p =
        writeFile(path("refused.img"), itexBytes(int(comment.size()), 2, 2, 2, frames, comment,
                                                 u16Ramp(2, 2).left(pixelBytes)));
    // Both debug messages are expected in every row, so every refusal path must log both.
    QTest::ignoreMessage(QtDebugMsg, qPrintable("ITEX frame holds no pixel data " + p));
    QTest::ignoreMessage(QtDebugMsg, qPrintable("Can not open ImgData " + p));
    std::unique_ptr<ImgData> img = imageFormatNamed("ITEX")->make();
    img->filePath = p;
    // A refused open leaves the reader not ready.
    QVERIFY(!img->open(frame));
    QVERIFY(!img->ready);
}

void TestItexReader::cutMultiFrameFile_data()
{
    QTest::addColumn<int>("frames");     // announced by the header
    QTest::addColumn<int>("pixelBytes"); // bytes after the comment
    QTest::addColumn<int>("lacking");    // frames the file's message names

    // 4 x 2 pixels of type 2: frame k's 16 pixel bytes start at k x 80,
    // behind the 64-byte header that every frame but the first carries.
    QTest::newRow("cut in frame 2") << 4 << 2 * 80 + 8 << 2;
    // 126 bytes ends inside the filler header that runs from 96 to 159, so frames 2 and 3 are
    // lacking.
    QTest::newRow("cut in the header of frame 2") << 4 << 80 + 16 + 30 << 2;
    // Six bytes give frame 0 three of its eight pixels and leave frame 1 empty, so both frames are
    // lacking.
    QTest::newRow("cut in frame 0") << 2 << 6 << 2;
    // 241 bytes leave frame 3 a single byte, so only that frame is lacking.
    QTest::newRow("one stray byte of frame 3") << 4 << 3 * 80 + 1 << 1;
    // 3 * 80 + 16 = 256 bytes hold all four frames, so no message is expected.
    QTest::newRow("whole") << 4 << 3 * 80 + 16 << 0;
}

void TestItexReader::cutMultiFrameFile()
{
    QFETCH(int, frames);
    QFETCH(int, pixelBytes);
    QFETCH(int, lacking);
    const int w = 4, h = 2;
    const QByteArray comment = sizeComment(w, h);
    QByteArray pixels = u16Ramp(w, h);
    // Later frames get a 64-byte filler header and a ramp raised by 100 * k, so each frame's
    // values can be told apart.
    for (int k = 1; k < frames; ++k)
        pixels += QByteArray(64, '\xAA') + u16Ramp(w, h, 100 * k);
    const QString p = writeFile(path("cut.his"), itexBytes(int(comment.size()), w, h, 2, frames,
                                                           comment, pixels.left(pixelBytes)));

    std::vector<std::unique_ptr<ImgData>> images;
    QStringList messages;
    {
        // The log is scoped so the handler is restored before the comparison. Opening every frame
        // must still produce the lacking message at most once.
        MessageLog log(messages);
        for (int k = 0; k < frames; ++k)
            images.push_back(openItex(p, k));
    }
    QStringList expected;
    if (lacking > 0)
        expected << QStringLiteral("ITEX file lacks %1 of its %2 frames, wholly or in part; the "
                                   "missing pixels read as 0 %3")
                        .arg(lacking)
                        .arg(frames)
                        .arg(p);
    QCOMPARE(messages, expected);

    std::vector<double> row(w), col(h);
    for (int k = 0; k < frames; ++k) {
        QVERIFY(images[size_t(k)]);
        const ImgData &img = *images[size_t(k)];
        QCOMPARE(img.frameIndex, k);
        auto expect = [&](int x, int y) {
            const int i = y * w + x;
            // Pixel i is present when its two bytes end within the file: k * 80 + 2i + 2 <=
            // pixelBytes. With 168 bytes, frame 2 keeps pixels 0 to 3.
            const bool present = k * 80 + 2 * i + 2 <= pixelBytes;
            return present ? double(i * 7 + 100 * k) : 0.0;
        };
        for (int y = 0; y < h; ++y) {
            img.readRow(y, row.data());
            for (int x = 0; x < w; ++x)
                QCOMPARE(row[size_t(x)], expect(x, y));
        }
        for (int x = 0; x < w; ++x) {
            img.readColumn(x, col.data());
            for (int y = 0; y < h; ++y)
                QCOMPARE(col[size_t(y)], expect(x, y));
        }
    }
}

void TestItexReader::toImageRange()
{
    const QByteArray comment = sizeComment(3, 2);
    QByteArray px(12, '\0');
    for (int i = 0; i < 6; ++i)
        px[2 * i] = 5;
    writeFile(path("fives.img"), itexBytes(int(comment.size()), 3, 2, 2, 1, comment, px));
    auto img = openItex(path("fives.img"));
    QVERIFY(img);
    FakeBar bar;
    QImage target;
    img->toImage(target, &bar);
    // With a bar that is not fixed, the data range 5 to 5 is written back into it.
    QCOMPARE(bar.min, 5.0);
    QCOMPARE(bar.max, 5.0);
    QCOMPARE(target.size(), QSize(3, 2));
    QCOMPARE(target.format(), QImage::Format_Grayscale8);
    // Six calls, the pixel count of the 3 x 2 image.
    QCOMPARE(bar.calls, 6);
}

void TestItexReader::toImageFixedBar()
{
    // Values 0, 7, 14, ... 35 on a fixed 0..70 scale.
    const QByteArray comment = sizeComment(3, 2);
    writeFile(path("ramp.img"), itexBytes(int(comment.size()), 3, 2, 2, 1, comment, u16Ramp(3, 2)));
    auto img = openItex(path("ramp.img"));
    QVERIFY(img);
    // A fixed 0..70 scale: the bar keeps its range while the image still computes its own minimum
    // and maximum.
    FakeBar bar{true, 0.0, 70.0, 0};
    QImage target;
    img->toImage(target, &bar);
    QCOMPARE(bar.min, 0.0);
    QCOMPARE(bar.max, 70.0);
    QVERIFY(img->minMaxValid);
    QCOMPARE(img->minimum, 0.0);
    QCOMPARE(img->maximum, 35.0);
    QCOMPARE(qGray(target.pixel(0, 0)), 0);
    // 35 / 70 * 255 = 127.5, cut to 127.
    QCOMPARE(qGray(target.pixel(2, 1)), int(35.0 / 70.0 * 255.0));
    // 7 / 70 * 255 = 25.5, cut to 25.
    QCOMPARE(qGray(target.pixel(1, 0)), int(7.0 / 70.0 * 255.0));
}

void TestItexReader::concurrentReads()
{
    const int w = 64, h = 48;
    const QByteArray comment = sizeComment(w, h);
    writeFile(path("shared.img"),
              itexBytes(int(comment.size()), w, h, 2, 1, comment, u16Ramp(w, h)));
    auto img = openItex(path("shared.img"));
    QVERIFY(img);
    // Counts wrong values from all threads without a race on the counter.
    std::atomic<int> wrong{0};
    auto reader = [&] {
        std::vector<double> row(w), col(h);
        for (int pass = 0; pass < 50; ++pass) {
            for (int y = 0; y < h; ++y) {
                img->readRow(y, row.data());
                // Checks the last pixel of row y, (y * 64 + 63) * 7.
                wrong += row[size_t(w - 1)] != double((y * w + w - 1) * 7);
            }
            for (int x = 0; x < w; ++x) {
                img->readColumn(x, col.data());
                wrong += col[size_t(h - 1)] != double(((h - 1) * w + x) * 7);
            }
        }
    };
    // Three threads read rows and columns from the same reader at once.
    std::thread a(reader), b(reader), c(reader);
    a.join();
    b.join();
    c.join();
    QCOMPARE(wrong.load(), 0);
}

void TestItexReader::manyImagesFewDescriptors()
{
    // The open-descriptor count comes from /proc, so the test is skipped where that directory is
    // missing.
    if (!QDir(QStringLiteral("/proc/self/fd")).exists())
        QSKIP("needs /proc/self/fd");
    const QByteArray comment = sizeComment(8, 8);
    writeFile(path("fd.img"), itexBytes(int(comment.size()), 8, 8, 2, 1, comment, u16Ramp(8, 8)));
    auto openFds = [] {
        return QDir(QStringLiteral("/proc/self/fd"))
            .entryList(QDir::NoDotAndDotDot | QDir::System | QDir::Files)
            .size();
    };
    const qsizetype before = openFds();
    std::vector<std::unique_ptr<ImgData>> images;
    for (int i = 0; i < 300; ++i) {
        images.push_back(openItex(path("fd.img")));
        QVERIFY(images.back());
    }
    // 300 open images may add fewer than 10 descriptors, so a reader must not keep one open per
    // image.
    QVERIFY(openFds() < before + 10);
    std::vector<double> row(8);
    // The last image opened can still read: pixel 63 gives 63 * 7 = 441.
    images[299]->readRow(7, row.data());
    QCOMPARE(row[7], double(63 * 7));
}

// The runner needs no GUI application, yet QImage is still usable for the rendering tests.
QTEST_GUILESS_MAIN(TestItexReader)
#include "tst_itexreader.moc"
