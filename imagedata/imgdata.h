#pragma once

#include "common/greylevel.h"
#include "imagedata/imageformat.h"
#include "imagedata/mappedframes.h"
#include "imagedata/pixelview.h"

#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QString>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

// One frame of one image file, pixels as raw detector counts (doubles).
// After `open` nothing changes except the min/max cache and `rowBuffer`
// (written by toImage), so readRow/readColumn may run in several threads
// at once while no thread opens, renders or deletes the image.
class ImgData
{
public:
    ImgData() = default;
    virtual ~ImgData();
    ImgData(const ImgData &) = delete;
    ImgData &operator=(const ImgData &) = delete;

    virtual void init() {}
    virtual bool readProps(const QString &path, int &w, int &h) = 0;
    // Makes frame `frameIndex` readable: points `m_view` at its samples
    // (data, available, kind); `open` adds the size from `width` x `height`.
    virtual bool openData() = 0;
    virtual double *readRow(int y, double *out) const;
    virtual double *readColumn(int x, double *out) const;
    // Pixels (xs[i], y), i < n, with xs ascending.
    virtual double *readSamples(int y, const int *xs, int n, double *out) const;
    // Pixels x0 .. x0 + count - 1 of row y; those outside the image read 0.
    double *readSpan(int y, int x0, int count, double *out) const;
    // Gives back this process's hold on the pages of a memory-mapped frame:
    // they stay in the page cache and the next read maps them again, so
    // reading a whole set frame by frame does not keep it all resident.
    // Pixels held in memory of their own stay. Safe beside readers in other
    // threads.
    void releasePages() const;
    // Heap the opened frame's pixels take (mapped pixels take none).
    virtual qint64 heapBytes() const { return 0; }

    bool open(int frame);
    // Every pixel of the frame is in the file (none reads 0 for lack of it).
    bool isComplete() const { return m_view.available >= qint64(width) * height; }

    // Fills minimum/maximum over every pixel once after open. Pixels the
    // file lacks are 0 and scanned as such, not one by one.
    void updateMinMax();

    // Grey picture of the image; level maps a value to 0..255. An image
    // larger than kMaxPictureSide on a side is decimated to that side, its
    // picture pixel i showing image pixel pictureSource(i, ...).
    template <class Level> void renderGrey(QImage &target, Level &&level);

    // Renders through a grey scale that offers isFixed(), setMin(double),
    // setMax(double) and level(double), such as the display's colour bar.
    // An unfixed scale first takes the image's range.
    template <class Bar> void toImage(QImage &target, Bar *bar);

    bool ready = false;
    double exposureTime = 1.0;
    int width = 0;
    int height = 0;
    QString filePath;
    int frameIndex = 0;
    double minimum = std::numeric_limits<double>::max();
    double maximum = -std::numeric_limits<double>::max();
    bool minMaxValid = false;
    std::vector<double> rowBuffer;
    // The projection's angle in degrees when its file tells it (HDF5
    // /exchange/theta), NaN otherwise.
    double angleDeg = std::numeric_limits<double>::quiet_NaN();
    // Why the last open failed, when the reader can tell; empty otherwise.
    QString openProblem;

protected:
    // Names one frame of this kind in messages, such as "ITEX frame".
    virtual QString frameLabel() const = 0;

    // The opened frame's pixels; what it lacks reads as 0. With a frame map
    // its data pointer is null and each read takes the pointer of its pin.
    PixelView m_view;
    // A frame read from its file's pages, mapped on demand.
    std::unique_ptr<FrameMap> m_frameMap;
    // Set by openData when a message of its own already told of the
    // missing pixels, so `open` does not tell again.
    bool m_shortfallReported = false;

private:
    bool openFrame(int frame);
    // Calls read(view) with the frame's pixels, pinned while it reads.
    template <class Read> void withView(Read &&read) const;
};

// ITEX ".img" and multi-frame ".his" files. The frame is memory-mapped on
// demand, so the pixels live once, in the page cache, and no file
// descriptor stays open (thousands of projections stay below the fd limit).
class ImgDataITEX : public ImgData
{
public:
    ImgDataITEX() = default;
    ~ImgDataITEX() override;

    void init() override;
    bool readProps(const QString &path, int &w, int &h) override;
    // After readProps and with width and height set (as open sets them):
    // the frames a file of `fileSize` bytes offers. The
    // header's count, unless it claims more than twice the frames the file
    // holds: then the header is taken as corrupt and only those held count.
    int framesToOpen(qint64 fileSize) const;
    bool openData() override;

