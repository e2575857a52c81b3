#include "view3d/slicedatas.h"

#include "recon/savingrecords.h"

#include "tests/childprocess.h"
#include "tests/fixturefile.h"
#include "tests/generatedset.h"
#include "tests/headless.h"
#include "tests/messagecatcher.h"
#include "tests/numeric.h"

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cfloat>
#include <cmath>
#include <random>

namespace {

// A CT data file as the program writes it; x1 and y1 are the inclusive
// ends written in the header.
QByteArray ctFile(int x0, int y0, int x1, int y1, const QByteArray &body)
{
    const auto n = [](int v) { return QByteArray::number(v); };
    return "#QORM-CTImg\n# Range_X0       : " + n(x0) + "\n# Range_Y0       : " + n(y0)
           + "\n# Range_X1       : " + n(x1) + "\n# Range_Y1       : " + n(y1)
           + "\n# sx,sy, ex,ey   : " + n(x0) + "\t" + n(y0) + "\t" + n(x1) + "\t" + n(y1) + "\n"
           + body;
}

// A w x h CT data file from row-major values, origin 0.
QByteArray ctGrid(int w, int h, const QList<double> &values)
{
    QByteArray body;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            body += QByteArray::number(x) + "\t" + QByteArray::number(y) + "\t"
                    + QByteArray::number(values[y * w + x]) + "\n";
    return ctFile(0, 0, w - 1, h - 1, body);
}

QByteArray pngBytes(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QImage greyImage(int w, int h, const QList<int> &values)
{
    QImage img(w, h, QImage::Format_Grayscale8);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.scanLine(y)[x] = uchar(values[y * w + x]);
    return img;
}

QString writeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes)
{
    const QString path = dir.filePath(name);
    writeFixtureFile(path, bytes);
    return path;
}

QByteArray garbage(int size, unsigned seed)
{
    std::mt19937 rng(seed);
    QByteArray bytes(size, '\0');
    for (char &c : bytes)
        c = char(rng() & 0xff);
    return bytes;
}

// A PNG whose header claims w x h 8-bit grey pixels, with a valid header
// checksum and the pixel data of a 2 x 2 picture.
QByteArray pngClaiming(quint32 w, quint32 h)
{
    QByteArray bytes = pngBytes(greyImage(2, 2, {0, 50, 100, 150}));
    // Signature (8), chunk length (4), "IHDR" at 12, width at 16, height at
    // 20, 13 bytes of data from 16, the CRC of type and data at 29.
    for (int i = 0; i < 4; ++i) {
        bytes[16 + i] = char(w >> (24 - 8 * i));
        bytes[20 + i] = char(h >> (24 - 8 * i));
    }
    quint32 crc = 0xffffffffu;
    for (int i = 12; i < 29; ++i) {
        crc ^= uchar(bytes[i]);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    crc ^= 0xffffffffu;
    for (int i = 0; i < 4; ++i)
        bytes[29 + i] = char(crc >> (24 - 8 * i));
    return bytes;
}

// A w x h CT data file naming one cell of every row, so that every row
// takes its memory: about 14 bytes of text per w * 8 bytes of values.
QByteArray ctRowPerLine(int w, int h, int seed)
{
    QByteArray body;
    for (int y = 0; y < h; ++y)
        body += QByteArray::number((y * 7 + seed) % w) + "\t" + QByteArray::number(y) + "\t"
                + QByteArray::number(y % 3 + seed) + "\n";
    return ctFile(0, 0, w - 1, h - 1, body);
}

// A file claiming a w x h grid that names only two cells.
QByteArray ctClaiming(int w, int h, double a, double b)
{
    return ctFile(0, 0, w - 1, h - 1,
                  "0\t0\t" + QByteArray::number(a) + "\n" + QByteArray::number(w - 1) + "\t"
                      + QByteArray::number(h - 1) + "\t" + QByteArray::number(b) + "\n");
}

// The refusal warnings given while fn runs, in any thread.
template <class Fn> QStringList refusals(Fn fn)
{
    const MessageCatcher messages;
    fn();
    return messages.lines().filter(QRegularExpression("^Slice file refused"));
}

// The warning for a refused file: its reason begins with `reason` (details
// such as sizes may follow), the file's path ends it.
bool isRefusal(const QString &message, const QString &reason, const QString &path)
{
    return message.startsWith("Slice file refused, " + reason) && message.endsWith(" : " + path);
}

// A field of /proc/self/status in KiB ("VmHWM", "VmRSS", "VmSize").
qint64 statusKiB(const QByteArray &field)
{
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(field + ':'))
            return line.mid(field.size() + 1).trimmed().split(' ').value(0).toLongLong();
    return 0;
}

// Resets the peak resident memory to the current one (clear_refs "5",
// Linux 4.0 on), so that a case shows its own peak; false where the system
// does not allow it, and the peak is then that of the whole run.
bool resetPeakRss()
{
    QFile f("/proc/self/clear_refs");
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
    f.close();
    return statusKiB("VmHWM") <= statusKiB("VmRSS") + 1024;
}

// Address space in use, in bytes.
[[maybe_unused]] qint64 virtualBytes()
{
    return statusKiB("VmSize") * 1024;
}

using Cells = QList<QList<double>>; // {x, y, value}
using Bins = QMap<int, int>;        // bin -> count

} // namespace

class TestSliceDatas : public QObject
{
    Q_OBJECT

signals:
    void selectFiles(QStringList files);

private slots:
    void textSlice_data();
    void textSlice();
    void refused_data();
    void refused();
    void roundTrip_data();
    void roundTrip();
    void imageSlice_data();
    void imageSlice();
    void filesSelected_data();
    void filesSelected();
    void histogram_data();
    void histogram();
    void histImage();
    void workerThread();
    void damagedFiles_data();
    void damagedFiles();
    void hostileSets_data();
    void hostileSets();
    void outOfMemory();
    void programRoundTrip();
};

