#pragma once

#include "view3d/vec3.h"

#include <QColor>
#include <QImage>
#include <QString>

#include <vector>

class QPainter;

// The values of one slice set as the view holds them: one float per voxel,
// slice after slice, row after row, plus the value range of every tile of
// kTile x kTile pixels of every slice, so that a picture skips what cannot
// be seen. Filled once per load; read-only while pictures are made.
class VoxelSet
{
public:
    static constexpr int kTile = 16;

    // Memory a set of nx x ny x ns takes in the view (values and tiles).
    static qint64 bytesFor(qint64 nx, qint64 ny, qint64 ns);

    // Room for nx x ny x ns values. Refused, with the reason in `why` and
    // nothing allocated, when it would pass `budget` bytes; refused too when
    // the system has not the memory. The values are then set slice by slice
    // (`slice`) and `finish` computes the tiles.
    bool allocate(int nx, int ny, int ns, qint64 budget, QString *why);
    float *slice(int j) { return values.data() + size_t(j) * size_t(nx) * size_t(ny); }
    const float *slice(int j) const { return values.data() + size_t(j) * size_t(nx) * size_t(ny); }
    void finish();
    void clear();
    bool isEmpty() const { return ns == 0; }

    int tilesX() const { return (nx + kTile - 1) / kTile; }
    int tilesY() const { return (ny + kTile - 1) / kTile; }

    int nx = 0;
    int ny = 0;
    int ns = 0;
    std::vector<float> values;
    // Smallest and largest value of each tile (NaNs left out), slice after
    // slice, tile rows of tilesX().
    std::vector<float> tileMin;
    std::vector<float> tileMax;
};

// What the picture shows of one set.
struct VolumeSet
{
    const VoxelSet *voxels = nullptr;
    double wMin = 0; // the value window; values outside it are invisible
    double wMax = 1;
    QColor vColor;   // volume colour
    QColor sColor;   // cross-section colour
    int alpha = 255; // opacity, 0..255
    bool showVolume = true;
    bool showSection = false;
    bool showFrame = true;
    int slider = 0;   // cut position, -100..100 per cent of the slices
    Vec3 nz{0, 0, 1}; // normal of the cut plane
};

// The view: A one picture column to the right, B one row down, C the rays,
// D the point at the picture's centre, all in set coordinates (origin at
// the set's centre); `scale` set units per picture pixel.
struct ViewVectors
{
    Vec3 A{1, 0, 0};
    Vec3 B{0, 1, 0};
    Vec3 C{0, 0, 1};
    Vec3 D{0, 0, 0};
    double scale = 1.0;
};

// The volume of one set alone, pw x ph, format ARGB32: per pixel the
// largest in-window level along its ray (maximum intensity projection),
// or with the cross-section on, the level of the slab just in front of the
// cut, as a blend from white to the set's colour with the set's opacity;
// fully transparent where nothing is seen. Rows are shared over `threads`.
QImage renderSetLayer(const VolumeSet &set, const ViewVectors &view, int pw, int ph, int threads);

// Lays a layer of renderSetLayer over what the painter holds, as if every
// pixel were drawn as a point: on pictures through scan lines, on other
// devices (SVG) as one point per seen pixel.
void drawSetLayer(QPainter &p, const QImage &layer);

// The edges of the faces of a set's box turned away from the viewer
// (front false) or towards it (front true), on a picture of W x H.
void drawSetFrame(QPainter &p, const ViewVectors &view, int ns, int nx, int ny, bool front,
                  const QColor &color, int W, int H);

// The whole picture on a painter of pw x ph: white, then for each set in
// order its back frame, its volume and its front frame as it asks.
void paintVolume(QPainter &p, const std::vector<VolumeSet> &sets, const ViewVectors &view, int pw,
                 int ph, int threads);

// The same into a new pw x ph ARGB32 picture; a null image for no size.
QImage renderVolume(const std::vector<VolumeSet> &sets, const ViewVectors &view, int pw, int ph,
                    int threads);
