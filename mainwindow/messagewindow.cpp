/*
 * Lists the messages a MessageLog keeps in a read-only, unwrapped, fixed-width text pane, with a
 * label that counts the session's messages below it. catchUp asks the log for the entries after
 * the last serial it listed (m_seen). It writes a line for any gap left by messages the log no
 * longer keeps, keeps the entries at or above the chosen level, and appends them in one call. It
 * runs when the window is shown and, while the window is visible, on each messagesAdded. A change
 * of level clears the pane and resets m_seen, so the next catchUp lists everything the log still
 * holds.
 */
#include "mainwindow/messagewindow.h"

#include <QComboBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>

namespace {
// For the plural forms, which count in int.
int countOf(qint64 n)
{
    // A count above INT_MAX shows as INT_MAX instead of wrapping to a negative number.
    return int(std::min<qint64>(n, INT_MAX));
}
} // namespace

MessageWindow::MessageWindow(MessageLog *log, QWidget *parent) : QWidget(parent), m_log(log)
{
    // Qt::Window keeps it a top-level window of its own even when it is given a parent.
    setWindowFlag(Qt::Window);
    setWindowTitle(tr("qoRm2 Messages"));
    setObjectName(QStringLiteral("MessageWindow"));
    m_text = new QPlainTextEdit;
    m_text->setObjectName(QStringLiteral("MessageText"));
    m_text->setReadOnly(true);
    m_text->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_text->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // Room for the time and for the longest level name between the stops.
    m_text->setTabStopDistance(m_text->fontMetrics().horizontalAdvance(QStringLiteral("0")) * 10);
    // One block more than the log keeps, for the line on dropped messages.
    m_text->setMaximumBlockCount(m_log->capacity() + 1);
    m_count = new QLabel;
    m_count->setObjectName(QStringLiteral("MessageCount"));
    // The least severe level listed; debug lines would bury the warnings.
    m_level = new QComboBox;
    m_level->setObjectName(QStringLiteral("Level"));
    m_level->addItem(tr("Warnings and errors"), int(QtWarningMsg));
    m_level->addItem(tr("All messages"), int(QtDebugMsg));
    m_level->setToolTip(tr("The least severe messages listed"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_text);
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(m_count, 1);
    bottom->addWidget(m_level);
    layout->addLayout(bottom);
    resize(820, 420);
    // While the window is hidden, new messages only wait in the log; showEvent lists them all in
    // one catchUp.
    connect(m_log, &MessageLog::messagesAdded, this, [this] {
        if (isVisible())
            catchUp();
    });
    connect(m_level, &QComboBox::currentIndexChanged, this, &MessageWindow::relist);
}

// Critical and fatal messages share one label; a value outside the enum gives an empty string.
QString MessageWindow::levelLabel(QtMsgType level)
{
    switch (level) {
    case QtDebugMsg:
        return tr("Debug");
    case QtInfoMsg:
        return tr("Info");
    case QtWarningMsg:
        return tr("Warning");
    case QtCriticalMsg:
    case QtFatalMsg:
        return tr("Error");
    }
    return QString();
}

// For example, category "io", text "x" and a warning at local 12:03:04.005 give
// "12:03:04.005\tWarning\tio: x"; an empty category leaves only the text.
QString MessageWindow::line(const LogEntry &entry)
{
    QString text = entry.text;
    if (!entry.category.isEmpty())
        text = entry.category + QLatin1String(": ") + text;
    // Tabs, not padding: the level's width differs by language.
    return entry.time.toLocalTime().toString(QStringLiteral("hh:mm:ss.zzz")) + QLatin1Char('\t')
           + levelLabel(entry.level) + QLatin1Char('\t') + text;
}

void MessageWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    catchUp();
}

void MessageWindow::relist()
{
    m_text->clear();
    // With m_seen at 0, the next catchUp fetches every kept entry, and a log that has dropped its
    // first messages shows the dropped-messages line again.
    m_seen = 0;
    if (isVisible())
        catchUp();
}

void MessageWindow::catchUp()
{
    const QList<LogEntry> fresh = m_log->entriesAfter(m_seen);
    if (!fresh.isEmpty()) {
        const int least = severity(QtMsgType(m_level->currentData().toInt()));
        QStringList lines;
        // The gap between the last serial listed and the first one fetched: for m_seen 120 and a
        // first fresh serial 131, missed is 10.
        const qint64 missed = fresh.first().serial - m_seen - 1;
        if (missed > 0)
            lines << tr("... %n earlier message(s) dropped", nullptr, countOf(missed));
        for (const LogEntry &e : fresh)
            if (severity(e.level) >= least)
                lines << line(e);
        if (!lines.isEmpty()) {
            QScrollBar *bar = m_text->verticalScrollBar();
            // This is tested before the append so that the view follows new lines only when the
            // user was already at the bottom.
            const bool atEnd = bar->value() == bar->maximum();
            // One append for the lot: a block per call would make 10 000
            // lines slow.
            m_text->appendPlainText(lines.join(QLatin1Char('\n')));
            if (atEnd)
                bar->setValue(bar->maximum());
        }
        // m_seen moves past entries the level filtered out too, so they are not fetched again;
        // only relist brings them back.
        m_seen = fresh.last().serial;
    }
    // The label is refreshed on every call, even when no new entry came.
    const qint64 dropped = m_log->dropped();
    QString count = tr("%n message(s) in this session", nullptr, countOf(m_log->total()));
    if (dropped > 0)
        count += tr("; the oldest %n are no longer kept", nullptr, countOf(dropped));
    m_count->setText(count);
}
