#include "view3d/slicedatas.h"

#include "recon/savingrecords.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <cfloat>
#include <cmath>
#include <random>

namespace {

// Relative and absolute tolerance; NaN equals NaN.
bool near(double a, double b, double rel = 1e-12, double abs = 1e-12)
{
    if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
    return std::fabs(a - b) <= abs + rel * std::max(std::fabs(a), std::fabs(b));
}

// A CT data file as the program writes it; x1 and y1 are the inclusive
// ends written in the header.
QByteArray ctFile(int x0, int y0, int x1, int y1, const QByteArray &body)
{
    const auto n = [](int v) { return QByteArray::number(v); };
    return "#QORM-CTImg\n# Range_X0       : " + n(x0) + "\n# Range_Y0       : " + n(y0) +
           "\n# Range_X1       : " + n(x1) + "\n# Range_Y1       : " + n(y1) +
           "\n# sx,sy, ex,ey   : " + n(x0) + "\t" + n(y0) + "\t" + n(x1) + "\t" + n(y1) + "\n" +
           body;
}

// A w x h CT data file from row-major values, origin 0.
QByteArray ctGrid(int w, int h, const QList<double> &values)
{
    QByteArray body;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            body += QByteArray::number(x) + "\t" + QByteArray::number(y) + "\t" +
                    QByteArray::number(values[y * w + x]) + "\n";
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
    QFile f(path);
    if (f.open(QIODevice::WriteOnly)) f.write(bytes);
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

QStringList g_messages;
void collectMessage(QtMsgType, const QMessageLogContext &, const QString &text)
{
    g_messages << text;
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
    QTest::addColumn<bool>("tooLarge");

    QTest::newRow("empty file") << QByteArray() << false;
    QTest::newRow("binary garbage") << garbage(5000, 7) << false;
    QTest::newRow("truncated PNG")
        << pngBytes(greyImage(2, 2, {0, 50, 100, 150})).left(40) << false;
    QTest::newRow("CT magic in lower case")
        << QByteArray("#qorm-ctimg\n# Range_X1 : 1\n# Range_Y1 : 1\n0 0 1\n") << false;
    QTest::newRow("CT magic not at the start")
        << QByteArray(" #QORM-CTImg\n# Range_X1 : 1\n# Range_Y1 : 1\n0 0 1\n") << false;
    QTest::newRow("CT Range_X1 zero") << ctFile(0, 0, 0, 3, "0\t0\t1\n0\t1\t2\n") << false;
    QTest::newRow("CT end before start") << ctFile(5, 0, 3, 3, "4\t0\t1\n") << false;
    QTest::newRow("CT truncated in the header")
        << QByteArray("#QORM-CTImg\n# Range_X0       : 0\n# Range_Y0  ") << false;
    QTest::newRow("CT header only") << ctFile(0, 0, 3, 3, "") << false;
    QTest::newRow("CT fractional end reads 0")
        << QByteArray("#QORM-CTImg\n# Range_X1 : 2.5\n# Range_Y1 : 2\n0 0 1\n") << false;
    QTest::newRow("CT one long binary line")
        << QByteArray("#QORM-CTImg\n") + garbage(300000, 11).replace('\n', 'x') << false;
    QTest::newRow("CT 10^9 x 10^9")
        << ctFile(0, 0, 999999999, 999999999, "0\t0\t1\n1\t0\t2\n1\t1\t3\n") << true;
    QTest::newRow("CT side over 65536") << ctFile(0, 0, 65536, 1, "0\t0\t1\n1\t0\t2\n") << true;
    QTest::newRow("CT over 2^26 cells") << ctFile(0, 0, 8192, 8191, "0\t0\t1\n") << true;
    QTest::newRow("CT range overflowing int")
        << QByteArray("#QORM-CTImg\n# Range_X0 : -2147483648\n# Range_X1 : 2147483647\n"
                      "# Range_Y1 : 1\n0 0 1\n")
        << true;
    QTest::newRow("240301 without sizes") << QByteArray("## 240301\n0 0 1\n1 1 2\n") << false;
    QTest::newRow("240301 size not an integer")
        << QByteArray("## 240301\n# X-NUM 3.0\n# Y-NUM 3\n0 0 1\n1 1 2\n") << false;
    QTest::newRow("240301 size one")
        << QByteArray("## 240301\n# X-NUM 1\n# Y-NUM 3\n0 0 1\n0 1 2\n") << false;
    QTest::newRow("240301 without a space")
        << QByteArray("##240301\n# X-NUM 3\n# Y-NUM 3\n0 0 1\n1 1 2\n") << false;
    QTest::newRow("240301 10^9 x 10^9")
        << QByteArray("## 240301\n# X-NUM 1000000000\n# Y-NUM 1000000000\n0 0 1\n1 1 2\n") << true;
}

void TestSliceDatas::refused()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, tooLarge);

