/*
 * Reads ITEX images. readProps takes the fields of the 64-byte header and the size and exposure
 * from its text comment. framesToOpen weighs the header's frame count against the file's size, and
 * openData maps or reads one frame's pixels into the view that ImgData reads. Frame k starts k
 * strides of 64 header bytes plus frameBytes after dataOffset. listItexFrames runs readProps and
 * framesToOpen on a probe to count a file's frames before any is opened.
 */
#include "imagedata/imgdata.h"

#include "common/texthelpers.h"

#include <QDebug>
#include <QFileInfo>
#include <QStringDecoder>

namespace {

// The comment starts at this byte and the first frame follows the comment; each later frame sits
// this many bytes past the end of the one before, as the stride of 64 plus frameBytes gives.
constexpr int kHeaderBytes = 64;

quint16 field16(const char *header, int offset)
{
    return qFromLittleEndian<quint16>(header + offset);
}

// Sample kind of the header's pixel-type field, 0 to 4; any other value gives None.
PixelKind kindOfPixelType(int pixelType)
{
    switch (pixelType) {
    case 0:
        return PixelKind::U8;
    case 1:
        return PixelKind::I16;
    case 2:
        return PixelKind::U16;
    case 3:
        return PixelKind::I32;
    case 4:
        return PixelKind::F32;
    default:
        return PixelKind::None;
    }
}

// First item as a decimal int; an empty list or text that is no number gives 0, which readProps
// treats as no width or height.
int firstInt(const QStringList &items)
{
    if (items.isEmpty())
        return 0;
    bool ok = false;
    const int v = items.first().toInt(&ok, 10);
    return ok ? v : 0;
}

// An empty or unreadable value gives 0.0, which the caller still counts as an exposure seen.
double firstNumber(const QStringList &items)
{
    if (items.isEmpty())
        return 0.0;
    bool ok = false;
    const double v = items.first().toDouble(&ok);
    return ok ? v : 0.0;
}

// Frames of `stride` bytes from byte `first` on that have at least their
// first `need` bytes inside a file of `size` bytes.
qint64 framesWith(qint64 size, qint64 first, qint64 stride, qint64 need)
{
    // Example: size 10, first 2, stride 4, need 2 gives (10-2-2)/4+1 = 2 frames, at bytes 2 and 6;
    // a file shorter than first + need holds none.
    return size - first < need ? 0 : (size - first - need) / stride + 1;
}

// b - a is taken in 64 bits because two ints can differ by more than an int holds; such a
// difference gives 0, which leaves that size unknown.
int clampedDifference(int a, int b)
{
    const qint64 d = qint64(b) - qint64(a);
    return (d < std::numeric_limits<int>::min() || d > std::numeric_limits<int>::max()) ? 0
                                                                                        : int(d);
}

// The fallback size comes from the areSource rectangle and is used only where Prop_ImageWidth or
// Prop_ImageHeight is missing or below 1.
struct CommentProps
{
    int width = 0;
    int height = 0;
    int fallbackWidth = 0;
    int fallbackHeight = 0;
    double exposureTime = 1.0;
    bool exposureSeen = false;
};

// An item matching no key is ignored, and a key seen twice keeps its last value, so of the two
// exposure times the later item wins.
void examineItem(const QString &item, CommentProps &p)
{
    static const QString widthKey = QStringLiteral("Prop_ImageWidth=");
    static const QString heightKey = QStringLiteral("Prop_ImageHeight=");
    static const QString exp1Key = QStringLiteral("Prop_ExposureTime1=");
    static const QString exp2Key = QStringLiteral("Prop_ExposureTime2=");
    static const QString areKey = QStringLiteral("areSource=");

    if (startsWithText(item, widthKey)) {
        p.width = firstInt(itemsAfterPrefix(item, widthKey));
    } else if (startsWithText(item, heightKey)) {
        p.height = firstInt(itemsAfterPrefix(item, heightKey));
    } else if (startsWithText(item, exp1Key) || startsWithText(item, exp2Key)) {
        const QString &key = startsWithText(item, exp1Key) ? exp1Key : exp2Key;
        p.exposureTime = firstNumber(itemsAfterPrefix(item, key));
        p.exposureSeen = true;
    } else if (startsWithText(item, areKey)) {
        // A quoted list of corner coordinates: the quotes go, commas become spaces, and up to four
        // numbers are taken, missing ones as 0. Example: areSource="0,0,2048,1024" gives 2048 x
        // 1024.
        QString v = item.mid(areKey.size());
        v.replace(QLatin1Char(','), QLatin1Char(' '));
        v.remove(QLatin1Char('"'));
        const QStringList n = itemsAfterPrefix(v, QString());
        int c[4] = {0, 0, 0, 0};
        for (int i = 0; i < 4 && i < n.size(); ++i)
            c[i] = firstInt({n.at(i)});
        p.fallbackWidth = clampedDifference(c[0], c[2]);
        p.fallbackHeight = clampedDifference(c[1], c[3]);
    }
}

// Items end at a comma outside double quotes; text after the last comma is
// never examined.
void parseComment(const QString &comment, CommentProps &p)
{
    // Quotes toggle this, so the commas inside a quoted value such as areSource's list stay within
    // one item.
    bool inQuotes = false;
    qsizetype start = 0;
    for (qsizetype i = 0; i < comment.size(); ++i) {
        const QChar c = comment.at(i);
        if (c == QLatin1Char('"')) {
            inQuotes = !inQuotes;
        } else if (c == QLatin1Char(',') && !inQuotes) {
            examineItem(comment.mid(start, i - start), p);
            start = i + 1;
        }
    }
}

} // namespace

