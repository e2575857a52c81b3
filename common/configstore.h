#pragma once

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

// The process-wide key/value store of command-line options and configuration
// file entries. Used from the main thread only.
class ConfigStore
{
public:
    struct Entry
    {
        QString key;
        QString value;
        QString rest;
        QString comment;
    };

    void initFromArgs(int argc, const char *const *argv, bool readFile, const QString &defaultFile,
                      const QStringList &fileOptions);
    void initFromArgs(const QStringList &args, bool readFile, const QString &defaultFile,
                      const QStringList &fileOptions);
    bool readConfigFile(const QString &fname);

    void setEntry(const QString &key, const QString &value, const QString &rest,
                  const QString &comment = QString());
    void setEntryAndAppend(const QString &key, const QString &value, const QString &rest,
                           const QString &comment = QString());

    bool hasKey(const QString &key) const { return m_entries.contains(key); }
    QString valueOf(const QString &key, const QString &def = QString()) const;
    QString valueOfNoCase(const QString &key, const QString &def = QString()) const;
    QString restOfNoCase(const QString &key, const QString &def = QString()) const;

    QStringList keptLines() const { return m_lines; }
    QStringList allWords() const { return m_words; }
    QString fileName() const { return m_fileName; }

    // Clears everything; tests and a second start-up in one process need it.
    void clear();

private:
    bool readFileRecursive(const QString &fname);

    QHash<QString, Entry> m_entries;
    QHash<QString, Entry> m_entriesUpper;
    QStringList m_words;
    QString m_fileName;
    QStringList m_lines;
    QSet<QString> m_reading; // canonical paths of the files being read (include-cycle guard)
};

// The single store of the process.
ConfigStore &configStore();