    QTemporaryDir dir;
    const QString path = writeFile(dir, "bad.dat", bytes);
    SliceData s;
    g_messages.clear();
    const QtMessageHandler previous = qInstallMessageHandler(collectMessage);
    const bool ok = s.load(path);
    qInstallMessageHandler(previous);
    QVERIFY(!ok);
    QCOMPARE(s.nx, 0);
    QCOMPARE(s.ny, 0);
    QVERIFY(s.rows.isEmpty());
    QVERIFY(s.image.isNull());
    const QStringList reports = g_messages.filter("grid too large");
    QCOMPARE(reports.size(), tooLarge ? 1 : 0);
}

void TestSliceDatas::roundTrip_data()
{
    QTest::addColumn<QList<double>>("region");
    QTest::addColumn<double>("offset");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("nx");
    QTest::addColumn<int>("ny");

    QTest::newRow("whole result") << QList<double>{0, 0, 4, 3} << 0.0 << true << 4 << 3;
    QTest::newRow("inner part") << QList<double>{1, 1, 3, 3} << 0.0 << true << 2 << 2;
    QTest::newRow("wider than the result, offset")
        << QList<double>{0, 0, 6, 4} << 10.0 << true << 6 << 4;
    // The header then says Range_X1 = 0: no grid.
    QTest::newRow("one column") << QList<double>{0, 0, 1, 3} << 0.0 << false << 0 << 0;
}

void TestSliceDatas::roundTrip()
{
    QFETCH(QList<double>, region);
    QFETCH(double, offset);
    QFETCH(bool, ok);
    QFETCH(int, nx);
    QFETCH(int, ny);

    const int rows = 3, cols = 4;
    const double result[rows * cols] = {0.5,          -1.25, 3, 1997, 123456.789, 1.23456789e-5,
                                        -0.001234567, 42,    7, 8,    9.87654321, -1e-7};
    const QByteArray text = ctDataText(result, rows, cols, region[0], region[1], region[2],
                                       region[3], 1e6, -1e6, offset);
    QTemporaryDir dir;
    SliceData s;
    QCOMPARE(s.load(writeFile(dir, "ct.txt", text)), ok);
    if (!ok) return;
    QCOMPARE(s.nx, nx);
    QCOMPARE(s.ny, ny);
    double lo = DBL_MAX, hi = -DBL_MAX;
    for (int cy = 0; cy < ny; ++cy) {
        for (int cx = 0; cx < nx; ++cx) {
            // Cell (0, 0) is the region's corner; pixels outside the result
            // are written as the offset.
            const int x = int(region[0]) + cx, z = int(region[1]) + cy;
            const double want = (x < cols && z < rows ? result[z * cols + x] : 0.0) + offset;
            lo = std::min(lo, want);
            hi = std::max(hi, want);
            // Six significant digits: half a unit of the sixth digit.
            QVERIFY2(near(s.value(cx, cy), want, 5e-6, 0),
                     qPrintable(QString("cell %1,%2: %3 vs %4")
                                    .arg(cx)
                                    .arg(cy)
                                    .arg(s.value(cx, cy))
                                    .arg(want)));
        }
    }
    QVERIFY(near(s.vMin, lo, 5e-6, 0));
    QVERIFY(near(s.vMax, hi, 5e-6, 0));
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
    QTest::newRow("constant first slice still fixes the size")
        << QStringList{"flat.dat", "a.dat", "wide.dat"} << QList<QByteArray>{flatWide, a, wide}
        << QStringList{"wide.dat"} << 5 << 3 << QList<double>{2} << -6.0 << 2.0;
    QTest::newRow("unreadable files fix nothing")
        << QStringList{"missing.dat", "junk.bin", "wide.dat", "a.dat"}
        << QList<QByteArray>{QByteArray(), garbage(3000, 5), wide, a} << QStringList{"wide.dat"}
        << 5 << 3 << QList<double>{2} << -6.0 << 2.0;
    QTest::newRow("image and text slices")
        << QStringList{"p.png", "a.dat"} << QList<QByteArray>{png, a}
        << QStringList{"p.png", "a.dat"} << 4 << 3 << QList<double>{0, 1} << 0.0 << 99.0;
    QTest::newRow("constant PNG refused")
        << QStringList{"flat.png"} << QList<QByteArray>{flat} << QStringList() << 4 << 3
        << QList<double>() << big << -big;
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
    QSignalSpy finished(datas, &SliceDatas::loadFilesFinished);
    QSignalSpy added(datas, &SliceDatas::loadedNewFile);
    thread.start();
    emit selectFiles(files);
    QVERIFY(finished.wait(10000));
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
        m += QByteArray::number(i % 10 + 3) + "," + QByteArray::number(i / 10 + 2) + "," +
             QByteArray::number(v[i]) + "\n";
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
        if (pick(4) == 0) bytes.truncate(pick(int(bytes.size())));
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

QTEST_GUILESS_MAIN(TestSliceDatas)
#include "tst_slicedatas.moc"
