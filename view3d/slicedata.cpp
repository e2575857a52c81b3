#include "view3d/slicedata.h"

#include "imagedata/imgdata.h"

#include <QByteArrayView>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

#include <unistd.h>

namespace {

constexpr double kBig = std::numeric_limits<double>::max();

// Reads a file in large blocks and hands out its lines without the line
// feed, as views into its buffer valid until the next call. Parsing the
// bytes directly keeps a 2048 x 2048 CT data file (4.2 million lines) to
// well under a second; QString lines would cost several times that.
class LineReader
{
public:
    explicit LineReader(QFile &file) : m_file(file) {}

    bool next(QByteArrayView &line)
    {
        for (;;) {
            const char *begin = m_buf.constData() + m_pos;
            const qsizetype avail = m_buf.size() - m_pos;
            const void *nl = avail > 0 ? std::memchr(begin, '\n', size_t(avail)) : nullptr;
            if (nl) {
                const qsizetype len = static_cast<const char *>(nl) - begin;
                m_pos += len + 1;
                if (m_skipping) {
                    m_skipping = false;
                    continue;
                }
                line = QByteArrayView(begin, std::min(len, kMaxLine));
                return true;
            }
            if (m_skipping) {
                m_buf.clear();
                m_pos = 0;
            } else if (avail >= kMaxLine) {
                // Binary garbage without line feeds must not grow the buffer:
                // an over-long line is handed out cut, the rest of it skipped.
                line = QByteArrayView(begin, kMaxLine);
                m_pos = m_buf.size();
                m_skipping = true;
                return true;
            } else {
                m_buf.remove(0, m_pos);
                m_pos = 0;
            }
            if (m_eof) {
                if (m_buf.isEmpty())
                    return false;
                line = QByteArrayView(m_buf.constData(), m_buf.size());
                m_pos = m_buf.size();
                return true;
            }
            const qsizetype old = m_buf.size();
            m_buf.resize(old + kBlock);
            qint64 got = m_file.read(m_buf.data() + old, kBlock);
            if (got <= 0) {
                m_eof = true;
                got = 0;
            }
            m_buf.resize(old + qsizetype(got));
        }
    }

private:
    static constexpr qsizetype kBlock = qsizetype(1) << 20;
    static constexpr qsizetype kMaxLine = qsizetype(1) << 16;

    QFile &m_file;
    QByteArray m_buf;
    qsizetype m_pos = 0;
    bool m_eof = false;
    bool m_skipping = false;
};

// The first four tokens of a line and how many there are in all; white
// space runs (and commas, for the matrix format) separate tokens, as a
// simplified line split at its spaces would.
struct Tokens
{
    QByteArrayView t[4];
    int count = 0;
};

bool isSeparator(char c, bool commas)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f' || c == '\n'
           || (commas && c == ',');
}

Tokens splitLine(QByteArrayView line, bool commas)
{
    Tokens tokens;
    const char *p = line.data();
    const char *end = p + line.size();
    while (p < end) {
        while (p < end && isSeparator(*p, commas))
            ++p;
        if (p == end)
            break;
        const char *start = p;
        while (p < end && !isSeparator(*p, commas))
            ++p;
        if (tokens.count < 4)
            tokens.t[tokens.count] = QByteArrayView(start, p - start);
        ++tokens.count;
    }
    return tokens;
}

// True when the whole token is a decimal int: an optional sign, digits.
bool parseInt(QByteArrayView s, qint64 &v)
{
    const char *b = s.data();
    const char *e = b + s.size();
    if (b != e && *b == '+' && e - b > 1 && b[1] != '-')
        ++b;
    int n = 0;
    const auto [p, ec] = std::from_chars(b, e, n);
    if (ec != std::errc() || p != e || b == e)
        return false;
    v = n;
    return true;
}

qint64 intOrZero(QByteArrayView s)
{
    qint64 v = 0;
    return parseInt(s, v) ? v : 0;
}

