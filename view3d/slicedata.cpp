#include "view3d/slicedata.h"

#include <QByteArrayView>
#include <QDebug>
#include <QFile>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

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
                if (m_buf.isEmpty()) return false;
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
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f' || c == '\n' ||
           (commas && c == ',');
}

Tokens splitLine(QByteArrayView line, bool commas)
{
    Tokens tokens;
    const char *p = line.data();
    const char *end = p + line.size();
    while (p < end) {
        while (p < end && isSeparator(*p, commas))
            ++p;
        if (p == end) break;
        const char *start = p;
        while (p < end && !isSeparator(*p, commas))
            ++p;
        if (tokens.count < 4) tokens.t[tokens.count] = QByteArrayView(start, p - start);
        ++tokens.count;
    }
    return tokens;
}

// True when the whole token is a decimal int: an optional sign, digits.
bool parseInt(QByteArrayView s, qint64 &v)
{
    const char *b = s.data();
    const char *e = b + s.size();
    if (b != e && *b == '+' && e - b > 1 && b[1] != '-') ++b;
    int n = 0;
    const auto [p, ec] = std::from_chars(b, e, n);
    if (ec != std::errc() || p != e || b == e) return false;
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
    if (b != e && *b == '+' && e - b > 1 && b[1] != '-') ++b;
    double v = 0;
    const auto [p, ec] = std::from_chars(b, e, v);
    if (ec != std::errc() || p != e || b == e || !std::isfinite(v)) return 0;
    return v;
}

bool gridFits(qint64 w, qint64 h)
{
    return w <= SliceData::kMaxSide && h <= SliceData::kMaxSide && w * h <= SliceData::kMaxCells;
}

// Opens the file and checks the start of its first line.
bool openWithMagic(QFile &file, LineReader &reader, const char *magic)
{
    if (!file.open(QIODevice::ReadOnly)) return false;
    QByteArrayView first;
    if (!reader.next(first)) return false;
    if (first.startsWith("\xEF\xBB\xBF")) first = first.sliced(3);
    return first.startsWith(magic);
}

// The grid of a text slice while it is filled, row pointers kept so that a
// cell is written without QList's detach checks.
struct Grid
{
    QList<QList<double>> rows;
    std::vector<double *> rowData;
    qint64 w = 0;
    qint64 h = 0;
    double vMin = kBig;
    double vMax = -kBig;
    bool reported = false;

    bool allocated() const { return !rowData.empty(); }

    // Allocates a grid within the bounds; a larger one is refused, told
    // once per file, and every later data line tries again.
    bool tryAllocate(qint64 width, qint64 height, const QString &fname)
    {
        if (!gridFits(width, height)) {
            if (!reported)
                qWarning() << "Slice file refused, grid too large:" << width << "x" << height
                         << fname;
            reported = true;
            return false;
        }
        allocate(width, height);
        return true;
    }

    // Hands the values over to the slice; false when there were none.
    bool moveInto(SliceData &slice)
    {
        if (!allocated()) return false;
        slice.nx = int(w);
        slice.ny = int(h);
        slice.vMin = vMin;
        slice.vMax = vMax;
        slice.rows = std::move(rows);
        return true;
    }

    void allocate(qint64 width, qint64 height)
    {
        w = width;
        h = height;
        rows = QList<QList<double>>(height, QList<double>(width, 0.0));
        rowData.resize(size_t(height));
        for (qint64 j = 0; j < height; ++j)
            rowData[size_t(j)] = rows[j].data();
    }

    void store(qint64 i, qint64 j, double v)
    {
        if (i < 0 || i >= w || j < 0 || j >= h) return;
        rowData[size_t(j)][i] = v;
        vMin = std::min(vMin, v);
        vMax = std::max(vMax, v);
    }
};

} // namespace

void SliceData::clear()
{
    nx = ny = 0;
    isImage = false;
    image = QImage();
    vMin = kBig;
    vMax = -kBig;
    rows.clear();
}

bool SliceData::load(const QString &fname)
{
    clear();
    if (image.load(fname)) {
        isImage = true;
        nx = image.width();
        ny = image.height();
        std::vector<double> row(size_t(std::max(nx, 0)));
        for (int y = 0; y < ny; ++y) {
            rowValues(y, row.data());
            for (double v : row) {
                vMin = std::min(vMin, v);
                vMax = std::max(vMax, v);
            }
        }
        return true;
    }
    clear();
    if (loadCtData(fname) || loadMatrix240301(fname)) {
        isImage = false;
        return true;
    }
    clear();
    return false;
}

double SliceData::value(int x, int y) const
{
    if (x < 0 || x >= nx || y < 0 || y >= ny) return 0;
    if (isImage) return image.pixel(x, y) & 0xff;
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

bool SliceData::loadCtData(const QString &fname)
{
    QFile file(fname);
    LineReader reader(file);
    if (!openWithMagic(file, reader, "#QORM-CTImg")) return false;

    qint64 x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    Grid grid;
    QByteArrayView line;
    while (reader.next(line)) {
        const Tokens tk = splitLine(line, false);
        if (tk.count > 0 && tk.t[0] == "#") {
            if (tk.count > 3) {
                const QByteArrayView key = tk.t[1];
                qint64 *target = key == "Range_X0"   ? &x0
                                 : key == "Range_Y0" ? &y0
                                 : key == "Range_X1" ? &x1
                                 : key == "Range_Y1" ? &y1
                                                     : nullptr;
                if (target) *target = intOrZero(tk.t[3]);
            }
            continue;
        }
        if (!grid.allocated()) {
            const qint64 w = x1 - x0 + 1, h = y1 - y0 + 1;
            if (x1 <= 0 || y1 <= 0 || w <= 0 || h <= 0) continue;
            if (!grid.tryAllocate(w, h, fname)) continue;
        }
        if (tk.count >= 3)
            grid.store(intOrZero(tk.t[0]) - x0, intOrZero(tk.t[1]) - y0, valueOrZero(tk.t[2]));
    }
    return grid.moveInto(*this);
}

bool SliceData::loadMatrix240301(const QString &fname)
{
    QFile file(fname);
    LineReader reader(file);
    if (!openWithMagic(file, reader, "## 240301")) return false;

    qint64 w = 0, h = 0, ox = 0, oy = 0;
    Grid grid;
    QByteArrayView line;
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
        if (!grid.allocated()) {
            if (w <= 0 || h <= 0 || tk.count < 2) continue;
            if (!grid.tryAllocate(w, h, fname)) continue;
            ox = intOrZero(tk.t[0]);
            oy = intOrZero(tk.t[1]);
        }
        if (tk.count >= 3)
            grid.store(intOrZero(tk.t[0]) - ox, intOrZero(tk.t[1]) - oy, valueOrZero(tk.t[2]));
    }
    return grid.moveInto(*this);
}
