// The Data Exchange reader: layout probe, one projection, the averages.
#include "fuzzfile.h"

#include "imagedata/dxchange.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool quiet = (fuzzQuiet(), setHdf5ProbeProgram(QString()), true);
    Q_UNUSED(quiet);
    const QString path = fuzzInputFile(data, size, ".h5");
    const DxInfo info = probeDataExchange(path);
    if (info.ok) {
        QByteArray frame;
        readDxProjection(path, info, 0, frame, nullptr);
        readDxProjection(path, info, info.projections - 1, frame, nullptr);
        std::vector<double> avg;
        readDxReferenceAverage(path, info, true, avg, nullptr);
        readDxReferenceAverage(path, info, false, avg, nullptr);
        dxListingNotes(info, path);
    }
    releaseDxFile();
    return 0;
}
