#include "common/configstore.h"

#include "common/texthelpers.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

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
    return c.isDigit() || c == QLatin1Char('.') || c.isNumber();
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
        if (i + 1 < args.size()) {
            const QString &next = args.at(i + 1);
            const bool nextIsOption =
                isOption(next) && !(next.size() > 1 && isNumericStart(next.at(1)));
            if (!nextIsOption)
                value = next;
        }
        QStringList restWords;
        for (qsizetype j = i + 1; j < args.size() && !isOption(args.at(j)); ++j)
            restWords << args.at(j);
        setEntry(opt, value, restWords.join(QLatin1Char(' ')));
    }

    QString fname = defaultFile;
    for (const QString &o : fileOptions) {
        if (m_entriesUpper.contains(o.toUpper()))
            fname = m_entriesUpper.value(o.toUpper()).value;
    }
    if (readFile && !fname.isEmpty())
        readConfigFile(fname);
}

bool ConfigStore::readConfigFile(const QString &fname)
{
    m_reading.clear();
    return readFileRecursive(fname);
}

bool ConfigStore::readFileRecursive(const QString &fname)
{
    // A FIFO or device would block or never end, an endless chain of
    // includes would exhaust the stack, a huge file the memory.
    constexpr int kMaxIncludeDepth = 32;
    constexpr qint64 kMaxFileBytes = qint64(64) << 20;
    constexpr qsizetype kMaxLineChars = qsizetype(1) << 20;
    m_fileName = fname;
    const QFileInfo info(fname);
    const auto refuse = [this, &fname](const char *why) {
        qWarning() << why << fname;
        m_fileName.clear();
        return false;
    };
    if (m_reading.size() >= kMaxIncludeDepth)
        return refuse("Config files included too deeply, include skipped : ");
    if (info.exists() && !info.isFile())
        return refuse("Config file is not a regular file, not read : ");
    if (info.size() > kMaxFileBytes)
        return refuse("Config file too large, not read : ");
    QFile f(fname);
    if (fname.isEmpty() || !f.open(QIODevice::ReadOnly | QIODevice::Text)) {
        qDebug() << "Can't open config file : " << fname;
        m_fileName.clear();
        return false;
    }
    const QString canonical = QFileInfo(f).canonicalFilePath();
    m_reading.insert(canonical);

    QTextStream in(&f);
    QString line;
    bool toldEncoding = false;
    while (in.readLineInto(&line, kMaxLineChars + 1)) {
        if (line.size() > kMaxLineChars) {
            qWarning() << "Config file line too long, rest of the file skipped : " << fname;
            break;
        }
        // Such bytes turn into U+FFFD, and a path holding one names no file.
        if (!toldEncoding && line.contains(QChar::ReplacementCharacter)) {
            qWarning() << "Config file holds bytes that are not UTF-8; they read as U+FFFD : "
                     << fname;
            toldEncoding = true;
        }
        const QString cut = cutComment(line).text;
        if (cut.simplified().isEmpty())
            continue;
        m_lines << cut;
        const SplitItem key = splitFirstItem(cut);
        const QString value = splitFirstItem(key.remainder).item;
        if (key.item.toUpper() == QLatin1String("INCLUDE")) {
            const QString target = QFileInfo(value).canonicalFilePath();
            if (!target.isEmpty() && m_reading.contains(target)) {
                qWarning() << "Config file includes itself, include skipped : " << value;
                continue;
            }
            readFileRecursive(value);
        } else {
            setEntry(key.item, value, key.remainder);
        }
    }
    m_reading.remove(canonical);
    m_fileName = fname;
    return true;
}

void ConfigStore::setEntry(const QString &key, const QString &value, const QString &rest,
                           const QString &comment)
{
    const Entry e{key, value, rest, comment};
    m_entries.insert(key, e);
    m_entriesUpper.insert(key.toUpper(), e);
}

void ConfigStore::setEntryAndAppend(const QString &key, const QString &value, const QString &rest,
                                    const QString &comment)
{
    setEntry(key, value, rest, comment);
    if (m_fileName.isEmpty())
        return;
    QFile f(m_fileName);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text))
        return;
    QTextStream out(&f);
    out << QStringLiteral("%1\t%2 %3\t # %4\n").arg(key, value, rest, comment);
}

QString ConfigStore::valueOf(const QString &key, const QString &def) const
{
    const auto it = m_entries.constFind(key);
    return it == m_entries.cend() ? def : it->value;
}

QString ConfigStore::valueOfNoCase(const QString &key, const QString &def) const
{
    const auto it = m_entriesUpper.constFind(key.toUpper());
    return it == m_entriesUpper.cend() ? def : it->value;
}

QString ConfigStore::restOfNoCase(const QString &key, const QString &def) const
{
    const auto it = m_entriesUpper.constFind(key.toUpper());
    return it == m_entriesUpper.cend() ? def : it->rest;
}
