#pragma once

#include <QFrame>

// A frame that tells when the user closes it.
class ClosableBase : public QFrame
{
    Q_OBJECT

public:
    explicit ClosableBase(QWidget *parent = nullptr);

signals:
    void closed();

protected:
    void closeEvent(QCloseEvent *event) override;
};
