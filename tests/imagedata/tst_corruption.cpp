#include "imagedata/imgdatas.h"

#include "itexfixture.h"
#include "tiffixture.h"

#include <QDataStream>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <memory>
#include <random>
#include <utility>

// The sanitizers reserve terabytes of address space for their shadow, so
// their builds cannot run under an address-space limit.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QORM2_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define QORM2_SANITIZED 1
#endif
#endif

namespace {

// The address space a reader gets in the hostile-file table: far below
// the gigabytes the headers claim, well above what the test needs.
constexpr rlim_t kAddressSpaceLimit = rlim_t(1536) << 20;
// A hang guard, not a timing: each file takes well under a second.
constexpr unsigned kWatchdogSeconds = 60;

enum class Make { Bytes, Fifo, Directory };

// What a reader made of one hostile file, found in a child process.
struct Outcome
{
    QString type; // the format's name, empty for none
    bool opened = false;
    int width = 0;
    int height = 0;
    QSize picture;
    int frames = -1;
    QStringList messages;
    qint64 maxRssKiB = 0;
};

QDataStream &operator<<(QDataStream &s, const Outcome &o)
{
    return s << o.type << o.opened << o.width << o.height << o.picture << o.frames << o.messages
             << o.maxRssKiB;
}

QDataStream &operator>>(QDataStream &s, Outcome &o)
{
    return s >> o.type >> o.opened >> o.width >> o.height >> o.picture >> o.frames >> o.messages
           >> o.maxRssKiB;
}

QStringList *g_messages = nullptr;

void keepMessage(QtMsgType, const QMessageLogContext &, const QString &text)
{
    if (g_messages)
        g_messages->append(text);
}

// As the program meets a file: its type, then its reader (every reader
// when the type is unknown), and a picture of what opens.
Outcome readAsTheProgramDoes(const QString &path, int frame)
{
    Outcome o;
    g_messages = &o.messages;
    qInstallMessageHandler(keepMessage);
    const ImageFormat *format = imageFormatOf(path);
    o.type = format ? QString::fromLatin1(format->name) : QString();
    for (const char *kind : {"ITEX", "TIFF"}) {
        if (format && o.type != QLatin1String(kind))
            continue;
        std::unique_ptr<ImgData> img = imageFormatNamed(kind)->make();
        img->filePath = path;
        if (!img->open(frame))
            continue;
        o.opened = true;
        o.width = img->width;
        o.height = img->height;
        FakeBar bar;
        QImage picture;
        img->toImage(picture, &bar);
        o.picture = picture.size();
        if (auto *itex = dynamic_cast<ImgDataITEX *>(img.get()))
            o.frames = itex->framesToOpen(QFileInfo(path).size());
    }
    rusage use{};
    getrusage(RUSAGE_SELF, &use);
    o.maxRssKiB = use.ru_maxrss;
    return o;
}

// Runs the read in a child under an address-space limit and a watchdog, so
// that a huge allocation or a blocking open fails the row instead of the
// whole test run. Sets `failure` when the child did not come back.
Outcome readInChild(const QString &path, int frame, QString &failure)
{
    int fds[2];
    if (::pipe(fds) != 0) {
        failure = QStringLiteral("no pipe");
        return {};
    }
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        failure = QStringLiteral("no child process");
        return {};
    }
    if (pid == 0) {
        ::close(fds[0]);
#ifndef QORM2_SANITIZED
        rlimit limit{kAddressSpaceLimit, kAddressSpaceLimit};
        ::setrlimit(RLIMIT_AS, &limit);
#endif
        ::alarm(kWatchdogSeconds);
        QByteArray bytes;
        {
            QDataStream out(&bytes, QIODevice::WriteOnly);
            out << readAsTheProgramDoes(path, frame);
        }
        for (qsizetype done = 0; done < bytes.size();) {
            const ssize_t n =
                ::write(fds[1], bytes.constData() + done, size_t(bytes.size() - done));
            if (n <= 0)
                ::_exit(3);
            done += n;
        }
        ::_exit(0);
    }
    ::close(fds[1]);
    QByteArray bytes;
    char buf[4096];
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;)
        bytes.append(buf, n);
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (WIFSIGNALED(status)) {
        const int sig = WTERMSIG(status);
        failure = sig == SIGALRM
                      ? QStringLiteral("the read did not end within %1 s").arg(kWatchdogSeconds)
                      : QStringLiteral("the reader died of signal %1 (%2)")
                            .arg(sig)
                            .arg(QString::fromLocal8Bit(strsignal(sig)));
        return {};
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        failure = QStringLiteral("the reader exited with %1").arg(WEXITSTATUS(status));
        return {};
    }
    Outcome o;
    QDataStream in(bytes);
    in >> o;
    return o;
}

