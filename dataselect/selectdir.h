#pragma once

#include "ui_selectdir.h"

#include <QFrame>
#include <QPointer>

class QFileDialog;

// One directory, chosen with a directory dialog.
class SelectDir : public QFrame, private Ui_SelectDir
{
    Q_OBJECT

public:
    explicit SelectDir(QWidget *parent = nullptr);
    ~SelectDir() override;

    QString dirName() const { return SelectedDir->text(); }
    void setSelectButtonText(const QString &text) { Select->setText(text); }
    // Shows `dir` as chosen, and opens the dialog there next time; nobody
    // is told.
    void showDir(const QString &dir);
    // Made when first needed: a dialog reads its whole directory, which at
    // a beamline holds thousands of files.
    QFileDialog *dialog();

signals:
    void aDirSelected(QString dir);

private slots:
    void setDirName(QString dir);

private:
    // A child of the window that holds this widget; deleted by whichever
    // of the two goes first.
    QPointer<QFileDialog> m_dialog;
};
