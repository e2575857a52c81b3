#include "automation/batch.h"

#include "common/textfile.h"
#include "common/texthelpers.h"

#include <QByteArray>
#include <QDebug>
#include <QTextStream>

namespace {

// A batch file is a few hundred short lines; the bounds keep a wrong file
// (a disk image, a log, binary data) from filling the memory or the time.
constexpr qint64 maxFileBytes = 64 * 1024 * 1024;
constexpr qsizetype maxLines = 1000000;
// Every executed line is parsed item by item and written to the debug
// output; a path of PATH_MAX still fits.
constexpr qsizetype maxLineChars = 4096;

bool isControlWord(const QString &keyword)
{
    for (const char *word : {":goto", ":end", ":stop", ":echo"})
        if (sameWordNoCase(keyword, QLatin1String(word)))
            return true;
    return false;
}

} // namespace

Batch::Batch(QObject *parent) : QObject(parent)
{
    qRegisterMetaType<BatchCmd>();
    connect(this, &Batch::batchExecNext, this, &Batch::batchNext);
    connect(this, &Batch::batchFinishALine, this, &Batch::batchCheckEnd);
}

bool Batch::loadFile(const QString &fname)
{
    const OutsideTextFile file = readOutsideTextFile(fname, maxFileBytes);
    if (file.status == OutsideTextFile::TooLarge) {
        qWarning().noquote() << QLatin1String("Batch file too large ") + fname;
        return false;
    }
    if (file.status != OutsideTextFile::Read) {
        qWarning().noquote() << QLatin1String("Can't open batch file ") + fname;
        return false;
    }
    const QByteArray &data = file.bytes;

    QStringList kept;
    QList<int> fileLines;
    QTextStream in(data);
    for (int lineNo = 1; !in.atEnd(); ++lineNo) {
        QString line = cutComment(in.readLine()).text;
        if (line.size() > maxLineChars) {
            qWarning().noquote()
                << QStringLiteral("Batch file line %1 too long %2").arg(lineNo).arg(fname);
            return false;
        }
        if (endsWithBackslash(line) || line.isEmpty())
            continue;
        if (kept.size() == maxLines) {
            qWarning().noquote() << QLatin1String("Batch file too large ") + fname;
            return false;
        }
        kept << line;
        fileLines << lineNo;
    }

    QSet<QString> targets;
    for (const QString &line : std::as_const(kept)) {
        BatchCmd cmd = BatchCmd::parse(line);
        while (sameWordNoCase(cmd.keyword, QStringLiteral(":ifok"))
               || sameWordNoCase(cmd.keyword, QStringLiteral(":ifng")))
            cmd = BatchCmd::parse(BatchCmd::textAfterKeyword(cmd.lineText));
        if (sameWordNoCase(cmd.keyword, QStringLiteral(":goto")))
            targets.insert(cmd.args.value(0));
    }

    m_lines = std::move(kept);
    m_fileLines = std::move(fileLines);
    m_gotoTargets = std::move(targets);
    m_toldUnknown.clear();
    m_fileName = fname;
    m_lineCount.store(int(m_lines.size()));
    m_labels.clear();
    m_labelsBuilt = false;
    m_seen.assign(std::size_t(m_lines.size()), false);
    m_seenLines.clear();
    return true;
}

void Batch::forgetVisits()
{
    for (const int i : m_seenLines)
        m_seen[std::size_t(i)] = false;
    m_seenLines.clear();
}

void Batch::start()
{
    m_running.store(true);
    m_lineIndex = 0;
    forgetVisits();
    // A command still out is completed first; its batchCheckEnd then takes
    // the first line, so two commands are never out at once.
    if (!m_inFlight)
        emit batchExecNext();
}

void Batch::batchStart()
{
    start();
}

void Batch::batchStop()
{
    finish();
}

void Batch::finish()
{
    if (m_running.exchange(false))
        emit batchEnded();
}

void Batch::stopAtError(int index, const QString &why)
{
    qWarning().noquote() << QStringLiteral("Batch stopped at line %1 of %2: %3 (%4)")
                                .arg(m_fileLines.value(index))
                                .arg(m_fileName, why, m_lines.value(index).trimmed());
    emit batchFailed();
    finish();
}