// 125 bytes, a 4 x 2 frame and the start of a next header, whose header
// claims 65535 frames.
QByteArray lyingHis()
{
    const QByteArray c = sizeComment(4, 2);
    QByteArray his = itexBytes(int(c.size()), 4, 2, 2, 65535, c, u16Ramp(4, 2));
    his += QByteArray(125 - his.size(), '\xAA');
    return his;
}

} // namespace

Q_DECLARE_METATYPE(Make)

// Many randomly damaged copies of valid files go through every read path;
// run under the address sanitizer this finds reads outside the data. Files
// whose headers claim gigabytes, and paths that are no files, go through
// in a child process with little memory and a watchdog.
class TestCorruption : public QObject
{
    Q_OBJECT

private slots:
    void damagedFiles_data();
    void damagedFiles();
    void hostileFiles_data();
    void hostileFiles();
};

void TestCorruption::damagedFiles_data()
{
    QTest::addColumn<QByteArray>("original");
    QTest::addColumn<QString>("suffix");

    const QByteArray c =
        QByteArray("Prop_ImageWidth=16,Prop_ImageHeight=8,areSource=\"0,0,16,8\",");
    QTest::newRow("ITEX image") << itexBytes(int(c.size()), 16, 8, 2, 1, c, u16Ramp(16, 8))
                                << ".img";
    QByteArray his = itexBytes(int(c.size()), 16, 8, 4, 3, c, u16Ramp(16, 16));
    his += QByteArray(64, '\0') + u16Ramp(16, 16, 5) + QByteArray(64, '\0') + u16Ramp(16, 16, 9);
    QTest::newRow("ITEX three frames") << his << ".his";

    QTemporaryDir dir;
    auto tiff = [&dir](const TiffLayout &s) {
        const QString p = dir.filePath("t.tif");
        writeTiff(p, s);
        QFile f(p);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    };
    TiffLayout striped;
    striped.width = 16;
    striped.height = 8;
    striped.rowsPerStrip = 3;
    striped.pages = 2;
    QTest::newRow("TIFF strips, two pages") << tiff(striped) << ".tif";
    TiffLayout tiled = striped;
    tiled.tile = 16;
    tiled.compression = COMPRESSION_LZW;
    tiled.bits = 32;
    tiled.format = SAMPLEFORMAT_IEEEFP;
    QTest::newRow("TIFF tiles, LZW") << tiff(tiled) << ".tif";
    TiffLayout deflate = striped;
    deflate.compression = COMPRESSION_ADOBE_DEFLATE;
    deflate.bigEndian = true;
    QTest::newRow("TIFF deflate, big-endian") << tiff(deflate) << ".tif";
}

