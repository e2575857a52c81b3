/*
 * Writes a synthetic CT data set to disk. It checks the options, then builds a phantom, smooth
 * beam and dark images, and per-column detector gains. It writes the BG image and one I0 image per
 * energy, plus an optional meta file listing the energies. For each energy it then writes truth
 * slices and projects the phantom at every angle, applying beam drift, gains, optional counting
 * noise and the dark level. Projections go either to separate ITEX images or to frames of one
 * multi-frame file, which is sized and headed before worker threads seek into it. A TIFF stack and
 * an HDF5 file, when asked for, are read back from those projections only after every worker has
 * joined.
 */
#include "tools/ctdatagen.h"

#include "dataselect/rx4metafile.h"
#include "imagedata/dxchange.h"
#include "imagedata/imgdata.h"
#include "imagedata/itexwriter.h"
#include "imagedata/tiffwriter.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QTextStream>
#include <QThread>
#include <QtEndian>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

namespace {

constexpr double kPi = 3.141592653589793;

// Returns a photon count with the given mean. A mean of zero or less gives 0. Above 50 it uses a
// rounded normal draw clamped at zero, and otherwise an exact Poisson draw.
double noisy(double mean, std::mt19937_64 &rng)
{
    if (mean <= 0)
        return 0;
    // Above a mean of 50 the normal approximation of Poisson counts is
    // indistinguishable here and much faster.
    if (mean > 50) {
        std::normal_distribution<double> n(mean, std::sqrt(mean));
        return std::max(0.0, std::round(n(rng)));
    }
    std::poisson_distribution<long long> p(mean);
    return double(p(rng));
}

// Flat-field (i0) and dark (bg) levels for each detector pixel, filled by makeBeam and read by
// both the reference images and every projection.
struct Beam
{
    std::vector<double> i0, bg; // detector coordinates, [v * nu + u]
};

// Smooth, slightly uneven beam and dark images, so that normalisation matters.
Beam makeBeam(const CtGenOptions &o, int nu, int nv)
{
    // i0 is o.i0 times 0.9 plus a Gaussian bump of 0.1 over the normalised offset from the centre,
    // so the centre pixel gets 1.0 × o.i0 and the corners fall towards 0.9 × o.i0. bg rises
    // linearly across u from about 0.95 to 1.05 × o.bg.
    Beam b;
    b.i0.resize(size_t(nu) * nv);
    b.bg.resize(size_t(nu) * nv);
    for (int v = 0; v < nv; ++v) {
        const double dv = (v - (nv - 1) / 2.0) / std::max(1, nv);
        for (int u = 0; u < nu; ++u) {
            const double du = (u - (nu - 1) / 2.0) / std::max(1, nu);
            b.i0[size_t(v) * nu + u] = o.i0 * (0.9 + 0.1 * std::exp(-4 * (du * du + dv * dv)));
            b.bg[size_t(v) * nu + u] = o.bg * (0.95 + 0.1 * (u + 0.5) / nu);
        }
    }
    return b;
}

// Detector coordinates to image layout.
void toImage(const CtGenOptions &o, int nu, int nv, const double *det, double *img)
{
    // With a vertical axis the detector and image layouts match, so the data is copied as it is.
    // Otherwise it is transposed: with nu = 3 and nv = 2, det index 1*3+2 = 5 (v 1, u 2) lands at
    // img index 2*2+1 = 5, column 1 of row 2.
    if (o.axisVertical) {
        std::copy(det, det + qint64(nu) * nv, img);
        return;
    }
    // Horizontal axis: image column = v, image row = u; width = nv.
    for (int v = 0; v < nv; ++v)
        for (int u = 0; u < nu; ++u)
            img[qint64(u) * nv + v] = det[qint64(v) * nu + u];
}

// For each requested slice along the axis, it asks the phantom for an n × n true attenuation map
// at this energy and writes it as raw doubles or as text. An out-of-range slice stops the loop
// with an error, and slices written before it remain on disk. QSaveFile only replaces the target
// file when commit succeeds.
bool writeTruth(const CtGenOptions &o, const CtPhantom &ph, double keV, const QString &dir,
                QString *error)
{
    const int nu = acrossPixels(o), nv = alongPixels(o);
    const double c = axisPosition(o);
    for (int slice : o.truthSlices) {
        if (slice < 0 || slice >= nv) {
            *error = QStringLiteral("Truth slice %1 is outside 0 .. %2").arg(slice).arg(nv - 1);
            return false;
        }
        QList<double> values;
        const int n = ph.trueSlice(slice, nu, nv, c, keV * 1000, values);
        const QString base = QStringLiteral("%1/truth-%2-%3")
                                 .arg(dir, energyFieldText(keV))
                                 .arg(slice, 5, 10, QLatin1Char('0'));
        QSaveFile f(base + (o.truthBinary ? QStringLiteral(".f64") : QStringLiteral(".txt")));
        if (!f.open(QIODevice::WriteOnly)) {
            *error = QStringLiteral("Can not write %1").arg(f.fileName());
            return false;
        }
        if (o.truthBinary) {
            // n * n little-endian doubles, row z = 0 first.
            for (double v : values) {
                const double le = qToLittleEndian(v);
                f.write(reinterpret_cast<const char *>(&le), sizeof le);
            }
        } else {
            QTextStream t(&f);
            t << "# true slice " << slice << " at " << keV << " keV, " << n << " x " << n
              << ", attenuation per pixel\n"
              << "# pixel (x, z) at X = x - " << n / 2.0 << ", Z = z - " << n / 2.0
              << " from the axis; axis at detector position " << c << "\n";
            for (int z = 0; z < n; ++z) {
                for (int x = 0; x < n; ++x)
                    t << (x ? " " : "") << QString::number(values[qsizetype(z) * n + x], 'g', 10);
                t << '\n';
            }
        }
        if (!f.commit()) {
            *error = QStringLiteral("Can not write %1").arg(f.fileName());
            return false;
        }
    }
    return true;
}

// Rows of ITEX frames as 16-bit counts, one frame open at a time.
class FrameRows
{
public:
    // Copies row y of the given frame into out, which must hold at least the image width. The file
    // is reopened only when the path or frame changes, so consecutive rows of one frame reuse it.
    // A failed open drops the image, so the next call tries again. Values are rounded and clamped
    // to 0..65535.
    bool row(const QString &path, int frame, int y, quint16 *out)
    {
        if (!m_img || m_path != path || m_frame != frame) {
            m_img = makeImgData(path);
            if (!m_img)
                return false;
            m_img->filePath = path;
            if (!m_img->open(frame)) {
                m_img.reset();
                return false;
            }
            m_path = path;
            m_frame = frame;
            m_line.resize(size_t(m_img->width));
        }
        m_img->readRow(y, m_line.data());
        for (size_t x = 0; x < m_line.size(); ++x)
            out[x] = quint16(std::clamp(std::round(m_line[x]), 0.0, 65535.0));
        return true;
    }

private:
    std::unique_ptr<ImgData> m_img;
    QString m_path;
    int m_frame = -1;
    std::vector<double> m_line;
};

// The projections of one energy again, as a TIFF stack and an HDF5 file.
bool writeOtherFormats(const CtGenOptions &o, int energyIndex, const QString &dir,
                       const QString &hisPath, QString *error)
{
    // Projection k comes from frame k of the multi-frame file, or from frame 0 of the k-th single
    // image. The writer callbacks return nothing, so read failures are collected in readable and
    // reported only after both writers have run.
    const double keV = o.energiesKeV.at(energyIndex);
    const bool multiFrame = o.multiFrame || !o.metaName.isEmpty();
    const auto source = [&](int k, int &frame) {
        frame = multiFrame ? k : 0;
        return multiFrame ? hisPath : QDir(dir).filePath(projectionFileName(o, keV, k));
    };
    bool readable = true;
    FrameRows rows;
    const auto projectionRow = [&](int k, int y, quint16 *out) {
        int frame = 0;
        const QString path = source(k, frame);
        readable = rows.row(path, frame, y, out) && readable;
    };
    if (o.tiffStack) {
        const QString path = QDir(dir).filePath(stackFileName(o, keV));
        if (!writeTiffStackU16(path, o.width, o.height, o.projections, projectionRow, error))
            return false;
    }
    if (o.hdf5) {
        // Reads back the reference images written in generateCtData. The I0 name is chosen by the
        // same rule used there, with or without a meta name.
        const QString i0Path = QDir(o.outDir).filePath(
            o.metaName.isEmpty() ? QStringLiteral("I0-%1-0001.img").arg(energyFieldText(keV))
                                 : metaI0FileName(o, energyIndex));
        const QString bgPath = QDir(o.outDir).filePath(QStringLiteral("BG-0001.img"));
        FrameRows refs;
        DataExchangeWriteSpec layout;
        layout.projections = o.projections;
        layout.width = o.width;
        layout.height = o.height;
        // Angles exclude the end of the range: 180 degrees over 4 projections gives 0, 45, 90 and
        // 135, matching projectionAngle.
        for (int k = 0; k < o.projections; ++k)
            layout.thetaDeg.push_back(double(k) * o.rangeDegrees / o.projections);
        layout.frame = projectionRow;
        layout.white = [&](int y, quint16 *out) {
            readable = refs.row(i0Path, 0, y, out) && readable;
        };
        layout.dark = [&](int y, quint16 *out) {
            readable = refs.row(bgPath, 0, y, out) && readable;
        };
        if (!writeDataExchange(QDir(dir).filePath(hdf5FileName(o, keV)), layout, error))
            return false;
    }
    if (!readable) {
        *error = QStringLiteral("Can not read back the projections written to %1").arg(dir);
        return false;
    }
    return true;
}

} // namespace

