#pragma once

#include "automation/batchcmd.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <atomic>
#include <vector>

// Runs a batch file: steps through its lines, handles the control words
// (":ifok", ":ifng", ":goto", ":end", ":stop", ":echo") itself and hands every
// other line to the window's dispatcher through batchExCmd, one at a time: the
// next line is taken only when batchCheckEnd reports the command complete.
// A ":goto" to a label no line has, or control lines that loop without ever
// reaching a command, stop the batch with one warning naming the line.
//
// Created without parent and moved to a thread of its own; the window reaches
// its slots through queued signals only.
class Batch : public QObject
{
    Q_OBJECT

public:
    explicit Batch(QObject *parent = nullptr);

    // Any thread. The dispatcher writes lastOk before it reports completion,
    // the batch thread reads it after batchCheckEnd arrives.
    bool isRunning() const { return m_running.load(); }
    bool lastOk() const { return m_lastOk.load(); }
    void setLastOk(bool ok) { m_lastOk.store(ok); }
    int lineCount() const { return m_lineCount.load(); }

    // Batch thread, or any thread while no request to this object is pending.
    QStringList lines() const { return m_lines; }

    // Batch thread. Replaces the lines and returns true, or writes why the
    // file was refused on the debug output and keeps the lines held so far.
    bool loadFile(const QString &fname);
    // The dispatcher's keywords, before the batch thread starts. A line
    // whose first word is none of them, no control word and no ":goto"
    // target of its file is likely a typo: said once per word at the level
    // "info". Without keywords nothing is said.
    void setKnownKeywords(const QStringList &keywords);

signals:
    void batchExecNext();
    void batchFinishALine();
    void batchExCmd(const BatchCmd &cmd);
    // A batch file was refused, or the batch was stopped at an error (a
    // ":goto" without its label, an endless loop of control lines); the
    // reason is on the debug output.
    void batchFailed();
    // A started batch has stopped running: after its last line, ":end",
    // ":stop", an error, or batchExec / batchStop.
    void batchEnded();

private slots:
    void batchStart();
    void batchStop();
    void batchNext();

public slots:
    void batchLoad(const QString &fname);
    void batchExec();
    void batchCheckEnd();

private:
    void start();
    // Clears running; tells a batch that was running that it has ended.
    void finish();
    // Stops the batch with one warning naming the line (an index of lines).
    void stopAtError(int index, const QString &why);
    int findLabel(const QString &label);
    // Says once when the command's word is neither a keyword nor a label
    // that a ":goto" of the file jumps to.
    void noteUnknownWord(const BatchCmd &cmd, int index);
    void forgetVisits();

    // Batch thread only, but for the atomics.
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_lastOk{true};
    std::atomic<int> m_lineCount{0};
    int m_lineIndex = 0;
    QStringList m_lines;
    // The line of the file each held line was read from, for messages.
    QList<int> m_fileLines;
    QString m_fileName;
    // Control lines taken since the last command was handed out, as flags
    // per line and as a list to clear them by. One taken again is a loop
    // that never reaches a command: nothing between the two visits changed
    // the batch's state, so it would repeat for ever.
    std::vector<bool> m_seen;
    std::vector<int> m_seenLines;
    // A command has been handed out and batchCheckEnd has not come back yet.
    bool m_inFlight = false;
    // First line of each keyword, built at the first ":goto" after a load.
    QHash<QString, int> m_labels;
    bool m_labelsBuilt = false;
    // Lower-case keywords of the dispatcher; the ":goto" targets of the
    // file; the unknown words told since it was loaded.
    QSet<QString> m_knownKeywords;
    QSet<QString> m_gotoTargets;
    QSet<QString> m_toldUnknown;
};
