#pragma once

#include "ui_i0ofimage.h"

#include <QFrame>

// Holds the I0 settings of one kind of image for the CT-XAFS set-up. The
// values are kept for the user and the batch; nothing computes with them yet.
class I0ofImage : public QFrame, public Ui_I0ofImage
{
    Q_OBJECT

public:
    explicit I0ofImage(QWidget *parent = nullptr);

    void setTitle(const QString &title) { Title->setText(title); }
    void setI0Val(double v);
    void setCalcFromXafs(bool f) { CalcFromXAFS->setChecked(f); }
    void setXafsFile(const QString &path) { XafsFile->fileSelected0(path); }
    void clearXafsFile() { XafsFile->clear0(); }
    void setEngPattern(const QString &pattern) { EngPattern->setText(pattern); }
};