void TestSliceDatas::textSlice_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("nx");
    QTest::addColumn<int>("ny");
    QTest::addColumn<Cells>("cells");
    QTest::addColumn<double>("vMin");
    QTest::addColumn<double>("vMax");

    QTest::newRow("CT ranges 10..19 x 0..4")
        << ctFile(10, 0, 19, 4, "10\t0\t3.5\n19\t4\t-2\n11\t2\t7\n") << 10 << 5
        << Cells{{0, 0, 3.5}, {9, 4, -2}, {1, 2, 7}, {5, 1, 0}} << -2.0 << 7.0;
    QTest::newRow("CT white space runs")
        << ctFile(0, 0, 2, 1, "  1 \t 1   2.5  \n\t0\t0\t-1\t extra\n") << 3 << 2
        << Cells{{1, 1, 2.5}, {0, 0, -1}} << -1.0 << 2.5;
    QTest::newRow("CT carriage returns")
        << QByteArray("#QORM-CTImg\r\n# Range_X1 : 1\r\n# Range_Y1 : 1\r\n1 1 4\r\n0 1 2\r\n") << 2
        << 2 << Cells{{1, 1, 4}, {0, 1, 2}} << 2.0 << 4.0;
    QTest::newRow("CT non-numbers read 0")
        << ctFile(0, 0, 1, 1, "0\t0\tabc\n1\t0\t5\n0\t1\tnan\n1\t1\t1e999\n") << 2 << 2
        << Cells{{0, 0, 0}, {1, 0, 5}, {0, 1, 0}, {1, 1, 0}} << 0.0 << 5.0;
    QTest::newRow("CT index not an integer reads 0")
        << ctFile(0, 0, 1, 1, "1.5\t1\t8\n+1\t0\t6\n") << 2 << 2
        << Cells{{0, 1, 8}, {1, 0, 6}, {1, 1, 0}} << 6.0 << 8.0;
    QTest::newRow("CT short and outside lines ignored")
        << ctFile(0, 0, 1, 1, "0\t0\n2\t0\t100\n0\t-1\t-100\n1\t1\t3\n0\t0\t1\n") << 2 << 2
        << Cells{{0, 0, 1}, {1, 1, 3}} << 1.0 << 3.0;
    // "#Range_X1" is not a lone "#": a data line giving cell (0, 0) = 12.
    QTest::newRow("CT header needs a lone # and four tokens")
        << QByteArray("#QORM-CTImg\n# Range_X1 : 1\n# Range_X1 :\n# Range_Y1 : 2\n"
                      "#Range_X1 : 12\n1 2 9\n0 0 1\n")
        << 2 << 3 << Cells{{1, 2, 9}, {0, 0, 1}} << 1.0 << 12.0;
    QTest::newRow("CT data before ranges skipped")
        << QByteArray("#QORM-CTImg\n0 0 50\n# Range_X1 : 1\n0 0 -50\n# Range_Y1 : 1\n1 1 2\n"
                      "0 0 1\n")
        << 2 << 2 << Cells{{0, 0, 1}, {1, 1, 2}} << 1.0 << 2.0;
    QTest::newRow("CT without line feed at the end")
        << ctFile(0, 0, 1, 1, "1\t1\t6\n0\t0\t3") << 2 << 2 << Cells{{0, 0, 3}, {1, 1, 6}} << 3.0
        << 6.0;
    // The header names the first and last indices; any range they span is
    // read, also one column wide or below zero.
    QTest::newRow("CT one column, Range_X1 zero")
        << ctFile(0, 0, 0, 3, "0\t0\t1\n0\t1\t2\n") << 1 << 4
        << Cells{{0, 0, 1}, {0, 1, 2}, {0, 3, 0}} << 1.0 << 2.0;
    QTest::newRow("CT negative range")
        << ctFile(-5, -5, -2, -2, "-5\t-5\t1\n-2\t-2\t4\n-3\t-4\t-1\n") << 4 << 4
        << Cells{{0, 0, 1}, {3, 3, 4}, {2, 1, -1}, {1, 1, 0}} << -1.0 << 4.0;
    QTest::newRow("CT longest side")
        << ctFile(0, 0, 65535, 1, "65535\t1\t2\n0\t0\t1\n") << 65536 << 2
        << Cells{{65535, 1, 2}, {0, 0, 1}, {1, 0, 0}} << 1.0 << 2.0;

    QTest::newRow("240301 origin from first line")
        << QByteArray("## 240301 from another tool\n# X-NUM,101\n# Y-NUM 51\n"
                      "# Format1 : XYV\n# Format2 : SPACE-Separated\n5,7,1.5\n6, 8, 2\n"
                      "105,7,9\n104 56 -3\n")
        << 100 << 50 << Cells{{0, 0, 1.5}, {1, 1, 2}, {99, 49, -3}, {99, 0, 0}} << -3.0 << 2.0;
    QTest::newRow("240301 data before sizes skipped")
        << QByteArray("## 240301\n0 0 40\n# X-NUM 3\n0 0 -40\n# Y-NUM 3\n1 1 2\n2 1 1\n") << 2 << 2
        << Cells{{0, 0, 2}, {1, 0, 1}} << 1.0 << 2.0;
    QTest::newRow("240301 origin from a two-token line")
        << QByteArray("## 240301\n# X-NUM 3\n# Y-NUM 3\n\n3 4\n4 5 7\n3 4 1\n") << 2 << 2
        << Cells{{1, 1, 7}, {0, 0, 1}} << 1.0 << 7.0;
    QTest::newRow("240301 later size line wins")
        << QByteArray("## 240301\n# X-NUM 9\n# X-NUM 2\n# Y-NUM 4\n0 0 1\n0 2 5\n") << 1 << 3
        << Cells{{0, 0, 1}, {0, 2, 5}} << 1.0 << 5.0;
}

void TestSliceDatas::textSlice()
{
    QFETCH(QByteArray, text);
    QFETCH(int, nx);
    QFETCH(int, ny);
    QFETCH(Cells, cells);
    QFETCH(double, vMin);
    QFETCH(double, vMax);

    QTemporaryDir dir;
    SliceData s;
    QVERIFY(s.load(writeFile(dir, "slice.txt", text)));
    QVERIFY(!s.isImage);
    QVERIFY(s.image.isNull());
    QCOMPARE(s.nx, nx);
    QCOMPARE(s.ny, ny);
    QCOMPARE(s.rows.size(), qsizetype(ny));
    for (const QList<double> &row : s.rows)
        QCOMPARE(row.size(), qsizetype(nx));
    for (const QList<double> &c : cells) {
        const int x = int(c[0]), y = int(c[1]);
        QCOMPARE(s.value(x, y), c[2]);
        QCOMPARE(s.rows[y][x], c[2]);
    }
    QCOMPARE(s.vMin, vMin);
    QCOMPARE(s.vMax, vMax);
}

