#pragma once

#include "ui_selectdir.h"

#include <QFrame>

#include <memory>

class QFileDialog;

// One directory, chosen with a directory dialog.
class SelectDir : public QFrame, private Ui_SelectDir
{
    Q_OBJECT

public:
    explicit SelectDir(QWidget *parent = nullptr);
    ~SelectDir() override;

    QString dirName() const { return SelectedDir->text(); }
    QFileDialog *dialog() const { return m_dialog.get(); }

signals:
    void aDirSelected(QString dir);

private slots:
    void setDirName(QString dir);

private:
    std::unique_ptr<QFileDialog> m_dialog;
};
