#pragma once

#include "display/closablebase.h"
#include "ui_popdockbase.h"

#include <QFrame>

// A panel whose content moves between its dock place ("Layout") and a
// separate top-level window (`popBase`).
class PopDockBase : public QFrame, public Ui_PopDockBase
{
    Q_OBJECT

public:
    explicit PopDockBase(QWidget *parent = nullptr);

    void setContent(QWidget *w, QString title);
    void setPopped(bool f);
    // The state flag; named apart from the signal `popped`.
    bool isPopped() const { return m_popped; }

    ClosableBase popBase; // top-level, no parent
    QWidget *content = nullptr;

signals:
    void closed();
    void popped(bool f);

private slots:
    void popDock();
    void moveToDockBase();
    void moveToPopBase();

private:
    bool m_popped = false;
};
