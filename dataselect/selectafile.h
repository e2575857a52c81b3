#pragma once

#include "ui_selectafile.h"

#include <QFrame>
#include <QPointer>

class QFileDialog;

// One file, or one save location (mode 1), chosen with a file dialog.
class SelectAFile : public QFrame, protected Ui_SelectAFile
{
    Q_OBJECT

public:
    explicit SelectAFile(QWidget *parent = nullptr);
    ~SelectAFile() override;

    int mode() const { return m_mode; }
    void setMode(int mode);
    void setPath(const QString &text);
    QString path() const { return FilePath->text(); }
    QString name() const { return Name->text(); }
    QString tag() const { return AddTag->text(); }
    void setTag(const QString &tag) { AddTag->setText(tag); }
    void setNameAndTagVisible(bool visible);
    // Mode 0 only: the dialog lets several files be chosen at once, which
    // arrive at filesSelected0.
    void setMultipleFiles(bool on);
    // Made when first needed: a dialog reads its whole directory, which at
    // a beamline holds thousands of files.
    QFileDialog *dialog();

signals:
    void fileSelected(QString fname);
    // Two files or more; one file arrives as fileSelected.
    void filesSelected(QStringList files);
    void clear();

public slots:
    void setStat(bool f);
    void fileSelected0(QString fname);
    // "FilePath" shows the first file and the count.
    void filesSelected0(QStringList files);
    void clear0();

private:
    void applyMode();

    // A child of the window that holds this widget; deleted by whichever
    // of the two goes first.
    QPointer<QFileDialog> m_dialog;
    int m_mode = 0;
    bool m_multiple = false;
};
