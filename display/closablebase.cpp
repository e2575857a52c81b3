/*
 * Emits closed() on every close event, before QFrame handles it.
 */
#include "display/closablebase.h"

#include <QCloseEvent>

ClosableBase::ClosableBase(QWidget *parent) : QFrame(parent) {}

void ClosableBase::closeEvent(QCloseEvent *event)
{
    emit closed();
    QFrame::closeEvent(event);
}