ImgDataITEX::~ImgDataITEX()
{
    releaseFrame();
}

void ImgDataITEX::init()
{
    // Forgets the last file: drops its frame and zeros the header fields, so a reused reader keeps
    // none of them.
    releaseFrame();
    dataOffset = 0;
    frameOffset = 0;
    headerWidth = headerHeight = 0;
    offsetX = offsetY = 0;
    pixelType = 0;
    bytesPerPixel = 0;
    frameCount = 0;
    frameBytes = 0;
}

void ImgDataITEX::releaseFrame()
{
    // Drops the frame in whichever form it was held, mapping or copy, and empties the view, so
    // reads give 0 until openData succeeds again; also closes the file openData opened.
    m_frameMap.reset();
    m_frameCopy = QByteArray();
    frameData = nullptr;
    m_view = PixelView();
    if (file.isOpen())
        file.close();
}

bool ImgDataITEX::readProps(const QString &path, int &w, int &h)
{
    // The outputs and dataOffset are zeroed first, so an early failure leaves no size or offset of
    // an earlier file.
    w = h = 0;
    dataOffset = 0;
    if (refusedAsNotRegular(path))
        return false;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        qDebug().noquote() << "Can not open ITEX file to read props." << path;
        return false;
    }
    char header[40];
    if (f.read(header, sizeof header) != qint64(sizeof header)) {
        qDebug().noquote() << "Error on reading ITEX file props." << path;
        return false;
    }
    // Not an ITEX file: refused without a message.
    if (header[0] != 'I' || header[1] != 'M')
        return false;

    // Header fields are 16-bit little-endian. The comment length sets where pixels start, and
    // frameBytes, from the header's own width and height, sets the stride between frames.
    const int commentLength = field16(header, 2);
    dataOffset = commentLength + kHeaderBytes;
    headerWidth = field16(header, 4);
    headerHeight = field16(header, 6);
    offsetX = field16(header, 8);
    offsetY = field16(header, 10);
    pixelType = field16(header, 12);
    frameCount = field16(header, 14);
    bytesPerPixel = bytesOfKind(kindOfPixelType(pixelType));
    frameBytes = qint64(headerWidth) * headerHeight * bytesPerPixel;
    frameOffset = dataOffset;

    // L characters of UTF-8 take at most 4L bytes.
    if (!f.seek(kHeaderBytes)) {
        qDebug().noquote() << "Error on reading ITEX file props." << path;
        return false;
    }
    const QByteArray raw = f.read(qint64(commentLength) * 4);
    f.close();
    QStringDecoder toUtf16(QStringDecoder::Utf8);
    const QString text = toUtf16(raw);

    CommentProps props;
    // The comment length counts characters, so only the first commentLength decoded characters are
    // parsed; a comment that decodes shorter gives no size, and the file is refused.
    if (text.size() >= commentLength) {
        parseComment(text.left(commentLength), props);
    } else {
        props.width = props.height = props.fallbackWidth = props.fallbackHeight = 0;
    }
    // Without an exposure item the reader keeps the exposure time it had, 1.0 for a fresh one.
    if (props.exposureSeen)
        exposureTime = props.exposureTime;
    // The image size comes from the comment, not the header; headerWidth and headerHeight only set
    // a frame's byte length.
    w = props.width >= 1 ? props.width : props.fallbackWidth;
    h = props.height >= 1 ? props.height : props.fallbackHeight;

    if (commentLength <= 0 || w < 1 || h < 1)
        return false;
    if (!imageSizeAcceptable(w, h)) {
        qDebug().noquote() << QStringLiteral("Image size %1 x %2 is out of range").arg(w).arg(h)
                           << path;
        return false;
    }
    return true;
}

