#pragma once

#include "ui_selectdatafiles.h"

#include <QFileInfoList>
#include <QFrame>
#include <QPointer>

class QButtonGroup;
class QFileDialog;

// A list of data files chosen in a multi-selection dialog; the list itself is
// the "Selected" entries, which the owner fills as it loads the files. A
// selection with "New" checked announces new files; the owner empties the
// list (clearList) when they replace the old ones.
// Repeats of one file "Multi." may ask for: as many images as the largest
// series a beamline takes, and far below what the list could hold.
inline constexpr int kMaxMultiTimes = 100000;

class SelectDataFiles : public QFrame, private Ui_SelectDataFiles
{
    Q_OBJECT

public:
    explicit SelectDataFiles(QWidget *parent = nullptr);
    ~SelectDataFiles() override;

    void selectFiles(const QStringList &files);
    void selectFile(const QString &file);
    void selectFileInfos(const QFileInfoList &infos);
    void selectDir(const QString &dir, const QStringList &patterns);
    void selectInDir(const QString &dir, const QStringList &patterns);
    void addFileName(const QString &text);
    void setMultiTimes(bool on, int n);
    int multiTimes() const;
    void setListOnly(bool f);
    bool listOnly() const { return m_listOnly; }

    bool keepConditions() const { return KeepConditions->isChecked(); }
    bool loadNewFiles() const { return LoadNewFiles->isChecked(); }
    int count() const { return Selected->count(); }
    int currentIndex() const { return Selected->currentIndex(); }
    QString fileName(int idx) const { return Selected->itemText(idx); }
    void setSelectButtonText(const QString &text) { Select->setText(text); }
    // Made when first needed: a dialog reads its whole directory, which at
    // a beamline holds thousands of files.
    QFileDialog *dialog();

signals:
    void currentIndexChanged(int idx);
    void filesSelected(QStringList files, bool newFile);
    void filesCleared();

public slots:
    // Empties the list and tells the owner (filesCleared), as "Clear" does.
    void clearFiles();
    // Empties the list only.
    void clearList();
    void prev();
    void next();
    void select(int idx);
    void setExpTime(double time);
    double expTime() const;

private:
    void showCount();

    // A child of the window that holds this widget; deleted by whichever
    // of the two goes first.
    QPointer<QFileDialog> m_dialog;
    QString m_dialogDir; // where the dialog opens once it is made
    QButtonGroup *m_newOrAdd = nullptr;
    bool m_listOnly = false;
};
