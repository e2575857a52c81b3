#pragma once

#include <QString>
#include <QtGlobal>

#include <functional>

// Writes `pages` pages of width x height unsigned 16-bit grey samples as one
// TIFF (BigTIFF when the pixels pass 2 GiB), striped, uncompressed, page by
// page: row(page, y, out) fills one row. Written beside the final name and
// renamed over it when complete.
bool writeTiffStackU16(const QString &path, int width, int height, int pages,
                       const std::function<void(int page, int y, quint16 *out)> &row,
                       QString *error);
