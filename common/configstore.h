#pragma once

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <vector>

// The process-wide key/value store of command-line options and configuration
// file entries. Used from the main thread only.
//
// The kept lines of the files are held once, one after another in one
// string, and indexed by their keys; values are cut from a line when they
// are asked for. So a large file costs about two bytes per character plus a
// few bytes per line, and reading it takes time in proportion to its size.
class ConfigStore
{
public:
    // Limits of one read, includes counted together: a FIFO or device would
    // block or never end, an endless chain of includes would exhaust the
    // stack, a huge file the memory.
    static constexpr int kMaxIncludeDepth = 32;
    static constexpr qint64 kMaxTextBytes = qint64(64) << 20;
    static constexpr qint64 kMaxLineBytes = qint64(1) << 20;

    void initFromArgs(int argc, const char *const *argv, bool readFile, const QString &defaultFile,
                      const QStringList &fileOptions);
    void initFromArgs(const QStringList &args, bool readFile, const QString &defaultFile,
                      const QStringList &fileOptions);
    bool readConfigFile(const QString &fname);

    void setEntry(const QString &key, const QString &value, const QString &rest,
                  const QString &comment = QString());
    void setEntryAndAppend(const QString &key, const QString &value, const QString &rest,
                           const QString &comment = QString());

    bool hasKey(const QString &key) const;
    QString valueOf(const QString &key, const QString &def = QString()) const;
    QString valueOfNoCase(const QString &key, const QString &def = QString()) const;
    QString restOfNoCase(const QString &key, const QString &def = QString()) const;

    // The configuration lines without comments, includes in place.
    int keptLineCount() const { return int(m_lineStart.size()); }
    QString keptLine(int i) const;
    QStringList keptLines() const;
    QStringList allWords() const { return m_words; }
    QString fileName() const { return m_fileName; }

    // Clears everything; tests and a second start-up in one process need it.
    void clear();

private:
    struct Entry
    {
        QString value;
        QString rest;
    };

    bool readFileRecursive(const QString &fname, int depth);
    int keepLine(const QString &line);
    QStringView lineView(int i) const;
    QString keyOfLine(int i) const;
    // Index of the last kept line whose key equals `key` ignoring case, -1
    // when none.
    int lastLineNoCase(const QString &key) const;
    int lastLineExact(const QString &key) const;
    void indexLine(int line, const QString &key);
    void growIndex();

    // Entries set by the command line and by setEntry; a later file line of
    // the same key replaces them, as a later entry always does.
    QHash<QString, Entry> m_entries;
    QHash<QString, Entry> m_entriesUpper;

    QString m_text;                   // kept lines, one after another
    std::vector<quint32> m_lineStart; // where each kept line starts in m_text
    // Open-addressed index of file keys (case folded): the hash and the last
    // line of each key; line -1 marks a free slot.
    struct Slot
    {
        quint32 hash = 0;
        qint32 line = -1;
    };
    std::vector<Slot> m_index;
    qsizetype m_indexed = 0;
    qint64 m_bytesRead = 0;

    QStringList m_words;
    QString m_fileName;
    QSet<QString> m_reading; // canonical paths of the files being read (include-cycle guard)
};

// The single store of the process.
ConfigStore &configStore();
