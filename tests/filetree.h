#pragma once

// The files a run left under a folder, for comparing two runs' results.
#include <QDir>
#include <QDirIterator>
#include <QString>
#include <QStringList>

// Every file under `dir`, by relative path, sorted.
inline QStringList filesUnder(const QString &dir)
{
    QStringList files;
    QDirIterator it(dir, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(dir).relativeFilePath(it.next());
    files.sort();
    return files;
}
