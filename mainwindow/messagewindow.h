#pragma once

#include "common/messagelog.h"

#include <QWidget>

class QComboBox;
class QLabel;
class QPlainTextEdit;

// The messages of the session, one line each with its time and level, in a
// window of its own. Lists warnings and errors, or every message when the
// user asks ("Level"). Follows the log while shown and catches up when shown
// again; never holds more lines than the log keeps.
class MessageWindow : public QWidget
{
    Q_OBJECT

public:
    explicit MessageWindow(MessageLog *log, QWidget *parent = nullptr);

    // The level as the window and the status line name it.
    static QString levelLabel(QtMsgType level);
    static QString line(const LogEntry &entry);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void catchUp();
    // Lists the kept messages afresh, for the level chosen now.
    void relist();

    MessageLog *m_log = nullptr;
    QPlainTextEdit *m_text = nullptr;
    QLabel *m_count = nullptr;
    QComboBox *m_level = nullptr;
    qint64 m_seen = 0;
};