// A whole token as a double. Anything else, including nan, inf and values
// beyond the double range, reads 0: a non-finite value would have no place
// in the range or the histogram.
double valueOrZero(QByteArrayView s)
{
    const char *b = s.data();
    const char *e = b + s.size();
    if (b != e && *b == '+' && e - b > 1 && b[1] != '-')
        ++b;
    double v = 0;
    const auto [p, ec] = std::from_chars(b, e, v);
    if (ec != std::errc() || p != e || b == e || !std::isfinite(v))
        return 0;
    return v;
}

bool gridFits(qint64 w, qint64 h)
{
    return w <= SliceData::kMaxSide && h <= SliceData::kMaxSide && w * h <= SliceData::kMaxCells;
}

QString mib(qint64 bytes)
{
    return QString::number(double(bytes) / (1 << 20), 'f', 1) + QStringLiteral(" MiB");
}

QString overBudget(qint64 budget)
{
    return QStringLiteral("over the memory left to the slice set (%1)").arg(mib(budget));
}

// Reads the first line of the open file from its start and checks how it
// begins (a UTF-8 byte order mark aside).
bool startsWithMagic(QFile &file, const char *magic)
{
    if (!file.seek(0))
        return false;
    LineReader reader(file);
    QByteArrayView first;
    if (!reader.next(first))
        return false;
    if (first.startsWith("\xEF\xBB\xBF"))
        first = first.sliced(3);
    return first.startsWith(magic);
}

// The grid of a text slice while it is filled. A row gets memory of its own
// only when a data line names one of its cells; until then it shares one
// row of zeros. Every allocation is counted against the budget first, and
// a failed one throws std::bad_alloc (QList::resize checks it), which
// SliceData::load catches.
struct Grid
{
    QList<QList<double>> rows;
    QList<double> zeroRow;
    std::vector<double *> rowData; // null while the row is the shared zeros
    qint64 w = 0;
    qint64 h = 0;
    double vMin = kBig;
    double vMax = -kBig;
    qint64 bytes = 0;
    qint64 budget = 0;
    bool allocated = false;

    explicit Grid(qint64 budgetBytes) : budget(budgetBytes) {}

    enum Fit { Allocated, TooLarge, OverBudget };

    // A grid too large for any file may become smaller by a later header
    // line; one over the budget stays so, as the budget does not grow.
    Fit allocate(qint64 width, qint64 height, QString &why)
    {
        if (!gridFits(width, height)) {
            why = QStringLiteral("grid too large: %1 x %2 (at most %3 per side and %4 cells)")
                      .arg(width)
                      .arg(height)
                      .arg(SliceData::kMaxSide)
                      .arg(SliceData::kMaxCells);
            return TooLarge;
        }
        const qint64 need = height * qint64(sizeof(QList<double>) + sizeof(double *))
                            + width * qint64(sizeof(double));
        if (need > budget) {
            why = overBudget(budget);
            return OverBudget;
        }
        zeroRow.resize(width);
        rows.resize(height);
        std::fill(rows.begin(), rows.end(), zeroRow);
        rowData.assign(size_t(height), nullptr);
        w = width;
        h = height;
        bytes = need;
        allocated = true;
        return Allocated;
    }

    // False when the cell's row would pass the budget.
    bool store(qint64 i, qint64 j, double v)
    {
        if (i < 0 || i >= w || j < 0 || j >= h)
            return true;
        double *&row = rowData[size_t(j)];
        if (!row) {
            const qint64 rowBytes = w * qint64(sizeof(double));
            if (bytes + rowBytes > budget)
                return false;
            QList<double> fresh;
            fresh.resize(w);
            rows[j] = std::move(fresh);
            row = rows[j].data();
            bytes += rowBytes;
        }
        row[i] = v;
        vMin = std::min(vMin, v);
        vMax = std::max(vMax, v);
        return true;
    }

    // Stores the value of a data line of at least three tokens; false, with
    // the reason, when its row would pass the budget.
    bool storeLine(const Tokens &tk, qint64 originX, qint64 originY, QString &why)
    {
        if (tk.count < 3
            || store(intOrZero(tk.t[0]) - originX, intOrZero(tk.t[1]) - originY,
                     valueOrZero(tk.t[2])))
            return true;
        why = overBudget(budget);
        return false;
    }

