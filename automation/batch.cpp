#include "automation/batch.h"

#include "common/texthelpers.h"

#include <QByteArray>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

namespace {

// A batch file is a few hundred short lines; the bounds keep a wrong file
// (a disk image, a log, binary data) from filling the memory or the time.
constexpr qint64 maxFileBytes = 64 * 1024 * 1024;
constexpr qsizetype maxLines = 1000000;
// Every executed line is parsed item by item and written to the debug
// output; a path of PATH_MAX still fits.
constexpr qsizetype maxLineChars = 4096;
// Control lines run without handing control back; a cycle made only of them
// would never end.
constexpr int maxControlLines = 100000;

} // namespace

Batch::Batch(QObject *parent) : QObject(parent)
{
    qRegisterMetaType<BatchCmd>();
    connect(this, &Batch::batchExecNext, this, &Batch::batchNext);
    connect(this, &Batch::batchFinishALine, this, &Batch::batchCheckEnd);
}

bool Batch::loadFile(const QString &fname)
{
    // Checked before opening: opening a FIFO would wait for a writer.
    const QFileInfo info(fname);
    if (fname.isEmpty() || !info.isFile()) {
        qWarning().noquote() << QLatin1String("Can't open batch file ") + fname;
        return false;
    }
    if (info.size() > maxFileBytes) {
        qWarning().noquote() << QLatin1String("Batch file too large ") + fname;
        return false;
    }
    QFile f(fname);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) {
        qWarning().noquote() << QLatin1String("Can't open batch file ") + fname;
        return false;
    }
    // The file may have grown since it was measured.
    const QByteArray data = f.read(maxFileBytes + 1);
    if (data.size() > maxFileBytes) {
        qWarning().noquote() << QLatin1String("Batch file too large ") + fname;
        return false;
    }

    QStringList kept;
    QTextStream in(data);
    for (int lineNo = 1; !in.atEnd(); ++lineNo) {
        QString line = cutComment(in.readLine()).text;
        if (line.size() > maxLineChars) {
            qWarning().noquote()
                << QStringLiteral("Batch file line %1 too long %2").arg(lineNo).arg(fname);
            return false;
        }
        if (endsWithBackslash(line) || line.isEmpty()) continue;
        if (kept.size() == maxLines) {
            qWarning().noquote() << QLatin1String("Batch file too large ") + fname;
            return false;
        }
        kept << line;
    }

    m_lines = std::move(kept);
    m_lineCount.store(int(m_lines.size()));
    m_labels.clear();
    m_labelsBuilt = false;
    return true;
}

void Batch::start()
{
    m_running.store(true);
    m_lineIndex = 0;
    // A command still out is completed first; its batchCheckEnd then takes
    // the first line, so two commands are never out at once.
    if (!m_inFlight) emit batchExecNext();
}

void Batch::batchStart()
{
    start();
}

void Batch::batchStop()
{
    m_running.store(false);
}

void Batch::batchNext()
{
    // Control lines are handled here in one loop; only a command hands
    // control back to the event loop until batchCheckEnd.
    int controlLines = 0;
    while (m_running.load()) {
        if (m_lineIndex >= m_lines.size()) {
            m_running.store(false);
            return;
        }
        const int lineNo = m_lineIndex + 1;
        BatchCmd cmd = BatchCmd::parse(m_lines.at(m_lineIndex++));
        qDebug().noquote() << "cmd" << cmd.lineText;

        // Each round drops the keyword, so the text shrinks and this ends.
        while ((sameWordNoCase(cmd.keyword, QStringLiteral(":ifok")) && m_lastOk.load()) ||
               (sameWordNoCase(cmd.keyword, QStringLiteral(":ifng")) && !m_lastOk.load()))
            cmd = BatchCmd::parse(cmd.args.join(QLatin1Char(' ')));

        if (sameWordNoCase(cmd.keyword, QStringLiteral(":goto"))) {
            const int target = findLabel(cmd.args.value(0));
            if (target >= 0) m_lineIndex = target;
        } else if (sameWordNoCase(cmd.keyword, QStringLiteral(":end")) ||
                   sameWordNoCase(cmd.keyword, QStringLiteral(":stop"))) {
            m_running.store(false);
            return;
        } else if (sameWordNoCase(cmd.keyword, QStringLiteral(":echo"))) {
            qDebug().noquote() << cmd.lineText;
        } else {
            m_lastOk.store(true);
            m_inFlight = true;
            emit batchExCmd(cmd);
            return;
        }

        if (++controlLines >= maxControlLines) {
            qWarning().noquote()
                << QStringLiteral(
                       "Batch stopped: too many control lines without a command at line %1")
                       .arg(lineNo);
            m_running.store(false);
            return;
        }
    }
}

void Batch::batchLoad(const QString &fname)
{
    loadFile(fname);
}

void Batch::batchExec()
{
    if (m_running.load())
        m_running.store(false);
    else
        start();
}

void Batch::batchCheckEnd()
{
    m_inFlight = false;
    if (m_running.load()) emit batchExecNext();
}

int Batch::findLabel(const QString &label)
{
    // Looked up in a table rather than by a walk from the top, so a ":goto"
    // cycle over a long file costs no more than one over a short one.
    if (!m_labelsBuilt) {
        for (int i = 0; i < m_lines.size(); ++i) {
            const QString keyword = splitFirstItem(m_lines.at(i)).item;
            if (!m_labels.contains(keyword)) m_labels.insert(keyword, i);
        }
        m_labelsBuilt = true;
    }
    return m_labels.value(label, -1);
}
