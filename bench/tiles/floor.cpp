// The floor of zirf-tiles in the benchmark: the window's own steps for the same work in
// one process (open through the helper, the grid or Reset Map, save), the reading and
// hashing that derive cannot do without, and the sheets and maps the runs work on.
//
//   zirf_tiles_floor sheet WIDTH HEIGHT TILE KINDS SEED OUT   a random sheet (KINDS 0: every tile its own)
//   zirf_tiles_floor map COUNT SEED OUT                        a random arrangement of COUNT tiles
//   zirf_tiles_floor grid-add|grid-remove TILE IN OUT
//   zirf_tiles_floor restore TILE IN MAP OUT                   open, open the map, Reset Map, save
//   zirf_tiles_floor read-hash TILE IN IN                      open both, hash every tile of both
#include "app/state.h"
#include "grid/grid.h"
#include "image/bmpwriter.h"
#include "image/decode.h"
#include "image/pngwriter.h"
#include "platform/decoderprocess.h"
#include "platform/files.h"
#include "platform/imagelib.h"
#include "platform/pathtext.h"
#include "platform/ui.h"
#include "tilemap/mapfile.h"
#include "tilemap/mapformat.h"
#include "tilemap/resetcommands.h"
#include "tilemap/tilehash.h"
#include "tilemap/tilemap.h"

#include <QCoreApplication>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <numeric>
#include <random>
#include <vector>

namespace {

bool Save(int slot, const QString &path) {
  const bool png = HasExtension(path, "PNG");
  return WriteFileSafely(path,
                         [slot, png](ByteSink &sink) { return png ? WritePng(sink, slot) : WriteBmp(sink, slot); });
}

// Random colours at 24 bits: with kinds 0 every pixel (so every tile differs from every
// other), else every tile one of that many random tiles.
bool Sheet(int width, int height, int tile, int kinds, unsigned seed, const QString &out) {
  if (!CreateUnfilledImage(workImage, width, height, 24))
    return false;
  std::mt19937_64 random(seed);
  std::vector<uint8_t> tiles(size_t(std::max(kinds, 1)) * size_t(tile * tile * 3));
  for (uint8_t &byte : tiles)
    byte = uint8_t(random());
  const int cols = (width + tile - 1) / tile;
  std::vector<int> kindOf(static_cast<size_t>(cols));
  for (int y = 0; y < height; ++y) {
    uint8_t *row = ImageRow(workImage, y);
    if (kinds == 0) {
      for (int x = 0; x < width * 3; x += 8) {
        const uint64_t bits = random();
        std::memcpy(row + x, &bits, size_t(std::min(8, width * 3 - x)));
      }
      continue;
    }
    if (y % tile == 0)
      for (int &kind : kindOf)
        kind = int(random() % unsigned(kinds));
    for (int col = 0; col < cols; ++col) {
      const int bytes = std::min(tile, width - col * tile) * 3;
      std::memcpy(row + col * tile * 3, tiles.data() + (size_t(kindOf[size_t(col)]) * tile + y % tile) * tile * 3,
                  bytes);
    }
  }
  return Save(workImage, out);
}

bool Map(size_t count, unsigned seed, const QString &out) {
  std::vector<int32_t> numbers(count);
  std::iota(numbers.begin(), numbers.end(), 0);
  std::shuffle(numbers.begin(), numbers.end(), std::mt19937_64(seed));
  return WriteFileSafely(out, [&numbers](ByteSink &sink) { return WriteMapLines(sink, numbers); });
}

bool Open(int slot, const QString &path) { return DecodeImageFile(slot, path, 24); }

} // namespace

int main(int argc, char **argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  if (!InitPlatform(argc, argv))
    return 2;
  SetDecoderProgram(ZIRF_DECODER_PROGRAM);
  SetStartState();
  CreateStartTileMap();
  const QStringList a = QCoreApplication::arguments().mid(1);
  const QString what = a.value(0);
  bool done = false;
  if (what == "sheet" && a.size() == 7) {
    done = Sheet(a[1].toInt(), a[2].toInt(), a[3].toInt(), a[4].toInt(), a[5].toUInt(), a[6]);
  } else if (what == "map" && a.size() == 4) {
    done = Map(a[1].toULongLong(), a[2].toUInt(), a[3]);
  } else if ((what == "grid-add" || what == "grid-remove") && a.size() == 4) {
    const bool add = what == "grid-add", eight = a[1] == "8";
    done = Open(workImage, a[2]) &&
           (eight ? (add ? AddGrid8() : RemoveGrid8()) : (add ? AddGrid16() : RemoveGrid16())) && Save(workImage, a[3]);
  } else if (what == "restore" && a.size() == 5) {
    tileSize = a[1].toInt();
    done = Open(workImage, a[2]);
    InitTileMap();
    OpenMap(a[3]);
    done = done && RestoreTiles() && Save(workImage, a[4]);
  } else if (what == "read-hash" && a.size() == 4) {
    const int other = AllocateImageNumber();
    done = Open(other, a[2]) && Open(workImage, a[3]);
    const int tile = a[1].toInt();
    const OwnedBytes<uint64_t> first = done ? HashTiles(WholeTiles(other, tile, 0)) : nullptr;
    const OwnedBytes<uint64_t> second = done ? HashTiles(WholeTiles(workImage, tile, 0)) : nullptr;
    done = first && second; // both held at once, as derive holds them
  } else {
    std::fputs("usage: see bench/tiles/floor.cpp\n", stderr);
    return 2;
  }
  return done ? 0 : 1;
}