QString stackFileName(const CtGenOptions &o, double keV)
{
    return QStringLiteral("%1-%2-stack.tif").arg(o.name, energyFieldText(keV));
}

QString hdf5FileName(const CtGenOptions &o, double keV)
{
    return QStringLiteral("%1-%2.h5").arg(o.name, energyFieldText(keV));
}

// The energy's decimal point becomes an underscore, so 25.5 gives "25_5keV" and the energy adds no
// dot to a file name.
QString energyFieldText(double keV)
{
    return QString::number(keV, 'g', 10).replace(QLatin1Char('.'), QLatin1Char('_'))
           + QStringLiteral("keV");
}

QString energyDirName(double keV)
{
    // Names the directory in eV, with the same dot rule, so 25.5 keV gives "25500".
    return QString::number(keV * 1000, 'g', 12).replace(QLatin1Char('.'), QLatin1Char('_'));
}

QString projectionFileName(const CtGenOptions &o, double keV, int k)
{
    // Numbers have at least 4 digits, or more when the projection count is longer (12345
    // projections give 5). A multi-frame file always carries number 1, while single images are
    // numbered k + 1, starting at 0001.
    const int digits = std::max(4, int(QString::number(o.projections).size()));
    if (o.multiFrame)
        return QStringLiteral("%1-%2-%3.his")
            .arg(o.name, energyFieldText(keV))
            .arg(1, digits, 10, QLatin1Char('0'));
    return QStringLiteral("%1-%2-%3.img")
        .arg(o.name, energyFieldText(keV))
        .arg(k + 1, digits, 10, QLatin1Char('0'));
}