    QFile file;
    int dataOffset = 0;
    qint64 frameOffset = 0;
    int headerWidth = 0;
    int headerHeight = 0;
    int offsetX = 0;
    int offsetY = 0;
    int pixelType = 0;
    int bytesPerPixel = 0;
    int frameCount = 0;
    // 64-bit: 65535 x 65535 x 4 does not fit an int.
    qint64 frameBytes = 0;
    // The pixels of a frame read into memory; null for a mapped one, whose
    // address changes whenever it is mapped again.
    const uchar *frameData = nullptr;

protected:
    QString frameLabel() const override { return QStringLiteral("ITEX frame"); }

private:
    void releaseFrame();

    QByteArray m_frameCopy; // used only where the file cannot be mapped
};

// TIFF files decoded with libtiff: one-sample grey pages of 8, 16 or 32-bit
// integers or 32/64-bit floats, striped or tiled, page `frameIndex`.
// Uncompressed striped pages in the host byte order are memory-mapped;
// others are decoded once into a buffer of their own sample type.
class ImgDataTiff : public ImgData
{
public:
    ImgDataTiff() = default;
    ~ImgDataTiff() override;

    void init() override;
    bool readProps(const QString &path, int &w, int &h) override;
    bool openData() override;

    // Number of pages (directories) of a TIFF file; 0 when it is unreadable
    // or, with `problem` told, when its chain of pages is too long.
    static int pageCount(const QString &path, QString *problem = nullptr);
    // Heap one page like the first takes once opened (0 when it is mapped
    // from the file), with its size; -1 when the first page is unreadable.
    static qint64 firstPageHeapBytes(const QString &path, int &w, int &h);

    bool mapped() const { return m_frameMap != nullptr; }
    qint64 heapBytes() const override { return m_decoded.size(); }
    bool hasFloatSamples() const
    {
        return m_view.kind == PixelKind::F32 || m_view.kind == PixelKind::F64;
    }

protected:
    QString frameLabel() const override { return QStringLiteral("TIFF page"); }

private:
    void releaseFrame();

    QFile m_file;
    QByteArray m_decoded;
};

// Projections of an HDF5 file in the Data Exchange layout (dxchange.h):
// frame k >= 0 is projection k, read through a hyperslab into a buffer of
// its own sample type; kWhiteFrame and kDarkFrame are the averages of the
// flats and the darks, as doubles.
class ImgDataH5 : public ImgData
{
public:
    static constexpr int kWhiteFrame = -1;
    static constexpr int kDarkFrame = -2;

    ImgDataH5() = default;
    ~ImgDataH5() override;

    void init() override;
    bool readProps(const QString &path, int &w, int &h) override;
    bool openData() override;
    qint64 heapBytes() const override { return m_decoded.size(); }

protected:
    QString frameLabel() const override { return QStringLiteral("HDF5 projection"); }

private:
    QByteArray m_decoded;
};

// True, after telling so, for a path that exists but is no regular file:
// opening a FIFO would block for ever, a device would never end.
bool refusedAsNotRegular(const QString &path);
bool isItexFile(const QString &path);
bool isTiffFile(const QString &path);

// The frames of each format's files, as the table of formats lists them
// (imageformat.h): an ITEX file's from its header, bounded by its size; a
// TIFF file's pages, a stack weighed against the set's memory; a Data
// Exchange file's projections, each named, with its flats, darks and angles.
FrameListing listItexFrames(const QString &path);
FrameListing listTiffFrames(const QString &path);
FrameListing listHdf5Frames(const QString &path);

template <class Level> void ImgData::renderGrey(QImage &target, Level &&level)
{
    if (!ready)
        return;
    const int pw = pictureSide(width), ph = pictureSide(height);
    target = QImage(pw, ph, QImage::Format_Grayscale8);
    if (target.isNull())
        return;
    std::vector<int> columns;
    if (pw < width) {
        columns.resize(size_t(pw));
        for (int i = 0; i < pw; ++i)
            columns[size_t(i)] = pictureSource(i, width, pw);
    }
    for (int j = 0; j < ph; ++j) {
        const int y = pictureSource(j, height, ph);
        if (columns.empty())
            readRow(y, rowBuffer.data());
        else
            readSamples(y, columns.data(), pw, rowBuffer.data());
        uchar *line = target.scanLine(j);
        for (int x = 0; x < pw; ++x)
            line[x] = uchar(std::clamp(int(level(rowBuffer[size_t(x)])), 0, 255));
    }
}

template <class Bar> void ImgData::toImage(QImage &target, Bar *bar)
{
    if (!ready || !bar)
        return;
    updateMinMax();
    if (!bar->isFixed()) {
        bar->setMin(minimum);
        bar->setMax(maximum);
    }
    renderGrey(target, [bar](double v) { return bar->level(v); });
}