void TestSliceDatas::refused_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<qint64>("budget");
    QTest::addColumn<QString>("reason");

    const qint64 all = sliceSetBudget();
    const QString neither = "neither an image nor a \"#QORM-CTImg\" or \"## 240301\" text file";
    const QString tooLarge = "grid too large";
    const QString overBudget = "over the memory left to the slice set";
    const QString noSizes240301 = "no X-NUM and Y-NUM above 1 before the data";

    QTest::newRow("empty file") << QByteArray() << all << neither;
    QTest::newRow("binary garbage") << garbage(5000, 7) << all << neither;
    QTest::newRow("truncated PNG")
        << pngBytes(greyImage(2, 2, {0, 50, 100, 150})).left(40) << all << "image not readable";
    QTest::newRow("PNG header claiming 70000 x 70000")
        << pngClaiming(70000, 70000) << all << "image 70000 x 70000 " + overBudget;
    QTest::newRow("PNG over a small budget")
        << pngBytes(greyImage(2, 2, {0, 50, 100, 150})) << qint64(3) << "image 2 x 2 " + overBudget;
    QTest::newRow("CT magic in lower case")
        << QByteArray("#qorm-ctimg\n# Range_X1 : 1\n# Range_Y1 : 1\n0 0 1\n") << all << neither;
    QTest::newRow("CT magic not at the start")
        << QByteArray(" #QORM-CTImg\n# Range_X1 : 1\n# Range_Y1 : 1\n0 0 1\n") << all << neither;
    QTest::newRow("CT end before start")
        << ctFile(5, 0, 3, 3, "4\t0\t1\n") << all << "empty range 5..3 x 0..3";
    QTest::newRow("CT without Range_Y1")
        << QByteArray("#QORM-CTImg\n# Range_X1 : 3\n0 0 1\n1 0 2\n") << all
        << "no Range_X1 and Range_Y1 before the data";
    QTest::newRow("CT truncated in the header")
        << QByteArray("#QORM-CTImg\n# Range_X0       : 0\n# Range_Y0  ") << all << "no data lines";
    QTest::newRow("CT header only") << ctFile(0, 0, 3, 3, "") << all << "no data lines";
    QTest::newRow("CT fractional end")
        << QByteArray("#QORM-CTImg\n# Range_X1 : 2.5\n# Range_Y1 : 2\n0 0 1\n") << all
        << "Range_X1 is not a whole number: 2.5";
    QTest::newRow("CT start in exponent form")
        << QByteArray("#QORM-CTImg\n# Range_X0 : 1e+06\n# Range_Y0 : 0\n# Range_X1 : 1000001\n"
                      "# Range_Y1 : 1\n1000000 0 1\n")
        << all << "Range_X0 is not a whole number: 1e+06";
    QTest::newRow("CT one long binary line")
        << QByteArray("#QORM-CTImg\n") + garbage(300000, 11).replace('\n', 'x') << all
        << "no Range_X1 and Range_Y1 before the data";
    QTest::newRow("CT 10^9 x 10^9")
        << ctFile(0, 0, 999999999, 999999999, "0\t0\t1\n1\t0\t2\n1\t1\t3\n") << all << tooLarge;
    QTest::newRow("CT side over 65536")
        << ctFile(0, 0, 65536, 1, "0\t0\t1\n1\t0\t2\n") << all << tooLarge;
    QTest::newRow("CT over 2^26 cells") << ctFile(0, 0, 8192, 8191, "0\t0\t1\n") << all << tooLarge;
    QTest::newRow("CT range overflowing int")
        << QByteArray("#QORM-CTImg\n# Range_X0 : -2147483648\n# Range_X1 : 2147483647\n"
                      "# Range_Y1 : 1\n0 0 1\n")
        << all << tooLarge;
    // 65536 x 1024: 1.5 MiB of row headers and zeros before any value.
    QTest::newRow("CT grid over the budget")
        << ctFile(0, 0, 65535, 1023, "0\t0\t1\n") << qint64(1 << 20) << overBudget;
    // Every row named: 1024 rows of 8 KiB pass 1 MiB at row 120 or so.
    QTest::newRow("CT rows over the budget")
        << ctRowPerLine(1024, 1024, 0) << qint64(1 << 20) << overBudget;
    QTest::newRow("240301 without sizes")
        << QByteArray("## 240301\n0 0 1\n1 1 2\n") << all << noSizes240301;
    QTest::newRow("240301 size not an integer")
        << QByteArray("## 240301\n# X-NUM 3.0\n# Y-NUM 3\n0 0 1\n1 1 2\n") << all << noSizes240301;
    QTest::newRow("240301 size one")
        << QByteArray("## 240301\n# X-NUM 1\n# Y-NUM 3\n0 0 1\n0 1 2\n") << all << noSizes240301;
    QTest::newRow("240301 only one-value lines")
        << QByteArray("## 240301\n# X-NUM 3\n# Y-NUM 3\n5\n6\n") << all
        << "no data line of two or more values";
    QTest::newRow("240301 without a space")
        << QByteArray("##240301\n# X-NUM 3\n# Y-NUM 3\n0 0 1\n1 1 2\n") << all << neither;
    QTest::newRow("240301 10^9 x 10^9")
        << QByteArray("## 240301\n# X-NUM 1000000000\n# Y-NUM 1000000000\n0 0 1\n1 1 2\n") << all
        << tooLarge;
}

void TestSliceDatas::refused()
{
    QFETCH(QByteArray, bytes);
    QFETCH(qint64, budget);
    QFETCH(QString, reason);

    QTemporaryDir dir;
    const QString path = writeFile(dir, "bad.dat", bytes);
    SliceData s;
    const QStringList messages = refusals([&] { QVERIFY(!s.load(path, budget)); });
    QCOMPARE(s.nx, 0);
    QCOMPARE(s.ny, 0);
    QVERIFY(s.rows.isEmpty());
    QVERIFY(s.image.isNull());
    QCOMPARE(messages.size(), 1);
    QVERIFY2(isRefusal(messages[0], reason, path), qPrintable(messages[0]));
}

void TestSliceDatas::roundTrip_data()
{
    QTest::addColumn<QList<double>>("region");
    QTest::addColumn<int>("resultRows");
    QTest::addColumn<int>("resultCols");
    QTest::addColumn<double>("offset");
    QTest::addColumn<int>("nx");
    QTest::addColumn<int>("ny");
    QTest::addColumn<int>("firstX"); // x and z of cell (0, 0)
    QTest::addColumn<int>("firstZ");

    // The lines run from trunc(start) while below the end.
    QTest::newRow("whole result") << QList<double>{0, 0, 4, 3} << 3 << 4 << 0.0 << 4 << 3 << 0 << 0;
    QTest::newRow("inner part") << QList<double>{1, 1, 3, 3} << 3 << 4 << 0.0 << 2 << 2 << 1 << 1;
    QTest::newRow("wider than the result, offset")
        << QList<double>{0, 0, 6, 4} << 3 << 4 << 10.0 << 6 << 4 << 0 << 0;
    QTest::newRow("one column") << QList<double>{2, 0, 3, 3} << 3 << 4 << 0.0 << 1 << 3 << 2 << 0;
    QTest::newRow("fractional 0.5..10.5")
        << QList<double>{0.5, 0.5, 10.5, 10.5} << 12 << 12 << 0.0 << 11 << 11 << 0 << 0;
    QTest::newRow("fractional, past the result")
        << QList<double>{0.5, 1.75, 10.5, 6.25} << 6 << 6 << 100.0 << 11 << 6 << 0 << 1;
    QTest::newRow("negative across zero")
        << QList<double>{-5, -5, 3, 2} << 4 << 4 << 0.0 << 8 << 7 << -5 << -5;
    QTest::newRow("negative fractional")
        << QList<double>{-4.5, -2.5, 2.5, 1.5} << 4 << 4 << -2.5 << 7 << 4 << -4 << -2;
    QTest::newRow("negative -5..-1, all outside")
        << QList<double>{-5, -5, -1, -1} << 4 << 4 << -2.5 << 4 << 4 << -5 << -5;
    QTest::newRow("x from 10^6") << QList<double>{1e6, 0, 1e6 + 5, 3} << 3 << 1000003 << 0.0 << 5
                                 << 3 << 1000000 << 0;
    QTest::newRow("x and z from 10^6, all outside")
        << QList<double>{1e6, 1e6, 1e6 + 3, 1e6 + 2} << 3 << 4 << 7.0 << 3 << 2 << 1000000
        << 1000000;
    QTest::newRow("from -10^6") << QList<double>{-1e6 - 3, -1e6, -1e6 + 1, -1e6 + 2} << 3 << 4
                                << 0.0 << 4 << 2 << -1000003 << -1000000;
}

