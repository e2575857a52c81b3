/*
 * A function-local static holds the data root, starting from the built-in default.
 */
#include "common/dataroot.h"

static QString &dataRootRef()
{
    static QString root = QString::fromLatin1(kBuiltInDataRoot);
    return root;
}

QString dataRoot()
{
    return dataRootRef();
}

void setDataRoot(const QString &dir)
{
    dataRootRef() = dir;
}
