// The TIFF reader with stacks: page count, first and last page, their pixels.
#include "fuzzfile.h"

#include "imagedata/imgdata.h"

#include <memory>
#include <vector>

namespace {
// Reads one page's last row and last column into a buffer sized for either, then its minimum and
// maximum; a page that does not open is left alone.
void readPage(const QString &path, int page)
{
    ImgDataTiff img;
    img.filePath = path;
    if (!img.open(page))
        return;
    std::vector<double> buf(size_t(std::max(img.width, img.height)) + 1);
    img.readRow(img.height - 1, buf.data());
    img.readColumn(img.width - 1, buf.data());
    img.updateMinMax();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool quiet = (fuzzQuiet(), true);
    Q_UNUSED(quiet);
    const QString path = fuzzInputFile(data, size, ".tif");
    // Inputs not recognised as TIFF stop here.
    if (!isTiffFile(path))
        return 0;
    const int pages = ImgDataTiff::pageCount(path);
    int w = 0, h = 0;
    // The size query runs on every TIFF input, and its outputs w and h are not used.
    ImgDataTiff::firstPageHeapBytes(path, w, h);
    readPage(path, 0);
    // The last page is read only when there is more than one, so a single page is not read twice.
    if (pages > 1)
        readPage(path, pages - 1);
    return 0;
}