QString metaFileName(const CtGenOptions &o)
{
    return o.metaName + QStringLiteral(".txt");
}

QString metaImageFileName(const CtGenOptions &o, int energyIndex)
{
    return Rx4MetaFile::hisFileName(o.metaName, energyIndex + 1,
                                    Rx4MetaFile::digitWidth(int(o.energiesKeV.size())));
}

QString metaI0FileName(const CtGenOptions &o, int energyIndex)
{
    return Rx4MetaFile::i0FileName(o.metaName, energyIndex + 1,
                                   Rx4MetaFile::digitWidth(int(o.energiesKeV.size())));
}

double beamFactor(const CtGenOptions &o, int energyIndex)
{
    // Linear drift with the energy index: an i0Drift of 0.05 at index 2 gives 1.1. generateCtData
    // rejects options whose last factor is not positive.
    return 1 + o.i0Drift * energyIndex;
}

QList<double> detectorGains(const CtGenOptions &o)
{
    // Candidate columns lie 3 pixels apart within the middle 70 percent of the detector. With nu =
    // 100 they run from 15 to 84, 24 in all. Up to badColumns of them, chosen reproducibly from
    // o.seed, get a gain of 1 plus or minus gainError, and all other columns keep 1.
    const int nu = std::max(0, acrossPixels(o));
    QList<double> gains(nu, 1.0);
    const int lo = int(nu * 0.15), hi = int(nu * 0.85);
    // Candidates 3 pixels apart; as many as asked when there is room.
    QList<int> candidates;
    for (int u = lo; u < hi; u += 3)
        candidates << u;
    std::mt19937_64 rng(o.seed * 0x2545f4914f6cdd1dULL + 17);
    const int count = std::clamp(o.badColumns, 0, int(candidates.size()));
    for (int i = 0; i < count; ++i) {
        // Partial Fisher-Yates: the first `count` of a shuffle.
        std::uniform_int_distribution<int> pick(i, int(candidates.size()) - 1);
        std::swap(candidates[i], candidates[pick(rng)]);
        const double sign = (rng() & 1) ? 1.0 : -1.0;
        gains[candidates[i]] = 1.0 + sign * o.gainError;
    }
    return gains;
}

