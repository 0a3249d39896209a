// Pictures made by the benchmark itself, so that no large file lives in the repository.
#pragma once

#include <QImage>
#include <QString>

// A tile sheet: 16x16 tiles of a few dozen flat-coloured designs, each with an outline,
// a diagonal highlight and some detail, plus a speckle that makes every tile differ a
// little: many short matches for deflate, as in drawn sheets.
QImage TileSheet(int width, int height);

// Every byte random: the worst case for compression.
QImage Noise(int width, int height);

// Writes picture (Format_RGB888) as PNG with bare libpng: filter None on every row, no
// other chunks, zlib at level. False on any error.
bool WriteBarePng(const QString &path, const QImage &picture, int level);

// One colour everywhere: deflate's best case, where every seam of a split stream shows.
QImage SingleColour(int width, int height);

// Flat-coloured 16x16 tiles with a darker outline and no speckle: pixel art at its most
// compressible.
QImage FlatTiles(int width, int height);

// A smooth gradient in all three channels.
QImage Gradient(int width, int height);

// The state right after opening a picture, without reading a file: the picture in the
// memory Qt gave it, in the small pages that an opened picture has, at zoom 1.
void PutPicture(QImage picture, int tile);

// Gives each whole tile another tile's number, shuffling the numbers the map holds: a
// random permutation, whose few cycles run all over the picture.
void PermuteMap(unsigned seed);

// A picture's size as the table shows it.
QString Side(int width, int height);
