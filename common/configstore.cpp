/*
 * Holds the program's settings from two sources and answers lookups by key. Command-line options
 * and setEntry calls go into two hash maps, one by exact key and one by upper-cased key.
 * Config-file lines, without comments, are kept in one concatenated text with a start offset per
 * line, and an open-addressing table maps each key, ignoring case, to its last line. Reading
 * follows INCLUDE lines recursively within depth, size, line-length and cycle limits, and a file
 * line for a key drops any map entry for that key. Lookups try the maps first, then the last kept
 * line.
 */
#include "common/configstore.h"

#include "common/textfile.h"
#include "common/texthelpers.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QTextStream>

#include <algorithm>
#include <cstring>
#include <limits>

// One store for the whole process, built on the first call and shared by every caller.
ConfigStore &configStore()
{
    static ConfigStore store;
    return store;
}

void ConfigStore::clear()
{
    *this = ConfigStore();
}

static bool isNumericStart(QChar c)
{
    // Lets a negative number such as -3 or -.5 after an option serve as that option's value
    // instead of counting as the next option.
    return c.isDigit() || c == QLatin1Char('.') || c.isNumber();
}

static bool isIncludeWord(const QString &word)
{
    return word.compare(QLatin1String("INCLUDE"), Qt::CaseInsensitive) == 0;
}

static quint32 noCaseHash(const QString &key)
{
    // Case folding makes keys that differ only in case hash alike, which the case-insensitive
    // compares in the index need.
    return quint32(qHash(key.toCaseFolded()));
}

void ConfigStore::initFromArgs(int argc, const char *const *argv, bool readFile,
                               const QString &defaultFile, const QStringList &fileOptions)
{
    QStringList args;
    for (int i = 0; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    initFromArgs(args, readFile, defaultFile, fileOptions);
}

void ConfigStore::initFromArgs(const QStringList &args, bool readFile, const QString &defaultFile,
                               const QStringList &fileOptions)
{
    m_words += args;
    const auto isOption = [](const QString &w) { return w.startsWith(QLatin1Char('-')); };
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &opt = args.at(i);
        if (!isOption(opt))
            continue;
        QString value;
        // For -a 5 -b -3 -c, -a gets 5, -b gets -3, and -c, being last, gets an empty value.
        if (i + 1 < args.size()) {
            const QString &next = args.at(i + 1);
            const bool nextIsOption =
                isOption(next) && !(next.size() > 1 && isNumericStart(next.at(1)));
            if (!nextIsOption)
                value = next;
        }
        // The rest is every following word before the next word starting with a dash, joined by
        // spaces, so it holds the value unless that value is a negative number.
        QStringList restWords;
        for (qsizetype j = i + 1; j < args.size() && !isOption(args.at(j)); ++j)
            restWords << args.at(j);
        setEntry(opt, value, restWords.join(QLatin1Char(' ')));
    }

    QString fname = defaultFile;
    // The last of fileOptions present on the command line wins and replaces defaultFile.
    for (const QString &o : fileOptions) {
        if (m_entriesUpper.contains(o.toUpper()))
            fname = valueOfNoCase(o);
    }
    if (readFile && !fname.isEmpty())
        readConfigFile(fname);
}

bool ConfigStore::readConfigFile(const QString &fname)
{
    // Kept lines and the index are not cleared, so a second read adds to the first.
    m_reading.clear();
    m_bytesRead = 0;
    const bool ok = readFileRecursive(fname, 0);
    m_text.squeeze();
    m_lineStart.shrink_to_fit();
    return ok;
}

