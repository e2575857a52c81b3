#pragma once

#include <QString>

class QFileDialog;
class QWidget;

// A file dialog for `owner` starting in `dir`, a child of the window that
// holds the owner: it stays in front of that window and opens over it. The
// window deletes it with itself; an owner that goes first deletes it.
QFileDialog *newFileDialog(QWidget *owner, const QString &dir);

// Shows `dialog`, or brings it to the front when it is open already, so
// that a second click never leaves two. An owner that moved into another
// window takes its dialog along.
void showFileDialog(QFileDialog *dialog, QWidget *owner);
