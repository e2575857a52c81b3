// The 3D view's slice files: CT data files, matrices, pictures, float TIFF.
#include "fuzzfile.h"

#include "view3d/slicedata.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool quiet = (fuzzQuiet(), true);
    Q_UNUSED(quiet);
    const QString path = fuzzInputFile(data, size, ".dat");
    SliceData slice;
    slice.load(path, qint64(256) << 20);
    return 0;
}
