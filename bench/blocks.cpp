// Block moves, overlays and tile hashes against their floors, under the program's own
// conditions: the same picture in the same memory, warm, the runs taking turns.
#include "bench/blocks.h"

#include "app/ids.h"
#include "app/state.h"
#include "bench/measure.h"
#include "bench/pictures.h"
#include "image/view.h"
#include "platform/imagelib.h"
#include "platform/overlays.h"
#include "platform/ui.h"
#include "platform/ui_widgets.h"
#include "tilemap/blockmove.h"
#include "tilemap/tilehashes.h"
#include "tilemap/tilemap.h"
#include "tilemap/viewoverlays.h"

#include <QImage>
#include <QRegion>
#include <QWidget>
#include <cstring>
#include <vector>

namespace {

// The floor of a block move: every tile that moves copied to its destination in the same
// picture, with nothing kept of what it covers. The block's lines go whole (as lines of
// memory); the tiles it covers go back line by line when the two blocks lie apart, and
// otherwise tile by tile, line by line, to the cells it left.
void BareMove(const TileBlock &block, int dx, int dy) {
  const int pitch = CellPitch(), bytes = ImageDepth(workImage) / 8;
  const size_t lineBytes = size_t(block.cols) * pitch * bytes, tileLine = size_t(pitch) * bytes;
  // Lines in the order that keeps a move down or right from reading what it wrote.
  const bool backwards = dy > 0 || (dy == 0 && dx > 0);
  for (int i = 0; i < block.rows * pitch; ++i) {
    const int y = backwards ? block.rows * pitch - 1 - i : i;
    const uint8_t *from = ImageRow(workImage, block.row * pitch + y) + size_t(block.col) * tileLine;
    uint8_t *to = ImageRow(workImage, (block.row + dy) * pitch + y) + size_t(block.col + dx) * tileLine;
    std::memmove(to, from, lineBytes);
  }
  const TileBlock target{block.col + dx, block.row + dy, block.cols, block.rows};
  auto in = [](const TileBlock &b, int col, int row) {
    return col >= b.col && col < b.col + b.cols && row >= b.row && row < b.row + b.rows;
  };
  const bool apart = block.col + block.cols <= target.col || target.col + block.cols <= block.col ||
                     block.row + block.rows <= target.row || target.row + block.rows <= block.row;
  if (apart) { // the covered block goes back line by line too
    for (int y = 0; y < block.rows * pitch; ++y)
      std::memcpy(ImageRow(workImage, block.row * pitch + y) + size_t(block.col) * tileLine,
                  ImageRow(workImage, target.row * pitch + y) + size_t(target.col) * tileLine, lineBytes);
    return;
  }
  int leftCol = block.col, leftRow = block.row;
  const int top = std::min(block.row, target.row), bottom = std::max(block.row, target.row) + block.rows;
  const int left = std::min(block.col, target.col), right = std::max(block.col, target.col) + block.cols;
  for (int row = top; row < bottom; ++row)
    for (int col = left; col < right; ++col) {
      if (!in(target, col, row) || in(block, col, row))
        continue;
      while (in(target, leftCol, leftRow))
        if (++leftCol == block.col + block.cols)
          leftCol = block.col, ++leftRow;
      for (int y = 0; y < pitch; ++y)
        std::memcpy(ImageRow(workImage, leftRow * pitch + y) + size_t(leftCol) * tileLine,
                    ImageRow(workImage, row * pitch + y) + size_t(col) * tileLine, tileLine);
      if (++leftCol == block.col + block.cols)
        leftCol = block.col, ++leftRow;
    }
}

void BenchOneMove(const QString &what, const TileBlock &block, int dx, int dy, int runs) {
  // Each run moves the block and the next moves it back, so every run starts from a sheet
  // as the last left it; the floor does the same.
  bool there = false;
  const auto [moved, bare] = MeasureAlternately(
      runs, [] {},
      [&] {
        const TileBlock from = there ? TileBlock{block.col + dx, block.row + dy, block.cols, block.rows} : block;
        if (!MoveBlock(from, there ? -dx : dx, there ? -dy : dy))
          PrintNote("blocks: a move was refused");
        there = !there;
      },
      [] {}, [&] { BareMove(block, dx, dy); });
  PrintRow(what, Side(ImageWidth(workImage), ImageHeight(workImage)), moved,
           "a bare move of the same tiles in the same picture", bare, "≤ 1.5×", moved.medianMs <= 1.5 * bare.medianMs);
}

} // namespace