void TestCorruption::damagedFiles()
{
    QFETCH(QByteArray, original);
    QFETCH(QString, suffix);
    QTemporaryDir dir;
    const QString p = dir.filePath("damaged" + suffix);
    std::mt19937 rng(20240501);
    auto pick = [&rng](int n) { return int(std::uniform_int_distribution<int>(0, n - 1)(rng)); };

    const QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    int opened = 0, refused = 0;
    for (int round = 0; round < 600; ++round) {
        QByteArray bytes = original;
        const int hits = 1 + pick(8);
        for (int i = 0; i < hits; ++i) {
            // Headers and directories matter most: half the hits go there.
            const int at =
                pick(2) ? pick(std::min<int>(160, int(bytes.size()))) : pick(int(bytes.size()));
            const int kind = pick(4);
            bytes[at] = kind == 0 ? char(0xFF) : kind == 1 ? char(0) : char(pick(256));
        }
        if (pick(4) == 0)
            bytes.truncate(pick(int(bytes.size())));
        writeFile(p, bytes);

        const ImageFormat *format = imageFormatOf(p);
        for (int frame = 0; frame < 4; ++frame) {
            std::unique_ptr<ImgData> img = format ? format->make() : nullptr;
            if (!img)
                break;
            img->filePath = p;
            if (!img->open(frame)) {
                ++refused;
                continue;
            }
            ++opened;
            QVERIFY(img->width >= 1 && img->width <= kMaxImageSide);
            QVERIFY(img->height >= 1 && img->height <= kMaxImageSide);
            std::vector<double> row(size_t(img->width) + 1, 7.0), col(size_t(img->height) + 1, 7.0);
            for (int y = -1; y <= img->height; ++y)
                img->readRow(y, row.data());
            for (int x = -1; x <= img->width; ++x)
                img->readColumn(x, col.data());
            std::vector<double> span(size_t(img->width) + 7, 7.0);
            for (int y = -1; y <= img->height; ++y)
                img->readSpan(y, -3, img->width + 6, span.data());
            img->releasePages();
            img->readRow(img->height - 1, row.data());
            QCOMPARE(row.back(), 7.0);
            QCOMPARE(col.back(), 7.0);
            // The sampled read of a picture agrees with whole rows, also in
            // a row the file cuts short.
            std::vector<int> xs;
            for (int x = 0; x < img->width; x += 3)
                xs.push_back(x);
            std::vector<double> samples(xs.size() + 1, 7.0);
            for (int y = 0; y < img->height; ++y) {
                img->readRow(y, row.data());
                img->readSamples(y, xs.data(), int(xs.size()), samples.data());
                for (size_t i = 0; i < xs.size(); ++i)
                    QCOMPARE(samples[i], row[size_t(xs[i])]);
            }
            QCOMPARE(samples.back(), 7.0);
            QCOMPARE(span.back(), 7.0);
            FakeBar bar;
            QImage picture;
            img->toImage(picture, &bar);
            QCOMPARE(picture.size(), QSize(pictureSide(img->width), pictureSide(img->height)));
        }
        ImgDatas set;
        set.add(p, 0);
        set.add(p, 1);
        QVERIFY(set.count() <= 2);
    }
    qInstallMessageHandler(previous);
    // Both outcomes must have been exercised.
    QVERIFY(opened > 50);
    QVERIFY(refused > 50);
}