void TestSliceDatas::roundTrip()
{
    QFETCH(QList<double>, region);
    QFETCH(int, resultRows);
    QFETCH(int, resultCols);
    QFETCH(double, offset);
    QFETCH(int, nx);
    QFETCH(int, ny);
    QFETCH(int, firstX);
    QFETCH(int, firstZ);

    // Values of at most six significant digits, so the text holds them
    // exactly: a quarter step along x, tens along z.
    const auto known = [](qint64 x, qint64 z) { return double(x % 7 - 3) * 0.25 + (z % 5) * 10; };
    std::vector<double> result(size_t(resultRows) * size_t(resultCols));
    for (int z = 0; z < resultRows; ++z)
        for (int x = 0; x < resultCols; ++x)
            result[size_t(z) * size_t(resultCols) + size_t(x)] = known(x, z);

    const QByteArray text = ctDataText(result.data(), resultRows, resultCols, region[0], region[1],
                                       region[2], region[3], 1e6, -1e6, offset);
    QCOMPARE(text.count('\n'), qsizetype(6 + nx * ny));
    QTemporaryDir dir;
    const QString path = writeFile(dir, "ct.dat", text);
    SliceData s;
    const QStringList messages = refusals([&] { QVERIFY(s.load(path)); });
    QCOMPARE(messages, QStringList());
    QCOMPARE(s.nx, nx);
    QCOMPARE(s.ny, ny);
    double lo = DBL_MAX, hi = -DBL_MAX;
    for (int cy = 0; cy < ny; ++cy) {
        for (int cx = 0; cx < nx; ++cx) {
            const qint64 x = qint64(firstX) + cx, z = qint64(firstZ) + cy;
            const bool inside = x >= 0 && x < resultCols && z >= 0 && z < resultRows;
            const double want = (inside ? known(x, z) : 0.0) + offset;
            lo = std::min(lo, want);
            hi = std::max(hi, want);
            if (!near(s.value(cx, cy), want))
                QFAIL(qPrintable(QString("cell %1,%2: %3 vs %4")
                                     .arg(cx)
                                     .arg(cy)
                                     .arg(s.value(cx, cy))
                                     .arg(want)));
        }
    }
    QCOMPARE(s.vMin, lo);
    QCOMPARE(s.vMax, hi);
}

void TestSliceDatas::imageSlice_data()
{
    QTest::addColumn<QImage>("image");
    QTest::addColumn<Cells>("cells");
    QTest::addColumn<double>("vMin");
    QTest::addColumn<double>("vMax");

    QTest::newRow("grey") << greyImage(3, 2, {0, 50, 100, 150, 200, 250})
                          << Cells{{0, 0, 0}, {2, 0, 100}, {1, 1, 200}, {2, 1, 250}} << 0.0
                          << 250.0;
    QImage rgb(2, 2, QImage::Format_RGB32);
    rgb.setPixel(0, 0, qRgb(10, 20, 30));
    rgb.setPixel(1, 0, qRgb(200, 100, 5));
    rgb.setPixel(0, 1, qRgb(0, 0, 255));
    rgb.setPixel(1, 1, qRgb(255, 255, 40));
    QTest::newRow("colour: blue byte")
        << rgb << Cells{{0, 0, 30}, {1, 0, 5}, {0, 1, 255}, {1, 1, 40}} << 5.0 << 255.0;
    QImage argb(2, 1, QImage::Format_ARGB32);
    argb.setPixel(0, 0, qRgba(1, 2, 3, 255));
    argb.setPixel(1, 0, qRgba(9, 9, 77, 128));
    QTest::newRow("with alpha") << argb << Cells{{0, 0, 3}, {1, 0, 77}} << 3.0 << 77.0;
    QImage indexed(2, 2, QImage::Format_Indexed8);
    indexed.setColorTable({qRgb(0, 0, 12), qRgb(90, 90, 90)});
    indexed.fill(0);
    indexed.setPixel(1, 1, 1);
    QTest::newRow("palette") << indexed << Cells{{0, 0, 12}, {1, 0, 12}, {1, 1, 90}} << 12.0
                             << 90.0;
    QTest::newRow("constant") << greyImage(2, 2, {7, 7, 7, 7}) << Cells{{1, 1, 7}} << 7.0 << 7.0;
}

void TestSliceDatas::imageSlice()
{
    QFETCH(QImage, image);
    QFETCH(Cells, cells);
    QFETCH(double, vMin);
    QFETCH(double, vMax);

    QTemporaryDir dir;
    SliceData s;
    QVERIFY(s.load(writeFile(dir, "slice.png", pngBytes(image))));
    QVERIFY(s.isImage);
    QCOMPARE(s.nx, image.width());
    QCOMPARE(s.ny, image.height());
    QVERIFY(s.rows.isEmpty());
    for (const QList<double> &c : cells)
        QCOMPARE(s.value(int(c[0]), int(c[1])), c[2]);
    QCOMPARE(s.vMin, vMin);
    QCOMPARE(s.vMax, vMax);
    std::vector<double> row(size_t(s.nx));
    for (int y = 0; y < s.ny; ++y) {
        s.rowValues(y, row.data());
        for (int x = 0; x < s.nx; ++x)
            QCOMPARE(row[size_t(x)], s.value(x, y));
    }
    QCOMPARE(s.value(-1, 0), 0.0);
    QCOMPARE(s.value(0, s.ny), 0.0);
}