bool ConfigStore::readFileRecursive(const QString &fname, int depth)
{
    m_fileName = fname;
    const QFileInfo info(fname);
    const auto refuse = [this, &fname](const char *why) {
        qWarning() << why << fname;
        m_fileName.clear();
        return false;
    };
    // Each refusal clears m_fileName, so when the top-level read fails setEntryAndAppend writes to
    // no file.
    if (depth >= kMaxIncludeDepth)
        return refuse("Config files included too deeply, include skipped : ");
    if (info.exists() && !info.isFile())
        return refuse("Config file is not a regular file, not read : ");
    if (info.size() > kMaxTextBytes)
        return refuse("Config file too large, not read : ");
    if (info.size() > kMaxTextBytes - m_bytesRead)
        return refuse("Config files together too large, include skipped : ");
    QFile f(fname);
    if (fname.isEmpty() || !f.open(QIODevice::ReadOnly)) {
        qDebug() << "Can't open config file : " << fname;
        m_fileName.clear();
        return false;
    }
    // The file may have grown since its size was looked at.
    const qint64 room = kMaxTextBytes - m_bytesRead;
    // One byte more than the room is asked for, so a file grown past the budget shows up as room +
    // 1 bytes.
    const QByteArray bytes = readAtMost(f, room + 1);
    f.close();
    if (bytes.size() > room)
        return refuse("Config file too large, not read : ");
    // Text never decodes to more characters than it has bytes.
    if (quint64(m_text.size()) + quint64(bytes.size()) > std::numeric_limits<quint32>::max())
        return refuse("Config files together too large, include skipped : ");
    m_bytesRead += bytes.size();
    m_text.reserve(m_text.size() + bytes.size());

    const QString canonical = QFileInfo(fname).canonicalFilePath();
    // Marks this file as open in the current include chain until its end, which is how a cycle is
    // found.
    m_reading.insert(canonical);
    QStringDecoder decode(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    bool toldEncoding = false;
    const char *const data = bytes.constData();
    const qsizetype size = bytes.size();
    qsizetype pos = bytes.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    while (pos < size) {
        const void *nl = std::memchr(data + pos, '\n', size_t(size - pos));
        const qsizetype end = nl ? static_cast<const char *>(nl) - data : size;
        const qsizetype start = pos;
        qsizetype stop = end;
        if (stop > start && data[stop - 1] == '\r')
            --stop;
        pos = end + 1;
        // The lines before stay read and the call still returns true.
        if (stop - start > kMaxLineBytes) {
            qWarning() << "Config file line too long, rest of the file skipped : " << fname;
            break;
        }
        const QString line = decode(QByteArrayView(data + start, stop - start));
        // Such bytes turn into U+FFFD, and a path holding one names no file.
        if (!toldEncoding && decode.hasError()) {
            qWarning() << "Config file holds bytes that are not UTF-8; they read as U+FFFD : "
                       << fname;
            toldEncoding = true;
        }
        const QString cut = cutComment(line).text;
        if (std::all_of(cut.cbegin(), cut.cend(), [](QChar c) { return c.isSpace(); }))
            continue;
        // INCLUDE lines are kept too, which is why lastLineExact passes over keys equal to the
        // include word.
        const int kept = keepLine(cut);
        const SplitItem key = splitFirstItem(cut);
        if (isIncludeWord(key.item)) {
            const QString value = splitFirstItem(key.remainder).item;
            const QString target = QFileInfo(value).canonicalFilePath();
            // Only files in the current chain count, so one file may be included from two places;
            // an unresolvable path gives an empty target and is left to the recursive read to
            // report.
            if (!target.isEmpty() && m_reading.contains(target)) {
                qWarning() << "Config file includes itself, include skipped : " << value;
                continue;
            }
            // A failed include does not stop this file; m_fileName, changed by the recursion, is
            // set back at the end.
            readFileRecursive(value, depth + 1);
        } else {
            // Lookups try the maps before the kept lines, so removing the entry lets this line win
            // over an earlier option or setEntry value.
            if (!m_entries.isEmpty()) {
                m_entries.remove(key.item);
                m_entriesUpper.remove(key.item.toUpper());
            }
            indexLine(kept, key.item);
        }
    }
    m_reading.remove(canonical);
    m_fileName = fname;
    return true;
}

int ConfigStore::keepLine(const QString &line)
{
    m_lineStart.push_back(quint32(m_text.size()));
    m_text += line;
    return int(m_lineStart.size() - 1);
}

QStringView ConfigStore::lineView(int i) const
{
    const qsizetype start = m_lineStart[size_t(i)];
    const qsizetype end =
        size_t(i) + 1 < m_lineStart.size() ? qsizetype(m_lineStart[size_t(i) + 1]) : m_text.size();
    return QStringView(m_text).mid(start, end - start);
}

QString ConfigStore::keptLine(int i) const
{
    if (i < 0 || i >= keptLineCount())
        return QString();
    return lineView(i).toString();
}

QStringList ConfigStore::keptLines() const
{
    QStringList lines;
    lines.reserve(keptLineCount());
    for (int i = 0; i < keptLineCount(); ++i)
        lines << keptLine(i);
    return lines;
}

QString ConfigStore::keyOfLine(int i) const
{
    return splitFirstItem(keptLine(i)).item;
}

void ConfigStore::growIndex()
{
    // Sizes run 64, 128, 256 and on, always a power of two so that masking the hash picks a slot;
    // a negative line marks an empty slot.
    std::vector<Slot> old(std::max<size_t>(64, m_index.size() * 2));
    old.swap(m_index);
    const size_t mask = m_index.size() - 1;
    for (const Slot &s : old) {
        if (s.line < 0)
            continue;
        size_t at = s.hash & mask;
        while (m_index[at].line >= 0)
            at = (at + 1) & mask;
        m_index[at] = s;
    }
}

void ConfigStore::indexLine(int line, const QString &key)
{
    // Keeps the table at most half full so that probes always reach an empty slot: with 64 slots,
    // the 33rd key grows it to 128.
    if (size_t(m_indexed + 1) * 2 > m_index.size())
        growIndex();
    const quint32 h = noCaseHash(key);
    const size_t mask = m_index.size() - 1;
    size_t at = h & mask;
    for (; m_index[at].line >= 0; at = (at + 1) & mask) {
        Slot &s = m_index[at];
        // Keys are compared by re-splitting the kept line; a match ignoring case takes the new
        // line, so each key points to its last line.
        if (s.hash == h && keyOfLine(s.line).compare(key, Qt::CaseInsensitive) == 0) {
            s.line = line;
            return;
        }
    }
    m_index[at] = Slot{h, line};
    ++m_indexed;
}

int ConfigStore::lastLineNoCase(const QString &key) const
{
    if (m_index.empty())
        return -1;
    const quint32 h = noCaseHash(key);
    const size_t mask = m_index.size() - 1;
    for (size_t at = h & mask; m_index[at].line >= 0; at = (at + 1) & mask) {
        const Slot &s = m_index[at];
        if (s.hash == h && keyOfLine(s.line).compare(key, Qt::CaseInsensitive) == 0)
            return s.line;
    }
    return -1;
}

int ConfigStore::lastLineExact(const QString &key) const
{
    // Keys that differ only in case are rare: look back past them only then.
    for (int i = lastLineNoCase(key); i >= 0; --i) {
        // With lines Foo 1 then FOO 2, a search for Foo starts at FOO 2 and walks back to Foo 1.
        const QString k = keyOfLine(i);
        if (k == key && !isIncludeWord(k))
            return i;
    }
    return -1;
}

void ConfigStore::setEntry(const QString &key, const QString &value, const QString &rest,
                           const QString &)
{
    const Entry e{value, rest};
    m_entries.insert(key, e);
    m_entriesUpper.insert(key.toUpper(), e);
}

void ConfigStore::setEntryAndAppend(const QString &key, const QString &value, const QString &rest,
                                    const QString &comment)
{
    setEntry(key, value, rest, comment);
    // The appended line is not indexed now; the map entry answers lookups until the file is read
    // again. A failure to open is silent.
    if (m_fileName.isEmpty())
        return;
    QFile f(m_fileName);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text))
        return;
    QTextStream out(&f);
    out << QStringLiteral("%1\t%2 %3\t # %4\n").arg(key, value, rest, comment);
}