void Batch::batchNext()
{
    // Control lines are handled here in one loop; only a command hands
    // control back to the event loop until batchCheckEnd.
    int lastControl = -1;
    while (m_running.load()) {
        if (m_lineIndex >= m_lines.size()) {
            finish();
            return;
        }
        const int index = m_lineIndex++;
        const BatchCmd line = BatchCmd::parse(m_lines.at(index));
        BatchCmd cmd = line;
        // Each round drops the keyword, so the text shrinks and this ends.
        // The rest is taken as written, so a quoted argument stays whole.
        while ((sameWordNoCase(cmd.keyword, QStringLiteral(":ifok")) && m_lastOk.load())
               || (sameWordNoCase(cmd.keyword, QStringLiteral(":ifng")) && !m_lastOk.load()))
            cmd = BatchCmd::parse(BatchCmd::textAfterKeyword(cmd.lineText));

        if (!isControlWord(cmd.keyword)) {
            qDebug().noquote() << "cmd" << line.lineText;
            noteUnknownWord(cmd, index);
            forgetVisits();
            m_lastOk.store(true);
            m_inFlight = true;
            emit batchExCmd(cmd);
            return;
        }
        // Reached again only through a jump, which closed the loop.
        if (m_seen.at(std::size_t(index))) {
            stopAtError(lastControl >= 0 ? lastControl : index,
                        QStringLiteral("control lines loop without a command"));
            return;
        }
        m_seen[std::size_t(index)] = true;
        m_seenLines.push_back(index);
        lastControl = index;
        qDebug().noquote() << "cmd" << line.lineText;

        if (sameWordNoCase(cmd.keyword, QStringLiteral(":goto"))) {
            const QString label = cmd.args.value(0);
            const int target = findLabel(label);
            if (target < 0) {
                stopAtError(index, QStringLiteral("no line has the label \"%1\"").arg(label));
                return;
            }
            m_lineIndex = target;
        } else if (sameWordNoCase(cmd.keyword, QStringLiteral(":echo"))) {
            qDebug().noquote() << cmd.lineText;
        } else {
            finish();
            return;
        }
    }
}

void Batch::setKnownKeywords(const QStringList &keywords)
{
    m_knownKeywords.clear();
    for (const QString &k : keywords)
        m_knownKeywords.insert(k.toLower());
}

void Batch::noteUnknownWord(const BatchCmd &cmd, int index)
{
    const QString &word = cmd.keyword;
    // A condition not met hands its whole line on: control words are known.
    if (m_knownKeywords.isEmpty() || word.isEmpty() || word.startsWith(QLatin1Char(':'))
        || m_knownKeywords.contains(word.toLower()) || m_gotoTargets.contains(word)
        || m_toldUnknown.contains(word))
        return;
    m_toldUnknown.insert(word);
    qInfo().noquote() << QStringLiteral("Line %1 of %2: \"%3\" is no command and no \":goto\" "
                                        "jumps to it; the line does nothing (a typo?)")
                             .arg(m_fileLines.value(index))
                             .arg(m_fileName, word);
}

void Batch::batchLoad(const QString &fname)
{
    if (!loadFile(fname))
        emit batchFailed();
}

void Batch::batchExec()
{
    if (m_running.load())
        finish();
    else
        start();
}

void Batch::batchCheckEnd()
{
    m_inFlight = false;
    if (m_running.load())
        emit batchExecNext();
}

int Batch::findLabel(const QString &label)
{
    // Looked up in a table rather than by a walk from the top, so a ":goto"
    // cycle over a long file costs no more than one over a short one.
    if (!m_labelsBuilt) {
        for (int i = 0; i < m_lines.size(); ++i) {
            const QString keyword = commandItemAt(m_lines.at(i), 0).item;
            if (!m_labels.contains(keyword))
                m_labels.insert(keyword, i);
        }
        m_labelsBuilt = true;
    }
    return m_labels.value(label, -1);
}