void TestSliceDatas::filesSelected_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QList<QByteArray>>("contents");
    QTest::addColumn<QStringList>("accepted");
    QTest::addColumn<int>("nx");
    QTest::addColumn<int>("ny");
    QTest::addColumn<QList<double>>("cornerOfZ");
    QTest::addColumn<double>("dMin");
    QTest::addColumn<double>("dMax");

    const QByteArray a = ctGrid(4, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
    QList<double> wideValues(15, 2.0);
    wideValues[4] = -6;
    const QByteArray wide = ctGrid(5, 3, wideValues);
    const QByteArray flatWide = ctGrid(5, 3, QList<double>(15, 3.0));
    const QByteArray c = "## 240301\n# X-NUM 5\n# Y-NUM 4\n0 0 7\n3 2 -20\n";
    const QByteArray png = pngBytes(greyImage(4, 3, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 99}));
    const QByteArray flat = pngBytes(greyImage(4, 3, QList<int>(12, 5)));
    const double big = DBL_MAX;

    QTest::newRow("second of three has another size")
        << QStringList{"a.dat", "wide.dat", "c.txt"} << QList<QByteArray>{a, wide, c}
        << QStringList{"a.dat", "c.txt"} << 4 << 3 << QList<double>{1, 7} << -20.0 << 12.0;
    // A slice of one value (air at the ends of a stack) is kept in its place.
    QTest::newRow("constant first slice kept, fixes the size")
        << QStringList{"flat.dat", "a.dat", "wide.dat"} << QList<QByteArray>{flatWide, a, wide}
        << QStringList{"flat.dat", "wide.dat"} << 5 << 3 << QList<double>{3, 2} << -6.0 << 3.0;
    QTest::newRow("unreadable files fix nothing")
        << QStringList{"missing.dat", "junk.bin", "wide.dat", "a.dat"}
        << QList<QByteArray>{QByteArray(), garbage(3000, 5), wide, a} << QStringList{"wide.dat"}
        << 5 << 3 << QList<double>{2} << -6.0 << 2.0;
    QTest::newRow("image and text slices")
        << QStringList{"p.png", "a.dat"} << QList<QByteArray>{png, a}
        << QStringList{"p.png", "a.dat"} << 4 << 3 << QList<double>{0, 1} << 0.0 << 99.0;
    // A stack of one value gets a scale one wide to set thresholds on.
    QTest::newRow("constant PNG kept")
        << QStringList{"flat.png"} << QList<QByteArray>{flat} << QStringList{"flat.png"} << 4 << 3
        << QList<double>{5} << 5.0 << 6.0;
    QTest::newRow("garbage only") << QStringList{"junk.bin", "trunc.png"}
                                  << QList<QByteArray>{garbage(3000, 9), png.left(50)}
                                  << QStringList() << 0 << 0 << QList<double>() << big << -big;
    QTest::newRow("no files") << QStringList() << QList<QByteArray>() << QStringList() << 0 << 0
                              << QList<double>() << big << -big;
}

void TestSliceDatas::filesSelected()
{
    QFETCH(QStringList, names);
    QFETCH(QList<QByteArray>, contents);
    QFETCH(QStringList, accepted);
    QFETCH(int, nx);
    QFETCH(int, ny);
    QFETCH(QList<double>, cornerOfZ);
    QFETCH(double, dMin);
    QFETCH(double, dMax);

    QTemporaryDir dir;
    QStringList files;
    for (int i = 0; i < names.size(); ++i) {
        // An empty content stands for a file that does not exist.
        files << (contents[i].isEmpty() ? dir.filePath(names[i])
                                        : writeFile(dir, names[i], contents[i]));
    }

    // A stack loaded before must be replaced entirely.
    SliceDatas datas;
    datas.filesSelected({writeFile(dir, "old.dat", ctGrid(2, 2, {-100, 0, 0, 500}))});
    QVERIFY(datas.loaded);
    QVERIFY(datas.histReady);

    QStringList events;
    connect(&datas, &SliceDatas::cleared, this, [&] { events << "cleared"; });
    connect(&datas, &SliceDatas::loadedNewFile, this,
            [&](const QString &f) { events << QFileInfo(f).fileName(); });
    connect(&datas, &SliceDatas::loadFilesFinished, this, [&] { events << "finished"; });
    QSignalSpy clearedSpy(&datas, &SliceDatas::cleared);
    QSignalSpy newSpy(&datas, &SliceDatas::loadedNewFile);
    QSignalSpy finishedSpy(&datas, &SliceDatas::loadFilesFinished);

    datas.filesSelected(files);

    QCOMPARE(clearedSpy.count(), 1);
    QCOMPARE(finishedSpy.count(), 1);
    QCOMPARE(newSpy.count(), accepted.size());
    for (int i = 0; i < accepted.size(); ++i)
        QCOMPARE(newSpy.at(i).at(0).toString(), dir.filePath(accepted[i]));
    QCOMPARE(events, QStringList{"cleared"} + accepted + QStringList{"finished"});

    QCOMPARE(datas.nx, nx);
    QCOMPARE(datas.ny, ny);
    QCOMPARE(datas.slices.size(), size_t(accepted.size()));
    for (int z = 0; z < cornerOfZ.size(); ++z)
        QCOMPARE(datas.slices[size_t(z)]->value(0, 0), cornerOfZ[z]);
    QCOMPARE(datas.dMin, dMin);
    QCOMPARE(datas.dMax, dMax);
    const bool any = !accepted.isEmpty();
    QCOMPARE(datas.loaded.load(), any);
    QCOMPARE(datas.histReady.load(), any);
    if (any) {
        QCOMPARE(datas.wMin, dMin);
        QCOMPARE(datas.wMax, dMax);
        QCOMPARE(datas.histImage.size(), QSize(50, 100));
    } else {
        // The panel shows these as the range.
        QCOMPARE(QString::number(datas.dMin), QString("1.79769e+308"));
        QCOMPARE(QString::number(datas.dMax), QString("-1.79769e+308"));
        QCOMPARE(datas.wMin, 0.0);
        QCOMPARE(datas.wMax, 1.0);
        QVERIFY(datas.counts.isEmpty());
        QVERIFY(datas.histImage.isNull());
    }
}

