#pragma once

#include <QString>

class QFileDialog;
class QWidget;

// Where the file dialogs of one kind of file (data, I0, BG, a save folder,
// setup files...) start: the folder last used for that kind, kept across
// sessions in the user's settings. A folder gone since gives the fallback,
// the data root unless told otherwise. GUI thread only.
class RecentFolders
{
public:
    // The kind of the dialogs of `owner`: its object name, which the forms
    // give every selector ("CTFiles", "I0ImgSel"), else its class name.
    static QString kindOf(const QWidget *owner);

    static QString startFolder(const QString &kind, const QString &fallback = QString());
    static void remember(const QString &kind, const QString &folder);

    // Opens `dialog` in the folder of `kind` and remembers the folder it is
    // in whenever it is accepted.
    static void follow(QFileDialog *dialog, const QString &kind,
                       const QString &fallback = QString());
};
