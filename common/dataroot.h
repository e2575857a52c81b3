#pragma once

#include <QString>

// The directory every file and directory dialog starts in. Settled by the
// start-up routine before the main window exists; read-only afterwards.
QString dataRoot();
void setDataRoot(const QString &dir);

inline constexpr const char *kBuiltInDataRoot = "/home/oskel/Data";
