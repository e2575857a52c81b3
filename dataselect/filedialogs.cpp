#include "dataselect/filedialogs.h"

#include <QFileDialog>

QFileDialog *newFileDialog(QWidget *owner, const QString &dir)
{
    return new QFileDialog(owner->window(), QString(), dir);
}

void showFileDialog(QFileDialog *dialog, QWidget *owner)
{
    QWidget *window = owner->window();
    // setParent clears the window flags; passing them keeps it a dialog.
    if (dialog->parentWidget() != window)
        dialog->setParent(window, dialog->windowFlags());
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
}