    // Hands the values over to the slice; false, with the reason, when no
    // grid was made.
    bool finish(SliceData &slice, bool anyData, QString &why)
    {
        if (!allocated) {
            if (!anyData)
                why = QStringLiteral("no data lines");
            return false;
        }
        moveInto(slice);
        return true;
    }

    void moveInto(SliceData &slice)
    {
        slice.nx = int(w);
        slice.ny = int(h);
        slice.vMin = vMin;
        slice.vMax = vMax;
        slice.rows = std::move(rows);
        slice.bytes = bytes;
    }
};

// A Range_ header value of a CT data file.
struct RangeValue
{
    qint64 v = 0;
    bool given = false;
    bool whole = true;
};

} // namespace

void warnSliceRefused(const QString &fname, const QString &why)
{
    qWarning().noquote() << QStringLiteral("Slice file refused, %1 : %2").arg(why, fname);
}

qint64 sliceSetBudget()
{
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGE_SIZE);
    if (pages <= 0 || pageSize <= 0)
        return kSliceSetBudget;
    return std::min(kSliceSetBudget, qint64(pages) * pageSize / 4);
}

void SliceData::clear()
{
    nx = ny = 0;
    isImage = false;
    image = QImage();
    vMin = kBig;
    vMax = -kBig;
    rows.clear();
    bytes = 0;
}

bool SliceData::load(const QString &fname, qint64 budgetBytes)
{
    clear();
    QString why;
    try {
        why = read(fname, budgetBytes);
    } catch (const std::bad_alloc &) {
        why = QStringLiteral("out of memory");
    }
    if (why.isEmpty())
        return true;
    clear();
    warnSliceRefused(fname, why);
    return false;
}

// Empty when the file was read, else the reason it was not.
QString SliceData::read(const QString &fname, qint64 budgetBytes)
{
    // Opening a FIFO would block for ever, a device would never end.
    const QFileInfo info(fname);
    if (!info.exists())
        return QStringLiteral("no such file");
    if (!info.isFile())
        return QStringLiteral("not a regular file");
    QFile file(fname);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("cannot be opened (%1)").arg(file.errorString());

    QString why;
    Outcome outcome = Outcome::NotThisKind;
    // A text magic is no image header, so a text file goes straight to its
    // reader; anything else is offered to the image readers.
    if (startsWithMagic(file, "#QORM-CTImg"))
        outcome = loadCtData(file, budgetBytes, why);
    else if (startsWithMagic(file, "## 240301"))
        outcome = loadMatrix240301(file, budgetBytes, why);
    else if ((outcome = loadFloatTiff(fname, budgetBytes, why)) == Outcome::NotThisKind)
        outcome = loadImage(fname, budgetBytes, why);
    switch (outcome) {
    case Outcome::Loaded:
        return {};
    case Outcome::Refused:
        return why;
    case Outcome::NotThisKind:
        break;
    }
    return why.isEmpty() ? QStringLiteral("neither an image nor a \"#QORM-CTImg\" or \"## 240301\" "
                                          "text file")
                         : why;
}

SliceData::Outcome SliceData::loadFloatTiff(const QString &fname, qint64 budgetBytes, QString &why)
{
    if (!isTiffFile(fname))
        return Outcome::NotThisKind;
    ImgDataTiff page;
    page.init();
    page.filePath = fname;
    int w = 0, h = 0;
    // Integer pages are pictures for the image readers.
    if (!page.readProps(fname, w, h) || !page.open(0) || !page.hasFloatSamples())
        return Outcome::NotThisKind;
    Grid grid(budgetBytes);
    if (grid.allocate(page.width, page.height, why) != Grid::Allocated)
        return Outcome::Refused;
    std::vector<double> row(size_t(page.width));
    for (int y = 0; y < page.height; ++y) {
        page.readRow(y, row.data());
        for (int x = 0; x < page.width; ++x) {
            // Not a number reads 0, as in the text slices.
            const double v = std::isfinite(row[size_t(x)]) ? row[size_t(x)] : 0.0;
            if (!grid.store(x, y, v)) {
                why = overBudget(budgetBytes);
                return Outcome::Refused;
            }
        }
    }
    grid.moveInto(*this);
    isImage = false;
    return Outcome::Loaded;
}