void TestSliceDatas::histogram_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QList<QByteArray>>("contents");
    QTest::addColumn<Bins>("bins");
    QTest::addColumn<double>("binW");
    QTest::addColumn<double>("maxCount");

    QTest::newRow("bin edges, range 0..49")
        << QStringList{"e.dat"} << QList<QByteArray>{ctGrid(2, 2, {0, 0.49, 0.5, 49})}
        << Bins{{0, 2}, {1, 1}, {49, 1}} << 1.0 << 2.0;
    QTest::newRow("negative range -49..0")
        << QStringList{"n.dat"} << QList<QByteArray>{ctGrid(2, 2, {-49, -0.5, -0.51, 0})}
        << Bins{{0, 1}, {48, 1}, {49, 2}} << 1.0 << 2.0;
    // bin of v = trunc((v + 1) / 2) with dMin 0, dMax 98
    QTest::newRow("two text slices")
        << QStringList{"a.dat", "b.dat"}
        << QList<QByteArray>{ctGrid(2, 2, {0, 10, 10, 20}), ctGrid(2, 2, {10, 10, 21, 98})}
        << Bins{{0, 1}, {5, 4}, {10, 1}, {11, 1}, {49, 1}} << 2.0 << 4.0;
    QTest::newRow("image and text slice")
        << QStringList{"a.png", "b.dat"}
        << QList<QByteArray>{pngBytes(greyImage(2, 2, {0, 98, 10, 10})),
                             ctGrid(2, 2, {10, 20, 21, 10})}
        << Bins{{0, 1}, {5, 4}, {10, 1}, {11, 1}, {49, 1}} << 2.0 << 4.0;
}

void TestSliceDatas::histogram()
{
    QFETCH(QStringList, names);
    QFETCH(QList<QByteArray>, contents);
    QFETCH(Bins, bins);
    QFETCH(double, binW);
    QFETCH(double, maxCount);

    QTemporaryDir dir;
    QStringList files;
    for (int i = 0; i < names.size(); ++i)
        files << writeFile(dir, names[i], contents[i]);
    SliceDatas datas;
    datas.filesSelected(files);
    QVERIFY(datas.histReady);
    QList<int> expected(50, 0);
    for (auto it = bins.cbegin(); it != bins.cend(); ++it)
        expected[it.key()] = it.value();
    QCOMPARE(datas.counts, expected);
    QCOMPARE(datas.binW, binW);
    QCOMPARE(datas.maxCount, maxCount);
}

void TestSliceDatas::histImage()
{
    QTemporaryDir dir;
    SliceDatas datas;
    datas.filesSelected({writeFile(dir, "a.dat", ctGrid(2, 2, {0, 10, 10, 20})),
                         writeFile(dir, "b.dat", ctGrid(2, 2, {10, 10, 20, 40})),
                         writeFile(dir, "c.dat", ctGrid(2, 2, {20, 40, 21, 98}))});
    QVERIFY(datas.histReady);
    const QImage &img = datas.histImage;
    QCOMPARE(img.size(), QSize(50, 100));
    QCOMPARE(img.format(), QImage::Format_RGB32);

    // Range 0..98, bin of v = trunc((v + 1) / 2): bin 5 holds 4 (the
    // tallest), bin 10 holds 3, bin 20 holds 2, bins 0, 11 and 49 hold 1.
    // A bar of count c starts at row trunc(99 - c / 4 * 99): 0, trunc(24.75)
    // = 24, trunc(49.5) = 49, trunc(74.25) = 74, and 99 (below the shown
    // part) for none.
    const QRgb bar = qRgb(0, 220, 160), white = qRgb(255, 255, 255);
    QList<int> top(50, 99);
    top[5] = 0;
    top[10] = 24;
    top[20] = 49;
    top[0] = top[11] = top[49] = 74;
    for (int x = 0; x < 49; ++x) {
        for (int y = 0; y < 99; ++y) {
            const QRgb want = y >= top[x] ? bar : white;
            if (img.pixel(x, y) != want)
                QFAIL(qPrintable(
                    QString("pixel %1,%2 is %3").arg(x).arg(y).arg(img.pixel(x, y), 8, 16)));
        }
    }
    // The bars reach the last row, and the last bin's bar lies in the last
    // column, outside the shown part.
    QCOMPARE(img.pixel(5, 99), bar);
    QCOMPARE(img.pixel(1, 99), bar);
    QCOMPARE(img.pixel(49, 73), qRgb(0, 0, 0));
    QCOMPARE(img.pixel(49, 74), bar);
}

void TestSliceDatas::workerThread()
{
    QTemporaryDir dir;
    const QStringList files{writeFile(dir, "a.dat", ctGrid(2, 2, {0, 1, 2, 3})),
                            writeFile(dir, "b.dat", ctGrid(2, 2, {4, 5, 6, 7}))};
    QThread thread;
    auto *datas = new SliceDatas;
    datas->moveToThread(&thread);
    connect(&thread, &QThread::finished, datas, &QObject::deleteLater);
    connect(this, &TestSliceDatas::selectFiles, datas, &SliceDatas::filesSelected);
    // Set in the worker thread: a spy's wait() misses a signal that comes
    // before it starts waiting.
    std::atomic<bool> finished{false};
    connect(datas, &SliceDatas::loadFilesFinished, datas, [&finished] { finished = true; });
    QSignalSpy added(datas, &SliceDatas::loadedNewFile);
    thread.start();
    emit selectFiles(files);
    const bool done = QTest::qWaitFor([&finished] { return finished.load(); }, 10000);
    if (!done) {
        thread.quit();
        thread.wait();
        QFAIL("the loader did not finish within 10 s");
    }
    QCOMPARE(added.count(), 2);
    QVERIFY(datas->loaded);
    QVERIFY(datas->histReady);
    QCOMPARE(datas->dMax, 7.0);
    thread.quit();
    QVERIFY(thread.wait(10000));
}

void TestSliceDatas::damagedFiles_data()
{
    QTest::addColumn<QByteArray>("original");
    QList<double> v;
    for (int i = 0; i < 50; ++i)
        v << i * 0.37 - 4;
    QTest::newRow("CT data") << ctGrid(10, 5, v);
    QByteArray m = "## 240301\n# X-NUM,11\n# Y-NUM,6\n# Format1 : XYV\n";
    for (int i = 0; i < 50; ++i)
        m += QByteArray::number(i % 10 + 3) + "," + QByteArray::number(i / 10 + 2) + ","
             + QByteArray::number(v[i]) + "\n";
    QTest::newRow("240301") << m;
}

