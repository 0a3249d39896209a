// Nearest-neighbour enlargement of a region of a picture, as the canvas shows it.
#pragma once

#include <QRect>
#include <cstdint>
#include <functional>

class QImage;

// Called with every line of the view PaintZoomed builds from picture row sourceY, before
// it is copied to the zoom lines that show it: line[0] is view pixel x = left, and the
// line ends before x = right. What it changes shows on all those lines.
using ZoomLineHook = std::function<void(int sourceY, uint32_t *line, int left, int right)>;

// Called with every line of out that PaintZoomed writes, while it is still in the cache:
// y is its view row, and line[0] is view pixel x = area.left().
using ViewLineHook = std::function<void(int y, uint32_t *line)>;

// Fills out (Format_RGB32, area's size) with the view of picture at zoom: view pixel
// (x, y) shows picture pixel (x / zoom, y / zoom), red, green and blue only. View pixels
// beyond the enlarged picture are left as they are. hook, when given, sees each line built;
// written, when given, each line of out written.
void PaintZoomed(const QImage &picture, int zoom, const QRect &area, QImage &out, const ZoomLineHook &hook = {},
                 const ViewLineHook &written = {});
