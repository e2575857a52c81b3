#pragma once

#include <QList>
#include <QMargins>
#include <QRect>
#include <QString>

class QObject;
class QSettings;
class QWidget;

// Where the program's windows go on the desktop. Rectangles are frame
// rectangles (title bar and borders included) in desktop pixels.

// A window of `size` beside `mainFrame` within `avail`: to its right when
// there is room, else to its left; narrowed to the room there is when that
// still leaves `minWidth`. Null when neither side has that much room.
QRect placeBeside(const QRect &mainFrame, const QSize &size, const QRect &avail,
                  int minWidth = 400);

// `r` moved, and shrunk where it is larger, so that it lies inside `avail`.
QRect keepInside(const QRect &r, const QRect &avail);

// A stored place is usable when its top band (where the title bar is) lies
// on one of the screens far enough to be grabbed.
bool isOnScreens(const QRect &r, const QList<QRect> &screens);

// The available areas of every screen.
QList<QRect> availableScreens();

// The frame margins of a top-level window; before the window manager has
// framed it, a usual title bar and border are assumed.
QMargins frameMargins(const QWidget *w);

// Moves and shrinks a top-level window into the available area of its
// screen, frame included.
void keepWindowOnScreen(QWidget *w);

// Puts a top-level window that is about to be shown over the middle of
// `over`'s window, inside the available area of its screen.
void placeOver(QWidget *w, const QWidget *over);

// The windows' places: in `file`, or in the user's own settings when empty.
QSettings *openPlaces(const QString &file, QObject *parent);