void TestSliceDatas::damagedFiles()
{
    QFETCH(QByteArray, original);
    QTemporaryDir dir;
    std::mt19937 rng(20240611);
    auto pick = [&rng](int n) { return int(std::uniform_int_distribution<int>(0, n - 1)(rng)); };
    const char alphabet[] = "0123456789#-+.,e\t \n9X";

    const QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    int read = 0, refused = 0;
    for (int round = 0; round < 400; ++round) {
        QByteArray bytes = original;
        for (int i = 0, hits = 1 + pick(6); i < hits; ++i) {
            // The header matters most: half the hits go to its first lines.
            const int at =
                pick(2) ? pick(std::min<int>(100, int(bytes.size()))) : pick(int(bytes.size()));
            bytes[at] = pick(3) ? alphabet[pick(int(sizeof alphabet) - 1)] : char(pick(256));
        }
        if (pick(4) == 0)
            bytes.truncate(pick(int(bytes.size())));
        // A new name each round: rewriting one file makes ext4 flush it.
        const QString path = writeFile(dir, QString("damaged%1.dat").arg(round), bytes);
        SliceData s;
        if (!s.load(path)) {
            ++refused;
            QCOMPARE(s.nx, 0);
            continue;
        }
        ++read;
        QVERIFY(s.nx >= 1 && s.nx <= SliceData::kMaxSide);
        QVERIFY(s.ny >= 1 && s.ny <= SliceData::kMaxSide);
        QVERIFY(qint64(s.nx) * s.ny <= SliceData::kMaxCells);
        QCOMPARE(s.rows.size(), qsizetype(s.ny));
        for (const QList<double> &row : s.rows) {
            QCOMPARE(row.size(), qsizetype(s.nx));
            for (double x : row)
                QVERIFY(std::isfinite(x));
        }
    }
    qInstallMessageHandler(previous);
    // Both outcomes must have been exercised (about 150 to 250 each).
    QVERIFY(read > 100);
    QVERIFY(refused > 100);
}

