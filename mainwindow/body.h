#pragma once

#include "ui_body.h"

#include <QFrame>

// The main window: owns every panel, engine and worker thread.
class Body : public QFrame, private Ui_Body
{
    Q_OBJECT

public:
    explicit Body(QWidget *parent = nullptr);
    ~Body() override;

signals:
    void finishing();
    void callBatchLoad(QString fname);
    void callBatchExec();

public slots:
    void batchLoad(QString fname);
    void batchExec();

protected:
    void closeEvent(QCloseEvent *event) override;
};
