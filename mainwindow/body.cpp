#include "mainwindow/body.h"

#include <QCloseEvent>

Body::Body(QWidget *parent) : QFrame(parent)
{
    // 3. The widget tree.
    setupUi(this);
}

Body::~Body() = default;

void Body::batchLoad(QString fname)
{
    emit callBatchLoad(fname);
}

void Body::batchExec()
{
    emit callBatchExec();
}

void Body::closeEvent(QCloseEvent *event)
{
    emit finishing();
    event->accept();
}