void BenchBlockMoves(bool scale) {
  const int side = scale ? 32767 : 8192;
  PutPicture(TileSheet(side, side), 16);
  if (scale) {
    BenchOneMove("block move of 1024 × 1024 tiles of 16, by (1023, 1023), overlapping one tile", {0, 0, 1024, 1024},
                 1023, 1023, 5);
    BenchOneMove("block move of 1024 × 1024 tiles of 16, by (512, 0), overlapping", {0, 0, 1024, 1024}, 512, 0, 5);
  } else {
    const int half = tileCols / 2;
    BenchOneMove("block move: the left half of the sheet exchanged with the right", {0, 0, half, tileRows}, half, 0,
                 11);
    BenchOneMove("block move: all but one row of tiles nudged down a row", {0, 0, tileCols, tileRows - 1}, 0, 1, 11);
  }
  FreeImage(workImage);
}

void BenchOverlays(bool scale) {
  const int side = scale ? 32767 : 8192, factor = scale ? 10 : 1;
  PutPicture(TileSheet(side, side), 16);
  zoom = factor;
  RefreshView();
  // Half the tiles moved, so the tint has work; the pointer on a tile in the painted part.
  const int tileOnScreen = 16 * factor;
  const QRect area((side * factor - 1280) / 2 / tileOnScreen * tileOnScreen,
                   (side * factor - 1024) / 2 / tileOnScreen * tileOnScreen, 1280, 1024);
  MoveBlock({0, 0, tileCols / 2, tileRows}, tileCols / 2, 0);
  // A quarter of the tiles in the painted part copies of the tile under the pointer, as the
  // blank tiles of a sprite sheet are, so that the copies' outlines have work too.
  const int pointedCol = area.center().x() / tileOnScreen, pointedRow = area.center().y() / tileOnScreen;
  const size_t bytes = ImageDepth(workImage) / 8;
  for (int row = area.top() / tileOnScreen; row <= area.bottom() / tileOnScreen; ++row)
    for (int col = area.left() / tileOnScreen; col <= area.right() / tileOnScreen; ++col)
      if ((col + row) % 4 == 0 && (col != pointedCol || row != pointedRow))
        for (int y = 0; y < 16; ++y)
          std::memcpy(ImageRow(workImage, row * 16 + y) + size_t(col) * 16 * bytes,
                      ImageRow(workImage, pointedRow * 16 + y) + size_t(pointedCol) * 16 * bytes, 16 * bytes);
  QWidget *canvas = ControlWidget(ViewCanvas);
  QImage target(area.size(), QImage::Format_RGB32);
  const auto paint = [&] { canvas->render(&target, QPoint(), QRegion(area)); };
  const auto allOn = [&] {
    overlays = OverlayLines | OverlayNumbers | OverlayMoved | OverlayCopies;
    PointAtTile(area.center().x(), area.center().y());
  };
  const auto allOff = [&] {
    overlays = 0;
    ShowViewOverlays();
  };
  allOn();
  paint();
  const QImage seen = target.copy();
  allOff();
  paint();
  if (seen == target)
    PrintNote("overlays: nothing showed in the painted part");
  const auto [shown, bare] = MeasureAlternately(41, allOn, paint, allOff, paint);
  PrintRow(QString("paint 1280×1024 of the view at zoom %1 with all four overlays").arg(factor), Side(side, side),
           shown, "the same paint without them", bare, "≤ 1.25×", shown.medianMs <= 1.25 * bare.medianMs);
  FreeImage(workImage);
}

void BenchTileHashes() {
  const int side = 32767;
  PutPicture(TileSheet(side, side), 8);
  // One read of the picture: every 8-byte word of every row, folded so it cannot be skipped.
  uint64_t sink = 0;
  const auto read = [&] {
    const size_t bytes = size_t(ImageWidth(workImage)) * ImageDepth(workImage) / 8;
    for (int y = 0; y < ImageHeight(workImage); ++y) {
      const uint8_t *line = ImageRowConst(workImage, y);
      uint64_t sum = 0;
      for (size_t i = 0; i + 8 <= bytes; i += 8) {
        uint64_t word;
        std::memcpy(&word, line + i, 8);
        sum ^= word;
      }
      sink += sum;
    }
  };
  const auto [hashed, once] = MeasureAlternately(5, ForgetTileHashes, [] { EnsureTileHashes(); }, [] {}, read);
  PrintRow(QString("hashes of all %1 tiles of 8 × 8 (%2 bytes a tile)")
               .arg(WholeTileCount())
               .arg(double(tileHashCount * sizeof(uint64_t)) / double(WholeTileCount()), 0, 'f', 1),
           Side(side, side), hashed, "one read of the picture", once, "≤ 2×", hashed.medianMs <= 2 * once.medianMs);
  if (sink == 1)
    PrintNote("hashes: the read's sum");
  FreeImage(workImage);
}
