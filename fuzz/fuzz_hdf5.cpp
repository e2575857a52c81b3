// The Data Exchange reader: layout probe, one projection, the averages.
#include "fuzzfile.h"

#include "imagedata/dxchange.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Runs once per process, before any input: messages are silenced and the probe program setting
    // is cleared.
    static const bool quiet = (fuzzQuiet(), setHdf5ProbeProgram(QString()), true);
    Q_UNUSED(quiet);
    const QString path = fuzzInputFile(data, size, ".h5");
    const DataExchangeInfo info = probeDataExchange(path);
    if (info.ok) {
        QByteArray frame;
        readDataExchangeProjection(path, info, 0, frame, nullptr);
        // The first and the last projection exercise both ends of the index range the probe
        // reported.
        readDataExchangeProjection(path, info, info.projections - 1, frame, nullptr);
        std::vector<double> avg;
        readDataExchangeReferenceAverage(path, info, ImageRole::Flat, avg, nullptr);
        readDataExchangeReferenceAverage(path, info, ImageRole::Dark, avg, nullptr);
        dataExchangeListingNotes(info, path);
    }
    // Released on every input, whether or not the probe succeeded, so no file stays open into the
    // next run.
    releaseDataExchangeFile();
    return 0;
}