SliceData::Outcome SliceData::loadImage(const QString &fname, qint64 budgetBytes, QString &why)
{
    QImageReader reader(fname);
    if (!reader.canRead())
        return Outcome::NotThisKind;
    // The size from the header, checked before any pixel is decoded.
    const QSize size = reader.size();
    if (size.isValid()) {
        const QImage::Format format = reader.imageFormat();
        const int bits =
            format == QImage::Format_Invalid ? 32 : QImage::toPixelFormat(format).bitsPerPixel();
        const qint64 need = qint64(size.width()) * size.height() * std::max(bits, 8) / 8;
        if (need > budgetBytes) {
            why = QStringLiteral("image %1 x %2 %3")
                      .arg(size.width())
                      .arg(size.height())
                      .arg(overBudget(budgetBytes));
            return Outcome::Refused;
        }
    }
    // For formats whose header tells no size: Qt's own limit (in MiB, 0 for
    // none), lowered to the budget but not to 0.
    const qint64 qtLimit =
        reader.allocationLimit() > 0 ? reader.allocationLimit() : qint64(1) << 20;
    reader.setAllocationLimit(int(std::clamp<qint64>(budgetBytes >> 20, 1, qtLimit)));
    QImage img;
    if (!reader.read(&img)) {
        why = QStringLiteral("image not readable (%1)").arg(reader.errorString());
        return Outcome::Refused;
    }
    if (img.sizeInBytes() > budgetBytes) {
        why = QStringLiteral("image %1 x %2 %3")
                  .arg(img.width())
                  .arg(img.height())
                  .arg(overBudget(budgetBytes));
        return Outcome::Refused;
    }
    image = std::move(img);
    isImage = true;
    nx = image.width();
    ny = image.height();
    bytes = image.sizeInBytes();
    std::vector<double> row(size_t(std::max(nx, 0)));
    for (int y = 0; y < ny; ++y) {
        rowValues(y, row.data());
        for (double v : row) {
            vMin = std::min(vMin, v);
            vMax = std::max(vMax, v);
        }
    }
    return Outcome::Loaded;
}

double SliceData::value(int x, int y) const
{
    if (x < 0 || x >= nx || y < 0 || y >= ny)
        return 0;
    if (isImage)
        return image.pixel(x, y) & 0xff;
    return rows[y][x];
}

void SliceData::rowValues(int y, double *out) const
{
    if (!isImage) {
        std::copy(rows[y].cbegin(), rows[y].cend(), out);
        return;
    }
    switch (image.format()) {
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
    case QImage::Format_ARGB32_Premultiplied: {
        // pixel() returns these words as stored (RGB32 with alpha forced).
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < nx; ++x)
            out[x] = line[x] & 0xff;
        break;
    }
    case QImage::Format_Grayscale8: {
        const uchar *line = image.constScanLine(y);
        for (int x = 0; x < nx; ++x)
            out[x] = line[x];
        break;
    }
    default:
        for (int x = 0; x < nx; ++x)
            out[x] = image.pixel(x, y) & 0xff;
    }
}