double projectionAngle(const CtGenOptions &o, int k)
{
    // The angle of projection k in radians, with k = projections excluded, so a 360-degree scan
    // never repeats its first view.
    return k * (o.rangeDegrees / 180.0 * kPi) / o.projections;
}

int acrossPixels(const CtGenOptions &o)
{
    return o.axisVertical ? o.width : o.height;
}

int alongPixels(const CtGenOptions &o)
{
    return o.axisVertical ? o.height : o.width;
}

double axisPosition(const CtGenOptions &o)
{
    // The detector centre plus the offset: 100 pixels across gives 49.5 before the offset.
    return (acrossPixels(o) - 1) / 2.0 + o.corOffset;
}

// A null error is redirected to a local string, so every later failure can write its message
// unconditionally. The checks come before anything is written: positive sizes up to 65535, a range
// of 180 or 360, a known pixel type, at least one energy, and a gain error below 1 in size. TIFF
// or HDF5 output also needs pixel type 2.
bool generateCtData(const CtGenOptions &o, QString *error,
                    const std::function<void(const QString &)> &log)
{
    QString dummy;
    if (!error)
        error = &dummy;
    if (o.width < 1 || o.height < 1 || o.width > 65535 || o.height > 65535 || o.projections < 1
        || (o.rangeDegrees != 180 && o.rangeDegrees != 360) || itexBytesPerPixel(o.pixelType) == 0
        || o.energiesKeV.isEmpty() || (o.multiFrame && o.projections > 65535) || o.badColumns < 0
        || !(std::abs(o.gainError) < 1) || ((o.tiffStack || o.hdf5) && o.pixelType != 2)) {
        *error = QStringLiteral("Invalid generator options");
        return false;
    }
    const bool meta = !o.metaName.isEmpty();
    const bool multiFrame = o.multiFrame || meta;
    // The reader takes the base name up to the first "."; all files lie in
    // one directory beside the meta file.
    if (meta
        && (o.metaName.contains(QLatin1Char('.')) || o.metaName.contains(QLatin1Char('/'))
            || o.energyDirs || o.projections > 65535)) {
        *error = QStringLiteral("Invalid meta-file layout options");
        return false;
    }
    const qsizetype energies = o.energiesKeV.size();
    if (!std::isfinite(o.i0Drift) || beamFactor(o, int(energies - 1)) <= 0) {
        *error = QStringLiteral("The beam drift leaves no beam");
        return false;
    }
    const int nu = acrossPixels(o), nv = alongPixels(o);
    const double c = axisPosition(o);
    // At least two pixels must remain on each side of the axis. With nu = 100 the axis must lie
    // within 2..97.
    if (c < 2 || c > nu - 3) {
        *error = QStringLiteral("The rotation axis must lie inside the detector");
        return false;
    }
    if (!QDir().mkpath(o.outDir)) {
        *error = QStringLiteral("Can not create %1").arg(o.outDir);
        return false;
    }
    // Parts given in the options replace the standard phantom's parts. The phantom's energy is set
    // from the first energy in eV, together with the edge energy.
    CtPhantom ph = CtPhantom::standard(nu, nv, o.corOffset);
    if (!o.parts.isEmpty())
        ph.parts = o.parts;
    ph.energy = {o.energiesKeV.first() * 1000, o.edgeKeV * 1000};
    const Beam beam = makeBeam(o, nu, nv);
    const QList<double> gains = detectorGains(o);
    const qint64 pixels = qint64(nu) * nv;
    const int bpp = itexBytesPerPixel(o.pixelType);
    const QByteArray comment = itexComment(o.width, o.height);
    const qint64 frameBytes = pixels * bpp;

    // I0 and BG files next to the data (not in energy sub-directories).
    {
        // The reference images use their own seed, so they do not depend on the projections. BG is
        // written without noise, while each I0 is the drifted flat field with optional noise plus
        // the dark level, as a raw exposure would show.
        std::mt19937_64 rng(o.seed ^ 0x9e3779b97f4a7c15ULL);
        std::vector<double> det(static_cast<size_t>(pixels)), img(static_cast<size_t>(pixels));
        for (qint64 i = 0; i < pixels; ++i)
            det[size_t(i)] = beam.bg[size_t(i)];
        toImage(o, nu, nv, det.data(), img.data());
        if (!writeItexImage(QDir(o.outDir).filePath(QStringLiteral("BG-0001.img")), o.width,
                            o.height, o.pixelType, img.data(), error))
            return false;
        for (int j = 0; j < energies; ++j) {
            const double keV = o.energiesKeV.at(j), s = beamFactor(o, j);
            for (qint64 i = 0; i < pixels; ++i) {
                const double flat = beam.i0[size_t(i)] * s;
                det[size_t(i)] = (o.noise ? noisy(flat, rng) : flat) + beam.bg[size_t(i)];
            }
            toImage(o, nu, nv, det.data(), img.data());
            // A one-frame ".his" is laid out as an ".img".
            const QString i0Name = meta
                                       ? metaI0FileName(o, j)
                                       : QStringLiteral("I0-%1-0001.img").arg(energyFieldText(keV));
            if (!writeItexImage(QDir(o.outDir).filePath(i0Name), o.width, o.height, o.pixelType,
                                img.data(), error))
                return false;
        }
    }

    // A thread count of zero or less means the machine's ideal count, and the result is never
    // below one.
    const int threads = std::max(1, o.threads > 0 ? o.threads : QThread::idealThreadCount());
    if (meta) {
        QStringList lines{QStringLiteral("F number energy/keV frames")};
        // The energy texts are copied verbatim only when there is exactly one per energy;
        // otherwise the numbers are formatted.
        const bool asWritten = o.energyTexts.size() == energies;
        for (int j = 0; j < energies; ++j)
            lines << QStringLiteral("%1 %2 %3")
                         .arg(QString::number(j + 1),
                              asWritten ? o.energyTexts.at(j)
                                        : QString::number(o.energiesKeV.at(j), 'g', 10),
                              QString::number(o.projections));
        QSaveFile f(QDir(o.outDir).filePath(metaFileName(o)));
        const QByteArray text = (lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8();
        if (!f.open(QIODevice::WriteOnly) || f.write(text) != text.size() || !f.commit()) {
            *error = QStringLiteral("Can not write %1").arg(f.fileName());
            return false;
        }
    }

    for (int j = 0; j < energies; ++j) {
        const double keV = o.energiesKeV.at(j), beamScale = beamFactor(o, j);
        const QString dir = o.energyDirs ? QDir(o.outDir).filePath(energyDirName(keV)) : o.outDir;
        if (!QDir().mkpath(dir)) {
            *error = QStringLiteral("Can not create %1").arg(dir);
            return false;
        }
        // Truth slices always go to outDir, even when projections go to per-energy directories.
        if (!writeTruth(o, ph, keV, o.outDir, error))
            return false;

        const QString hisPath =
            QDir(dir).filePath(meta ? metaImageFileName(o, j) : projectionFileName(o, keV, 0));
        // The multi-frame file is resized to its full length first, so that workers can seek to
        // any frame in any order. The first header carries the comment length, and each later
        // frame gets a header with length 0, 64 bytes before its offset.
        if (multiFrame) {
            QFile his(hisPath);
            const qint64 size =
                itexFrameOffset(int(comment.size()), frameBytes, o.projections - 1) + frameBytes;
            if (!his.open(QIODevice::WriteOnly | QIODevice::Truncate) || !his.resize(size)
                || his.write(itexHeader(o.width, o.height, o.pixelType, o.projections,
                                        int(comment.size())))
                       != 64
                || his.write(comment) != comment.size()) {
                *error = QStringLiteral("Can not write %1").arg(hisPath);
                return false;
            }
            const QByteArray later = itexHeader(o.width, o.height, o.pixelType, o.projections, 0);
            for (int k = 1; k < o.projections; ++k) {
                if (!his.seek(itexFrameOffset(int(comment.size()), frameBytes, k) - 64)
                    || his.write(later) != 64) {
                    *error = QStringLiteral("Can not write %1").arg(hisPath);
                    return false;
                }
            }
        }

        // Workers take projection numbers from the shared atomic counter until they run out or any
        // worker sets failed. Each worker opens its own ReadWrite handle on the pre-sized file, so
        // nothing is truncated. The error text is written under the lock.
        std::atomic<int> next{0};
        std::atomic<bool> failed{false};
        std::mutex errorLock;
        auto work = [&](int worker) {
            std::vector<double> det(static_cast<size_t>(pixels)), img(static_cast<size_t>(pixels));
            std::vector<char> raw(static_cast<size_t>(frameBytes));
            QFile his(hisPath);
            if (multiFrame && !his.open(QIODevice::ReadWrite)) {
                failed = true;
                return;
            }
            for (int k = next++; k < o.projections && !failed; k = next++) {
                // Noise seeded per projection: the output does not depend on
                // the number of threads.
                std::mt19937_64 rng(o.seed * 1000003ULL + quint64(k) * 7919ULL
                                    + quint64(keV * 1000));
                ph.project(projectionAngle(o, k), nu, nv, c, keV * 1000, det.data());
                for (qint64 i = 0; i < pixels; ++i) {
                    // Beer–Lambert attenuation: the drifted i0 times exp(−line integral) times the
                    // gain of column u. Since detector indices are v*nu+u, u is i % nu.
                    const double mean = beam.i0[size_t(i)] * beamScale * std::exp(-det[size_t(i)])
                                        * gains[qsizetype(i % nu)];
                    det[size_t(i)] = (o.noise ? noisy(mean, rng) : mean) + beam.bg[size_t(i)];
                }
                toImage(o, nu, nv, det.data(), img.data());
                bool ok;
                if (multiFrame) {
                    encodeItexPixels(img.data(), pixels, o.pixelType, raw.data());
                    ok = his.seek(itexFrameOffset(int(comment.size()), frameBytes, k))
                         && his.write(raw.data(), frameBytes) == frameBytes;
                } else {
                    QString e;
                    ok = writeItexImage(QDir(dir).filePath(projectionFileName(o, keV, k)), o.width,
                                        o.height, o.pixelType, img.data(), &e);
                }
                if (!ok) {
                    std::lock_guard<std::mutex> g(errorLock);
                    *error = QStringLiteral("Can not write projection %1 in %2").arg(k).arg(dir);
                    failed = true;
                }
            }
            Q_UNUSED(worker);
        };
        std::vector<std::thread> pool;
        // The calling thread acts as worker 0, so a thread count of 1 starts no extra thread.
        for (int t = 1; t < threads; ++t)
            pool.emplace_back(work, t);
        work(0);
        for (std::thread &t : pool)
            t.join();
        // A worker that could not open the file sets failed without a message, so a generic one is
        // supplied here.
        if (failed) {
            if (error->isEmpty())
                *error = QStringLiteral("Can not write %1").arg(hisPath);
            return false;
        }
        // The other formats read the finished projections back, so they are written only after
        // every worker has joined.
        if ((o.tiffStack || o.hdf5) && !writeOtherFormats(o, j, dir, hisPath, error))
            return false;
        if (log)
            log(QStringLiteral("%1 projections at %2 keV written to %3")
                    .arg(o.projections)
                    .arg(keV)
                    .arg(dir));
    }
    return true;
}
