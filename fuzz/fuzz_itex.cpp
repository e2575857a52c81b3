// The ITEX reader: header, frame count, first and second frame.
#include "fuzzfile.h"

#include "imagedata/imgdata.h"

#include <QFileInfo>

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool quiet = (fuzzQuiet(), true);
    Q_UNUSED(quiet);
    const QString path = fuzzInputFile(data, size, ".his");
    // Frames 0 and 1 are each opened in a fresh reader, and a frame that fails to open is skipped.
    for (int frame : {0, 1}) {
        ImgDataITEX img;
        img.filePath = path;
        if (!img.open(frame))
            continue;
        img.framesToOpen(QFileInfo(path).size());
        // One longer than the larger dimension, the buffer holds either a row or a column; the
        // last row and the last column are read.
        std::vector<double> buf(size_t(std::max(img.width, img.height)) + 1);
        img.readRow(img.height - 1, buf.data());
        img.readColumn(img.width - 1, buf.data());
        img.updateMinMax();
    }
    return 0;
}
