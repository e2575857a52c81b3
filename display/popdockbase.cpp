/*
 * Moves one content widget between the panel's own layout and a separate window. popDock() flips
 * the window's visibility and moves the content to match. Closing the window returns the content
 * to the panel. The moves update the popped flag and emit popped.
 */
#include "display/popdockbase.h"

#include <QGridLayout>

PopDockBase::PopDockBase(QWidget *parent) : QFrame(parent)
{
    setupUi(this);
    // The window needs a layout to receive content; the grid parents itself to popBase.
    new QGridLayout(&popBase);
    popBase.resize(700, 740);
    connect(PopDock, &QPushButton::clicked, this, &PopDockBase::popDock);
    connect(&popBase, &ClosableBase::closed, this, &PopDockBase::moveToDockBase);
}

void PopDockBase::setContent(QWidget *w, QString title)
{
    m_popped = false;
    content = w;
    if (w)
        Layout->addWidget(w);
    popBase.setWindowTitle(title);
}

void PopDockBase::setPopped(bool f)
{
    // Going through popDock keeps the window's visibility and the content's place in step.
    if (f != m_popped)
        popDock();
}

void PopDockBase::popDock()
{
    // The window toggles even when there is no content.
    popBase.setVisible(!popBase.isVisible());
    if (!content)
        return;
    if (popBase.isVisible()) {
        m_popped = true;
        emit popped(true);
        popBase.layout()->addWidget(content);
    } else {
        m_popped = false;
        emit popped(false);
        Layout->addWidget(content);
    }
}

void PopDockBase::moveToDockBase()
{
    if (!content)
        return;
    m_popped = false;
    emit popped(false);
    Layout->addWidget(content);
}

void PopDockBase::moveToPopBase()
{
    if (!content)
        return;
    m_popped = true;
    emit popped(true);
    popBase.layout()->addWidget(content);
}