bool ConfigStore::hasKey(const QString &key) const
{
    return m_entries.contains(key) || lastLineExact(key) >= 0;
}

QString ConfigStore::valueOf(const QString &key, const QString &def) const
{
    const auto it = m_entries.constFind(key);
    if (it != m_entries.cend())
        return it->value;
    const int line = lastLineExact(key);
    // For a kept line Pixel 0.5 mm the value is 0.5, its second item.
    return line < 0 ? def : splitFirstItem(splitFirstItem(keptLine(line)).remainder).item;
}

QString ConfigStore::valueOfNoCase(const QString &key, const QString &def) const
{
    const auto it = m_entriesUpper.constFind(key.toUpper());
    if (it != m_entriesUpper.cend())
        return it->value;
    const int line = lastLineNoCase(key);
    return line < 0 ? def : splitFirstItem(splitFirstItem(keptLine(line)).remainder).item;
}

QString ConfigStore::restOfNoCase(const QString &key, const QString &def) const
{
    const auto it = m_entriesUpper.constFind(key.toUpper());
    if (it != m_entriesUpper.cend())
        return it->rest;
    const int line = lastLineNoCase(key);
    // Everything after the key, not only its first word.
    return line < 0 ? def : splitFirstItem(keptLine(line)).remainder;
}