int ImgDataITEX::framesToOpen(qint64 fileSize) const
{
    // Unknown pixel type: at most one frame, which opens with every pixel 0.
    if (bytesPerPixel == 0)
        return std::min(frameCount, 1);
    // At most the first width x height pixels of a frame are read, and never more than frameBytes;
    // less than one pixel means no frame is held.
    const qint64 wanted = std::min(frameBytes, qint64(width) * height * bytesPerPixel);
    const qint64 held =
        wanted < bytesPerPixel
            ? 0
            : framesWith(fileSize, dataOffset, kHeaderBytes + frameBytes, bytesPerPixel);
    // Example: dataOffset 100, frameBytes 1000 (stride 1064), 2-byte pixels and a file of 3294
    // bytes hold (3294-100-2)/1064+1 = 4 frames; a header count of 8 is kept, a count of 9 is cut
    // to 4.
    if (held > 0 && qint64(frameCount) <= 2 * held)
        return frameCount;
    return int(std::min<qint64>(held, frameCount));
}

bool ImgDataITEX::openData()
{
    releaseFrame();
    // The file is closed again on every return; the pixels stay through the map or the copy, not
    // through the open file.
    file.setFileName(filePath);
    if (!file.open(QIODevice::ReadOnly)) {
        qDebug().noquote() << "Can not open ITEX file" << filePath;
        return false;
    }
    const qint64 fileSize = file.size();
    const qint64 stride = kHeaderBytes + frameBytes;

    m_view.kind = kindOfPixelType(pixelType);
    if (bytesPerPixel == 0) {
        // Unknown pixel type: every pixel reads 0.0, nothing to load.
        file.close();
        return true;
    }

    // Pixels are read from the header's frame only, never from what follows.
    const qint64 wanted = std::min(frameBytes, qint64(width) * height * bytesPerPixel);
    const qint64 held =
        wanted < bytesPerPixel ? 0 : framesWith(fileSize, dataOffset, stride, bytesPerPixel);
    // A cut multi-frame file keeps the frame count of its header, so the
    // angle step stays right; frames past the end read as 0. A header that
    // announces more than twice the frames its file holds is taken as
    // corrupt instead: its count would only add empty images.
    const bool keepsCount = held > 0 && framesToOpen(fileSize) == frameCount;
    const bool announced = frameIndex >= 0 && frameIndex < frameCount && keepsCount;
    // Checked, because frameIndex x stride can pass 2^63; an announced index
    // is below 2^16 and cannot.
    const bool reachable =
        frameIndex >= 0 && (announced || qint64(frameIndex) <= (fileSize - dataOffset) / stride);
    if (reachable)
        frameOffset = dataOffset + qint64(frameIndex) * stride;
    // Example: with 8 frames announced and 4 held, frame 6 is announced and reachable, its offset
    // lies past the end, have clamps to 0, and the frame opens with every pixel 0.
    const qint64 have = reachable ? std::clamp<qint64>(fileSize - frameOffset, 0, wanted) : 0;
    if (have < bytesPerPixel && !announced) {
        qDebug().noquote() << "ITEX frame holds no pixel data" << filePath;
        file.close();
        return false;
    }
    // whole counts frames with every wanted byte in the file, so a last frame cut short counts as
    // missing.
    if (announced && frameCount > 1) {
        // Told once per file, with its first frame, rather than per frame.
        const qint64 whole = framesWith(fileSize, dataOffset, stride, wanted);
        if (frameIndex == 0 && whole < frameCount)
            qWarning().noquote()
                << QStringLiteral("ITEX file lacks %1 of its %2 frames, wholly or in part; the "
                                  "missing pixels read as 0")
                       .arg(frameCount - whole)
                       .arg(frameCount)
                << filePath;
        // Any frame short of its bytes makes whole fall below frameCount, so frame 0 has already
        // warned and open adds no message of its own.
        m_shortfallReported = have < wanted;
    }
    if (have < bytesPerPixel) {
        file.close();
        return true; // the view stays empty: every pixel reads 0
    }

    // Mapped once now, so a file that cannot be mapped is read instead.
    auto map = std::make_unique<FrameMap>(filePath, frameOffset, have);
    QString mapFailure;
    // The pin only tests the mapping and ends with this statement; readers pin again through
    // withView. A frame too large to copy stays unread and fails below.
    if (FramePin(*map, &mapFailure).data())
        m_frameMap = std::move(map);
    else if (have > kMaxDecodedImageBytes)
        qWarning().noquote() << QStringLiteral("ITEX frame of %1 MiB cannot be mapped (%2) and is "
                                               "more than the %3 MiB one image may take")
                                    .arg((have + (1 << 20) - 1) >> 20)
                                    .arg(mapFailure)
                                    .arg(kMaxDecodedImageBytes >> 20)
                             << filePath;
    else if (file.seek(frameOffset)) {
        m_frameCopy = file.read(have);
        frameData = reinterpret_cast<const uchar *>(m_frameCopy.constData());
    }
    // A short read leaves a smaller copy, and only the whole pixels in it count.
    const qint64 got = m_frameMap ? have : m_frameCopy.size();
    file.close();
    if ((!m_frameMap && !frameData) || got < bytesPerPixel) {
        qDebug().noquote() << "Can not read ITEX frame" << filePath;
        releaseFrame();
        return false;
    }
    m_view.data = frameData;
    // Counts whole pixels: 5 bytes of 2-byte pixels give 2; the pixels beyond them read 0.
    m_view.available = got / bytesPerPixel;
    return true;
}

FrameListing listItexFrames(const QString &path)
{
    FrameListing l;
    ImgDataITEX probe;
    int w = 0, h = 0;
    // A file whose header cannot be read gives the listing as constructed.
    if (!probe.readProps(path, w, h))
        return l;
    probe.width = w; // as opening would
    probe.height = h;
    // A header that lies about its frames lists only what the file holds,
    // told once rather than once per missing frame.
    l.frames = std::max(probe.framesToOpen(QFileInfo(path).size()), 0);
    if (l.frames < probe.frameCount)
        l.notes << QStringLiteral("ITEX header announces %1 frames, the file holds %2 : %3")
                       .arg(probe.frameCount)
                       .arg(l.frames)
                       .arg(path);
    return l;
}
