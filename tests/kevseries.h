#pragma once

// An energy series laid out as at a beamline: one folder per energy named
// by its energy in keV ("7_12keV", the energy field of the file names), the
// I0 images of every energy in a folder of their own, and one energy folder
// without projections. Made from the generator's files.
#include "tools/ctdatagen.h"

#include <QDir>
#include <QFile>
#include <QStringList>

struct KevSeries
{
    CtGenOptions gen;    // gen.outDir holds BG-0001.img and the true slices
    QString dataDir;     // the energy folders
    QString i0Dir;       // I0-<energy>-0001.img of every energy
    QStringList folders; // as the data-set list shows them (plain order)
    QString emptyFolder; // the folder without projections
    // The folders with data and the energy field of each.
    QStringList dataFolders;
};

// Each energy has a beam of its own (i0Drift), so only its own I0 image
// normalises it; slice 3 has a true slice per energy.
inline bool makeKevSeries(const QString &root, KevSeries &s, QString *error)
{
    CtGenOptions &o = s.gen;
    o.outDir = QDir(root).filePath("gen");
    o.width = 64;
    o.height = 6;
    o.projections = 120;
    o.axisVertical = true;
    o.corOffset = 0.5; // the axis where a load puts the CoR, width / 2
    o.energiesKeV = {7.1, 7.12, 7.2};
    o.edgeKeV = 7.11;
    o.i0Drift = 0.5;
    o.truthSlices = {3};
    o.threads = 1;
    if (!generateCtData(o, error))
        return false;
    s.dataDir = QDir(root).filePath("data");
    s.i0Dir = QDir(root).filePath("i0");
    if (!QDir().mkpath(s.i0Dir)) {
        *error = "no I0 folder";
        return false;
    }
    const QDir gen(o.outDir);
    for (double keV : o.energiesKeV) {
        const QString field = energyFieldText(keV);
        const QString folder = QDir(s.dataDir).filePath(field);
        if (!QDir().mkpath(folder)) {
            *error = "no folder " + folder;
            return false;
        }
        for (int k = 0; k < o.projections; ++k) {
            const QString name = projectionFileName(o, keV, k);
            if (!QFile::rename(gen.filePath(name), QDir(folder).filePath(name))) {
                *error = "cannot move " + name;
                return false;
            }
        }
        const QString i0 = QStringLiteral("I0-%1-0001.img").arg(field);
        if (!QFile::rename(gen.filePath(i0), QDir(s.i0Dir).filePath(i0))) {
            *error = "cannot move " + i0;
            return false;
        }
        s.dataFolders << field;
    }
    // An energy whose projections are missing: a note, but no image.
    s.emptyFolder = QStringLiteral("7_16keV");
    const QString empty = QDir(s.dataDir).filePath(s.emptyFolder);
    QFile note(QDir(empty).filePath("notes.txt"));
    if (!QDir().mkpath(empty) || !note.open(QIODevice::WriteOnly)) {
        *error = "no empty folder";
        return false;
    }
    note.write("beam lost\n");
    s.folders = QDir(s.dataDir).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    return true;
}