void TestCorruption::hostileFiles_data()
{
    QTest::addColumn<Make>("make");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("frame");
    QTest::addColumn<QString>("message"); // how one message about the file starts
    QTest::addColumn<bool>("opens");
    QTest::addColumn<int>("frames"); // an ITEX file's frames to list; -1: none opened

    const QByteArray zeros(56, '\0');
    // 8 GiB of float64 samples claimed by a 200-byte file.
    QTest::newRow("LZW TIFF, 65536 x 16384 float64 in one strip")
        << Make::Bytes
        << lyingTiff(65536, 16384, 64, SAMPLEFORMAT_IEEEFP, COMPRESSION_LZW, lzwLiterals(zeros))
        << "lzw.tif" << 0
        << "TIFF page 0 would take 8192 MiB to decode, more than the 4096 MiB one image may take"
        << false << -1;
    // 2 GiB, within the budget: what is decoded must follow the data.
    QTest::newRow("LZW TIFF, 65536 x 16384 uint16 in one strip")
        << Make::Bytes
        << lyingTiff(65536, 16384, 16, SAMPLEFORMAT_UINT, COMPRESSION_LZW, lzwLiterals(zeros))
        << "lzw16.tif" << 0 << "TIFF page holds no readable pixel data" << false << -1;
    QTest::newRow("uncompressed TIFF, 65536 x 16384")
        << Make::Bytes
        << lyingTiff(65536, 16384, 16, SAMPLEFORMAT_UINT, COMPRESSION_NONE, u16Ramp(8, 4))
        << "raw.tif" << 0 << "TIFF page 0 has 32 of 1073741824 pixels; the rest read as 0" << true
        << -1;
    const QByteArray c = sizeComment(65536, 16384);
    QTest::newRow("ITEX header, 65536 x 16384")
        << Make::Bytes << itexBytes(int(c.size()), 65535, 16384, 2, 1, c, u16Ramp(8, 4))
        << "big.img" << 0 << "ITEX frame 0 has 32 of 1073741824 pixels; the rest read as 0" << true
        << 1;
    QTest::newRow(".his of 65535 frames in 125 bytes, frame 2")
        << Make::Bytes << lyingHis() << "lies.his" << 2 << "ITEX frame holds no pixel data" << false
        << -1;
    QTest::newRow(".his of 65535 frames in 125 bytes, frame 0")
        << Make::Bytes << lyingHis() << "lies.his" << 0 << "" << true << 1;
    QTest::newRow("FIFO") << Make::Fifo << QByteArray() << "pipe.img" << 0
                          << "Not a regular file, not read : " << false << -1;
    QTest::newRow("directory") << Make::Directory << QByteArray() << "dir.tif" << 0
                               << "Not a regular file, not read : " << false << -1;
    QTest::newRow("empty file") << Make::Bytes << QByteArray() << "empty.img" << 0
                                << "Unknown file type : " << false << -1;
}

void TestCorruption::hostileFiles()
{
    QFETCH(Make, make);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, name);
    QFETCH(int, frame);
    QFETCH(QString, message);
    QFETCH(bool, opens);
    QFETCH(int, frames);
#ifdef QORM2_SANITIZED
    static bool told = false;
    if (!std::exchange(told, true))
        qInfo("Sanitizer build: no address-space limit, only the resident size is checked");
#endif
    QTemporaryDir dir;
    const QString p = dir.filePath(name);
    if (make == Make::Fifo)
        QVERIFY(::mkfifo(QFile::encodeName(p).constData(), 0600) == 0);
    else if (make == Make::Directory)
        QVERIFY(QDir().mkdir(p));
    else
        writeFile(p, bytes);

    QString failure;
    const Outcome o = readInChild(p, frame, failure);
    if (!failure.isEmpty())
        QFAIL(qPrintable(failure));
    QCOMPARE(o.opened, opens);
    QCOMPARE(o.frames, frames);
    if (!message.isEmpty()) {
        const bool told =
            std::any_of(o.messages.cbegin(), o.messages.cend(),
                        [&](const QString &m) { return m.startsWith(message) && m.contains(p); });
        if (!told)
            QFAIL(qPrintable(QStringLiteral("no message \"%1... %2\" among:\n%3")
                                 .arg(message, p, o.messages.join('\n'))));
    }
    if (o.opened) {
        // Pictures of what the header claims are decimated to the cap.
        QCOMPARE(o.picture, QSize(pictureSide(o.width), pictureSide(o.height)));
        QVERIFY(o.picture.width() <= kMaxPictureSide && o.picture.height() <= kMaxPictureSide);
    }
    // Far below every claim above: nothing was allocated for the claim.
    QVERIFY2(o.maxRssKiB < (512 << 10), qPrintable(QString::number(o.maxRssKiB) + " KiB resident"));
}

QTEST_GUILESS_MAIN(TestCorruption)
#include "tst_corruption.moc"
