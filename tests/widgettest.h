#pragma once

#include <QWidget>
#include <QtGlobal>

// The child widget of a form by its designer object name; a missing one ends
// the test at once, since every later step would only crash on it.
template <typename T> T *child(QWidget &w, const char *name)
{
    T *c = w.findChild<T *>(QString::fromLatin1(name));
    if (!c)
        qFatal("no child %s", name);
    return c;
}