void TestSliceDatas::hostileSets_data()
{
    // Each entry "name" or "name=kind": a kind is fifo, dir, device or
    // missing; a plain name is a file with the content of the same index.
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QList<QByteArray>>("contents");
    QTest::addColumn<qint64>("budget");
    QTest::addColumn<QStringList>("accepted");
    QTest::addColumn<QStringList>("refused"); // "name|reason"

    const qint64 all = sliceSetBudget();
    const QByteArray a = ctGrid(4, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
    const QByteArray b = ctGrid(4, 3, {0, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 99});
    const QString notRegular = "not a regular file";

    QTest::newRow("FIFO between valid files")
        << QStringList{"a.dat", "pipe=fifo", "b.dat"} << QList<QByteArray>{a, {}, b} << all
        << QStringList{"a.dat", "b.dat"} << QStringList{"pipe|" + notRegular};
    QTest::newRow("directory, device and missing file")
        << QStringList{"a.dat", "sub=dir", "zero=device", "gone.dat=missing", "b.dat"}
        << QList<QByteArray>{a, {}, {}, {}, b} << all << QStringList{"a.dat", "b.dat"}
        << QStringList{"sub|" + notRegular, "zero|" + notRegular, "gone.dat|no such file"};
    // 115 bytes whose header claims 512 MiB: refused for its size, nothing
    // allocated for the claim.
    QTest::newRow("lying huge header after a valid slice")
        << QStringList{"a.dat", "huge.dat", "b.dat"}
        << QList<QByteArray>{a, ctClaiming(8192, 8192, 1, 2), b} << all
        << QStringList{"a.dat", "b.dat"}
        << QStringList{"huge.dat|size 8192 x 8192 differs from the set's 4 x 3"};
    QTest::newRow("truncated files")
        << QStringList{"a.dat", "cut.dat", "cuthead.dat", "cut.png"}
        << QList<QByteArray>{a, a.left(a.indexOf("1\t1\t")), a.left(40),
                             pngBytes(greyImage(4, 3, QList<int>(12, 9))).left(60)}
        << all << QStringList{"a.dat", "cut.dat"}
        << QStringList{"cuthead.dat|no data lines", "cut.png|image not readable"};
    QList<QByteArray> claims;
    QStringList claimNames;
    for (int i = 0; i < 12; ++i) {
        claims << ctClaiming(8192, 8192, i, i + 1);
        claimNames << QString("claim%1.dat").arg(i);
    }
    // Cheap for the loader, but the view holds 256 MiB of floats for each:
    // seven fit the budget.
    QStringList claimRefused;
    for (int i = 7; i < 12; ++i)
        claimRefused << claimNames[i] + "|over the memory left to the slice set";
    QTest::newRow("many small files claiming 8192 x 8192")
        << claimNames << claims << all << claimNames.mid(0, 7) << claimRefused;
    // Each slice: 1024 rows of 8 KiB plus 40 KiB of row headers and zeros,
    // and 4 MiB + 32 KiB of floats and tile ranges in the view: 12.07 MiB.
    // After two, 32 - 24.14 MiB are left, less the next one's view share.
    QList<QByteArray> full;
    for (int i = 0; i < 4; ++i)
        full << ctRowPerLine(1024, 1024, i);
    QTest::newRow("stack over a 32 MiB budget")
        << QStringList{"f0.dat", "f1.dat", "f2.dat", "f3.dat"} << full << qint64(32 << 20)
        << QStringList{"f0.dat", "f1.dat"}
        << QStringList{"f2.dat|over the memory left to the slice set (3.8 MiB)",
                       "f3.dat|over the memory left to the slice set (3.8 MiB)"};
    QTest::newRow("image header over the budget, then a valid file")
        << QStringList{"big.png", "a.dat"} << QList<QByteArray>{pngClaiming(70000, 70000), a} << all
        << QStringList{"a.dat"}
        << QStringList{"big.png|image 70000 x 70000 over the memory left to the slice set"};
}

void TestSliceDatas::hostileSets()
{
    QFETCH(QStringList, entries);
    QFETCH(QList<QByteArray>, contents);
    QFETCH(qint64, budget);
    QFETCH(QStringList, accepted);
    QFETCH(QStringList, refused);

    QTemporaryDir dir;
    QStringList files, fifos;
    QMap<QString, QString> pathOf;
    for (int i = 0; i < entries.size(); ++i) {
        const QString name = entries[i].section('=', 0, 0);
        const QString kind = entries[i].section('=', 1);
        QString path = dir.filePath(name);
        if (kind == "fifo") {
            QVERIFY(::mkfifo(QFile::encodeName(path).constData(), 0600) == 0);
            fifos << path;
        } else if (kind == "dir") {
            QVERIFY(QDir(dir.path()).mkdir(name));
        } else if (kind == "device") {
            path = "/dev/zero";
        } else if (kind.isEmpty()) {
            writeFile(dir, name, contents[i]);
        }
        pathOf[name] = path;
        files << path;
    }

    // Loaded in a worker thread, as the 3D view does.
    QThread thread;
    auto *datas = new SliceDatas;
    datas->setMemoryBudget(budget);
    datas->moveToThread(&thread);
    connect(&thread, &QThread::finished, datas, &QObject::deleteLater);
    const auto connection =
        connect(this, &TestSliceDatas::selectFiles, datas, &SliceDatas::filesSelected);
    std::atomic<bool> finished{false};
    connect(datas, &SliceDatas::loadFilesFinished, datas, [&finished] { finished = true; });
    QSignalSpy added(datas, &SliceDatas::loadedNewFile);
    thread.start();

    const bool ownPeak = resetPeakRss();
    QElapsedTimer clock;
    clock.start();
    bool done = false;
    const QStringList messages = refusals([&] {
        emit selectFiles(files);
        done = QTest::qWaitFor([&finished] { return finished.load(); }, 60000);
    });
    const qint64 ms = clock.elapsed();
    disconnect(connection);
    if (!done) {
        // A reader blocked in a FIFO's open gets its end of file, so that
        // the test fails instead of hanging.
        for (const QString &f : fifos) {
            const int fd = ::open(QFile::encodeName(f).constData(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0)
                ::close(fd);
        }
    }
    thread.quit();
    QVERIFY(thread.wait(60000));
    QVERIFY2(done, "the loader did not finish within 60 s");
    qInfo("%lld ms, peak RSS %.1f MiB (%s), RSS after %.1f MiB", ms, statusKiB("VmHWM") / 1024.0,
          ownPeak ? "this case" : "the whole run", statusKiB("VmRSS") / 1024.0);

    QStringList got;
    for (const QList<QVariant> &signal : added)
        got << signal.at(0).toString();
    QStringList want;
    for (const QString &name : accepted)
        want << pathOf[name];
    QCOMPARE(got, want);

    QCOMPARE(messages.size(), refused.size());
    for (int i = 0; i < refused.size(); ++i)
        QVERIFY2(isRefusal(messages[i], refused[i].section('|', 1),
                           pathOf[refused[i].section('|', 0, 0)]),
                 qPrintable(messages[i]));
}

// A row whose allocation the system refuses ends the file's load with a
// warning; nothing is written through a null row. Run in a child whose
// memory is limited, as a limit would disturb this process.
void TestSliceDatas::outOfMemory()
{
    const QByteArray childFile = qgetenv("QORM2_SLICE_OOM_FILE");
    if (!childFile.isEmpty()) {
#ifndef __SANITIZE_ADDRESS__
        // 64 MiB more address space than in use: the file's 256 MiB of
        // rows cannot be had.
        rlimit limit{};
        getrlimit(RLIMIT_AS, &limit);
        limit.rlim_cur = rlim_t(virtualBytes() + (qint64(64) << 20));
        QVERIFY(setrlimit(RLIMIT_AS, &limit) == 0);
#endif
        SliceData s;
        const QString path = QFile::decodeName(childFile);
        const QStringList messages = refusals([&] { QVERIFY(!s.load(path, qint64(1) << 40)); });
        QCOMPARE(messages.size(), 1);
        QVERIFY2(isRefusal(messages[0], "out of memory", path), qPrintable(messages[0]));
        QCOMPARE(s.nx, 0);
        QVERIFY(s.rows.isEmpty());
        return;
    }

    QTemporaryDir dir;
    // 4096 x 8192, every row named: 256 MiB of values.
    const QString path = writeFile(dir, "rows.dat", ctRowPerLine(4096, 8192, 1));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QORM2_SLICE_OOM_FILE", path);
    // The sanitizer's allocator reserves address space beyond any limit;
    // there a single allocation over 1 MiB fails instead (the reader's
    // 1 MiB block, or the row headers of a later allocation).
    env.insert("ASAN_OPTIONS", "allocator_may_return_null=1:max_allocation_size_mb=1");
    const ChildResult r =
        runChild(QCoreApplication::applicationFilePath(), {"outOfMemory"}, env, dir.path(), 120000);
    qInfo("child peak RSS %.1f MiB", r.maxRssKiB / 1024.0);
    QVERIFY(r.started);
    QVERIFY2(r.exited && r.exitCode == 0, r.output.constData());
}

// The program itself reconstructs a slice of a generated set and saves it
// for several calculation regions; every file it writes is read back.
void TestSliceDatas::programRoundTrip()
{
    struct Case
    {
        const char *name;
        const char *region; // x0 z0 x1 z1 as typed
        int nx, ny, firstX, firstZ;
        bool varies; // covers part of the reconstructed slice
    };
    // The lines run from trunc(start) while below the end.
    const Case cases[] = {
        {"whole", "0 0 24 24", 24, 24, 0, 0, true},
        {"fractional", "0.5 0.5 10.5 10.5", 11, 11, 0, 0, true},
        // A region lies within the slice (the window refuses others).
        {"corner", "5 3 19 21", 14, 18, 5, 3, true},
    };
    QTemporaryDir dir;
    const QString data = dir.filePath("set");
    generatedProjections(data, 24, 32, 12);
    const QString out = dir.filePath("out");
    // Pixels outside the result are written as the offset alone.
    QString batch = QStringLiteral("images_load %1 sample-*.img\n"
                                   "i0_load %1/I0-7_112keV-0001.img\n"
                                   "bg_load %1/BG-0001.img\n"
                                   "calc_ct2 1\n"
                                   "ct_proc_slice 5\n"
                                   "auto_save_data 1\n"
                                   "auto_save_data_path %2\n"
                                   "auto_save_in_sub_folders 0\n"
                                   "auto_save_data_offset 0.25\n")
                        .arg(data, out);
    for (const Case &c : cases)
        batch += QStringLiteral("auto_save_data_name %1\nct_set_calc_region %2\ncalc_exec\n")
                     .arg(c.name, c.region);
    batch += "quit\n";
    writeFile(dir, "run.bat", batch.toUtf8());
    const ChildResult r = runChild(QORM2_BINARY, {"-nw", "-b", dir.filePath("run.bat"), "-x"},
                                   headlessEnvironment(), dir.path(), 120000);
    QVERIFY(r.started);
    QVERIFY2(r.exited && r.exitCode == 0, r.output.constData());

    for (const Case &c : cases) {
        const QString path = QString("%1/%2--00005.dat").arg(out, c.name);
        SliceData s;
        const QStringList messages = refusals([&] { QVERIFY2(s.load(path), qPrintable(path)); });
        QCOMPARE(messages, QStringList());
        QCOMPARE(s.nx, c.nx);
        QCOMPARE(s.ny, c.ny);
        for (int cy = 0; cy < s.ny; ++cy) {
            for (int cx = 0; cx < s.nx; ++cx) {
                const qint64 x = qint64(c.firstX) + cx, z = qint64(c.firstZ) + cy;
                const double v = s.value(cx, cy);
                QVERIFY(std::isfinite(v));
                if (x < 0 || z < 0 || x >= 1000000)
                    QCOMPARE(v, 0.25);
            }
        }
        QCOMPARE(s.vMax > s.vMin, c.varies);
    }
}

QTEST_GUILESS_MAIN(TestSliceDatas)
#include "tst_slicedatas.moc"
