/*
 * Keeps one start folder per dialog kind in QSettings under "folders/<kind>", so the choice lasts
 * across sessions. kindOf names the kind from a widget. startFolder reads the stored folder back
 * if it still exists. remember stores an absolute path. follow wires both steps into a dialog: it
 * sets the start folder now and records the chosen folder on each accept.
 */
#include "dataselect/recentfolders.h"

#include "common/dataroot.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QSettings>

namespace {
QString key(const QString &kind)
{
    // The kind "CTFiles" is stored under "folders/CTFiles".
    return QStringLiteral("folders/") + kind;
}

// Beside the window places in the user's settings.
QString organization()
{
    return QStringLiteral("qoRm2");
}
} // namespace

QString RecentFolders::kindOf(const QWidget *owner)
{
    if (!owner)
        return QString();
    // Unnamed widgets fall back to the class name, so two unnamed widgets of one class share a
    // folder.
    return owner->objectName().isEmpty() ? QString::fromLatin1(owner->metaObject()->className())
                                         : owner->objectName();
}

QString RecentFolders::startFolder(const QString &kind, const QString &fallback)
{
    // The same name serves as organization and application, so every kind shares one settings
    // store.
    const QSettings settings(organization(), organization());
    const QString stored = kind.isEmpty() ? QString() : settings.value(key(kind)).toString();
    // A stored folder that is gone, or is now a file, is passed over but left in the settings.
    if (!stored.isEmpty() && QFileInfo(stored).isDir())
        return stored;
    // dataRoot() is used only when the caller gives no fallback.
    return fallback.isEmpty() ? dataRoot() : fallback;
}

void RecentFolders::remember(const QString &kind, const QString &folder)
{
    // An empty kind or folder, or a folder that does not exist, is not stored.
    if (kind.isEmpty() || folder.isEmpty() || !QFileInfo(folder).isDir())
        return;
    QSettings settings(organization(), organization());
    settings.setValue(key(kind), QDir(folder).absolutePath());
}

void RecentFolders::follow(QFileDialog *dialog, const QString &kind, const QString &fallback)
{
    dialog->setDirectory(startFolder(kind, fallback));
    // A path typed in full leaves the dialog's own folder where it was: the
    // folder of what was chosen (or the folder chosen) counts.
    QObject::connect(dialog, &QFileDialog::accepted, dialog, [dialog, kind] {
        // kind is captured by value, so it outlives the caller; the connection ends when the
        // dialog is deleted.
        const QStringList chosen = dialog->selectedFiles();
        QString folder = dialog->directory().absolutePath();
        if (!chosen.isEmpty()) {
            const QFileInfo first(chosen.first());
            // A chosen directory is remembered as it is, and a chosen file gives its folder:
            // "/d/a/x.img" gives "/d/a".
            folder = first.isDir() ? first.absoluteFilePath() : first.absolutePath();
        }
        remember(kind, folder);
    });
}
