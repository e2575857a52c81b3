#pragma once

#include "imagedata/imgdata.h"

#include <QStringList>

#include <vector>

// An image whose pixels live in memory: the pixel-wise mean of several
// reference frames. Reads as any other image; `filePath` is the first file's.
class ImgDataMean : public ImgData
{
public:
    // pixels: width x height values, row-major.
    ImgDataMean(int w, int h, std::vector<double> pixels, const QString &firstPath);

    bool readProps(const QString &path, int &w, int &h) override;
    bool openData() override;

protected:
    QString frameLabel() const override { return QStringLiteral("mean image"); }

private:
    int m_width = 0;
    int m_height = 0;
    std::vector<double> m_pixels;
};

struct MeanImageResult
{
    ImgData *image = nullptr; // owned by the caller; null when no file was usable
    QStringList used;         // the files the mean is made of, in order
};

// Opens the frame of `role` of every file (ImageFormat::frameOf) and averages those of the first
// usable one's size. A file that does not open, is cut short or has another size is left out with a
// message ("Mismatch image size: (w, h) != (w', h') : path" as for projections). One usable file
// gives that file's own image, read as it always was.
MeanImageResult meanImage(const QStringList &files, ImageRole role = ImageRole::Projection);
