#pragma once

#include "recon/corpreview.h"
#include "recon/ctcalc2.h"
#include "recon/reconmethod.h"

#include <QImage>
#include <QWidget>

#include <vector>

class QComboBox;
class QLabel;

// The slices of a CoR preview side by side, the CoR and the variation under
// each, the best framed and the one clicked last framed in another colour.
// Left click on a slice: its CoR is chosen; drag:
// pans; wheel: zooms around the pointer; right click: fits the strip to
// the window again.
class CorStrip : public QWidget
{
    Q_OBJECT

public:
    explicit CorStrip(QWidget *parent = nullptr);

    void setPreview(const CorPreview *preview);
    // Pictures of the slices (null where none yet), all on one grey scale.
    void setPictures(std::vector<QImage> pictures);
    // The slice under a point of the widget, -1 for none.
    int sliceAt(const QPoint &p) const;
    int tileSize() const { return m_tile; }
    double offset() const { return m_offset; }
    // Where slice i is drawn, in widget pixels.
    QRect tileRect(int i) const;
    // The slice clicked last in this strip, -1 before any.
    int chosenIndex() const { return m_chosen; }
    void fit();

signals:
    void sliceClicked(int index);

protected:
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void wheelEvent(QWheelEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;

private:
    int pitch() const { return m_tile + kGap; }

    static constexpr int kGap = 8;
    static constexpr int kLabelHeight = 52;
    const CorPreview *m_preview = nullptr;
    std::vector<QImage> m_pictures;
    int m_tile = 160;
    double m_offset = 0; // strip pixels scrolled off the left
    int m_chosen = -1;
    bool m_fitted = true;
    bool m_pressed = false;
    bool m_dragged = false;
    QPoint m_pressPos, m_lastPos;
};

class CorPreviewWindow : public QWidget
{
    Q_OBJECT

public:
    explicit CorPreviewWindow(QWidget *parent = nullptr);

    // A new strip around `cor` on a detector line of `lineLength` pixels.
    void start(double cor, int k, double step, int lineLength);
    const CorPreview &preview() const { return m_preview; }
    CorStrip *strip() const { return m_strip; }
    // The method of the trial slices, for the next preview.
    ReconAlgorithm algorithm() const;
    void setAlgorithm(ReconAlgorithm a);

signals:
    void corChosen(double cor);
    void algorithmChosen(ReconAlgorithm a);

public slots:
    void addSlice(double cor, CtResult result, int size);
    // The run ended, finished or stopped.
    void runEnded();

private:
    void renderPictures();
    void showStatus();

    CorPreview m_preview;
    CorStrip *m_strip = nullptr;
    QLabel *m_status = nullptr;
    QComboBox *m_algorithm = nullptr;
    bool m_running = false;
};
