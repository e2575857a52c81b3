// The facility meta file.
#include "fuzzfile.h"

#include "dataselect/rx4metafile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool quiet = (fuzzQuiet(), true);
    Q_UNUSED(quiet);
    const QString path = fuzzInputFile(data, size, ".txt");
    Rx4MetaFile meta;
    QString error;
    // The second path points nowhere, so only the input file is read; names are requested only
    // after a successful read.
    if (meta.read(path, QStringLiteral("/nonexistent"), &error))
        for (int i = 0; i < meta.count(); ++i)
            meta.hisName(i);
    return 0;
}
