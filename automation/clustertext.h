#pragma once

// Texts the cluster run's setup reader and planner share.

#include <QDir>
#include <QString>

// A text from a file name in a comment line: a line break would start a
// command of its own.
inline QString oneLine(QString text)
{
    for (QChar &c : text) {
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator
            || c == QChar::ParagraphSeparator)
            c = QLatin1Char('?');
    }
    return text;
}

inline QString absolutePath(const QString &workDir, const QString &path)
{
    return QDir::cleanPath(QDir(workDir).absoluteFilePath(path));
}
