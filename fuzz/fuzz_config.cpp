// The configuration file and batch files (setup files are batch files).
#include "fuzzfile.h"

#include "automation/batch.h"
#include "common/configstore.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool quiet = (fuzzQuiet(), true);
    Q_UNUSED(quiet);
    const QString path = fuzzInputFile(data, size, ".cfg");
    ConfigStore store;
    store.readConfigFile(path);
    Batch batch;
    batch.loadFile(path);
    return 0;
}
