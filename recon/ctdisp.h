#pragma once

#include "ui_ctdisp.h"

#include <QFrame>
#include <QImage>
#include <QList>

// The pictures of the slices of a run, sorted by slice number and paged
// with the seek control. GUI thread only.
class CtDisp : public QFrame, public Ui_CtDisp
{
    Q_OBJECT

public:
    explicit CtDisp(QWidget *parent = nullptr);

    int count() const { return int(m_entries.size()); }
    int noAt(int i) const { return m_entries.at(i).no; }

public slots:
    void clear();
    void addImg(int no, const QImage &img);
    void showImg(int idx);
    QList<QImage> getQImages() const;

private:
    struct Entry
    {
        int no;
        QImage image;
    };
    QList<Entry> m_entries;
};