// The header names the first and last column and row index the data lines
// hold (Range_X0..Range_X1, Range_Y0..Range_Y1), as whole numbers; the grid
// spans them, so a one-column or negative range is read like any other.
// The end indices must be given; a missing start reads 0.
SliceData::Outcome SliceData::loadCtData(QFile &file, qint64 budgetBytes, QString &why)
{
    if (!file.seek(0))
        return Outcome::NotThisKind;
    LineReader reader(file);
    QByteArrayView line;
    reader.next(line); // the magic, checked by the caller

    RangeValue x0, y0, x1, y1;
    qint64 triedW = -1, triedH = -1;
    Grid grid(budgetBytes);
    bool anyData = false;
    while (reader.next(line)) {
        const Tokens tk = splitLine(line, false);
        if (tk.count > 0 && tk.t[0] == "#") {
            if (tk.count > 3) {
                const QByteArrayView key = tk.t[1];
                RangeValue *target = key == "Range_X0"   ? &x0
                                     : key == "Range_Y0" ? &y0
                                     : key == "Range_X1" ? &x1
                                     : key == "Range_Y1" ? &y1
                                                         : nullptr;
                if (target) {
                    target->given = true;
                    target->whole = parseInt(tk.t[3], target->v);
                    if (!target->whole) {
                        target->v = 0;
                        why = QStringLiteral("%1 is not a whole number: %2")
                                  .arg(QString::fromLatin1(key), QString::fromLatin1(tk.t[3]));
                    }
                }
            }
            continue;
        }
        anyData = true;
        if (!grid.allocated) {
            if (!x1.given || !y1.given) {
                why = QStringLiteral("no Range_X1 and Range_Y1 before the data");
                continue;
            }
            if (!x0.whole || !y0.whole || !x1.whole || !y1.whole)
                continue;
            const qint64 w = x1.v - x0.v + 1, h = y1.v - y0.v + 1;
            // Tried once per size, not at every data line.
            if (w == triedW && h == triedH)
                continue;
            triedW = w;
            triedH = h;
            if (w <= 0 || h <= 0) {
                why = QStringLiteral("empty range %1..%2 x %3..%4")
                          .arg(x0.v)
                          .arg(x1.v)
                          .arg(y0.v)
                          .arg(y1.v);
                continue;
            }
            const Grid::Fit fit = grid.allocate(w, h, why);
            if (fit == Grid::OverBudget)
                return Outcome::Refused;
            if (fit == Grid::TooLarge)
                continue;
        }
        if (!grid.storeLine(tk, x0.v, y0.v, why))
            return Outcome::Refused;
    }
    return grid.finish(*this, anyData, why) ? Outcome::Loaded : Outcome::Refused;
}

SliceData::Outcome SliceData::loadMatrix240301(QFile &file, qint64 budgetBytes, QString &why)
{
    if (!file.seek(0))
        return Outcome::NotThisKind;
    LineReader reader(file);
    QByteArrayView line;
    reader.next(line); // the magic, checked by the caller

    qint64 w = 0, h = 0, ox = 0, oy = 0;
    qint64 triedW = -1, triedH = -1;
    Grid grid(budgetBytes);
    bool anyData = false;
    while (reader.next(line)) {
        const Tokens tk = splitLine(line, true);
        if (tk.count > 0 && tk.t[0].startsWith('#')) {
            // "Format1" / "Format2" lines (more than three tokens) describe
            // the data layout; only the one layout below is read.
            if (tk.count == 3) {
                qint64 n = 0;
                const qint64 size = parseInt(tk.t[2], n) ? n - 1 : -1;
                if (tk.t[1] == "X-NUM")
                    w = size;
                else if (tk.t[1] == "Y-NUM")
                    h = size;
            }
            continue;
        }
        anyData = true;
        if (!grid.allocated) {
            if (w <= 0 || h <= 0) {
                why = QStringLiteral("no X-NUM and Y-NUM above 1 before the data");
                continue;
            }
            if (tk.count < 2) {
                why = QStringLiteral("no data line of two or more values");
                continue;
            }
            if (w == triedW && h == triedH)
                continue;
            triedW = w;
            triedH = h;
            const Grid::Fit fit = grid.allocate(w, h, why);
            if (fit == Grid::OverBudget)
                return Outcome::Refused;
            if (fit == Grid::TooLarge)
                continue;
            ox = intOrZero(tk.t[0]);
            oy = intOrZero(tk.t[1]);
        }
        if (!grid.storeLine(tk, ox, oy, why))
            return Outcome::Refused;
    }
    return grid.finish(*this, anyData, why) ? Outcome::Loaded : Outcome::Refused;
}
