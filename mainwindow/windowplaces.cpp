/*
 * Places the program's top-level windows by their frame rectangles. placeBeside, keepInside and
 * isOnScreens only compute with rectangles. keepWindowOnScreen and placeOver add frameMargins to a
 * widget's geometry, fit that frame into its screen's available area, then take the margins off
 * again before setGeometry, so the title bar and borders stay on screen too. openPlaces opens the
 * QSettings where window places are stored.
 */
#include "mainwindow/windowplaces.h"

#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QWidget>

#include <algorithm>

QRect placeBeside(const QRect &mainFrame, const QSize &size, const QRect &avail, int minWidth)
{
    // The top is clamped into the available area and the height is cut to what is left below it:
    // with avail rows 0..1079, a top at 1000 and a height of 400 give a height of 80.
    const int top = std::clamp(mainFrame.top(), avail.top(), avail.bottom());
    const int height = std::min(size.height(), avail.bottom() - top + 1);
    const int right = avail.right() - mainFrame.right();
    const int left = mainFrame.left() - avail.left();
    // The right side is tried first. With the main frame's right edge at 1500, avail right at
    // 1919, width 600 and minWidth 400, the room is 419 ≥ 400, so the window starts at x 1501 and
    // is 419 wide.
    if (right >= std::min(size.width(), minWidth))
        return QRect(mainFrame.right() + 1, top, std::min(size.width(), right), height);
    if (left >= std::min(size.width(), minWidth)) {
        const int w = std::min(size.width(), left);
        return QRect(mainFrame.left() - w, top, w, height);
    }
    return QRect();
}

QRect keepInside(const QRect &r, const QRect &avail)
{
    const int w = std::min(r.width(), avail.width());
    const int h = std::min(r.height(), avail.height());
    // Because w is never above avail.width(), the upper clamp bound never falls below
    // avail.left().
    const int x = std::clamp(r.left(), avail.left(), avail.right() - w + 1);
    const int y = std::clamp(r.top(), avail.top(), avail.bottom() - h + 1);
    return QRect(x, y, w, h);
}

bool isOnScreens(const QRect &r, const QList<QRect> &screens)
{
    if (r.width() <= 0 || r.height() <= 0)
        return false;
    // Only the top band of at most 30 rows is tested; a screen must overlap it by 100×10 pixels,
    // or by the whole band when the band is smaller.
    const QRect band(r.left(), r.top(), r.width(), std::min(r.height(), 30));
    return std::any_of(screens.cbegin(), screens.cend(), [&](const QRect &s) {
        const QRect on = s.intersected(band);
        return on.width() >= std::min(100, band.width())
               && on.height() >= std::min(10, band.height());
    });
}

QList<QRect> availableScreens()
{
    QList<QRect> areas;
    for (const QScreen *s : QGuiApplication::screens())
        areas << s->availableGeometry();
    return areas;
}

QMargins frameMargins(const QWidget *w)
{
    const QRect frame = w->frameGeometry(), inner = w->geometry();
    // A frame that still equals the client geometry is treated as not yet framed, and the fallback
    // margins are used.
    if (frame != inner)
        return QMargins(inner.left() - frame.left(), inner.top() - frame.top(),
                        frame.right() - inner.right(), frame.bottom() - inner.bottom());
    return QMargins(4, 28, 4, 4);
}

void keepWindowOnScreen(QWidget *w)
{
    const QScreen *screen = w->screen() ? w->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QMargins m = frameMargins(w);
    const QRect frame = w->geometry().marginsAdded(m);
    const QRect inside = keepInside(frame, screen->availableGeometry());
    if (inside != frame)
        w->setGeometry(inside.marginsRemoved(m));
}

void placeOver(QWidget *w, const QWidget *over)
{
    const QWidget *top = over->window();
    const QScreen *screen = top->screen() ? top->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QMargins m = frameMargins(w);
    QRect frame(QPoint(0, 0), w->size().grownBy(m));
    frame.moveCenter(top->frameGeometry().center());
    w->setGeometry(keepInside(frame, screen->availableGeometry()).marginsRemoved(m));
}

QSettings *openPlaces(const QString &file, QObject *parent)
{
    if (file.isEmpty())
        return new QSettings(QStringLiteral("qoRm2"), QStringLiteral("qoRm2"), parent);
    return new QSettings(file, QSettings::IniFormat, parent);
}
