// Tiles told apart by their pixels: hashes and the pixel comparison agree with the bytes
// of each tile's square, grid line included, and skip the partial edge tiles.
#include "platform/imagelib.h"
#include "tests/support/apptest.h"
#include "tilemap/tilehash.h"

#include <QImage>
#include <vector>

using TileHash = AppTest;

namespace {

constexpr int pictureA = 1001, pictureB = 1002;

// Puts picture into slot at 24 or 32 bits.
void Put(int slot, const QImage &picture, int depth) {
  AdoptImage(slot, picture.convertToFormat(depth == 24 ? QImage::Format_RGB888 : QImage::Format_RGBA8888));
}

// A picture of tiles that repeat: tile (c, r) holds the pattern of tile (c mod 3, 0), so
// tiles three apart along a row are the same.
QImage RepeatingTiles(int width, int height, int pitch) {
  QImage picture(width, height, QImage::Format_RGB888);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const int tileX = x / pitch % 3 * pitch + x % pitch, tileY = y % pitch;
      picture.setPixel(x, y, qRgb(tileX * 7, tileY * 13, (tileX ^ tileY) * 5));
    }
  return picture;
}

struct SheetCase {
  const char *name;
  int width, height, tileSize, gridOn, depth;
  int cols, rows;
};

} // namespace

TEST_F(TileHash, EqualTilesHashAlikeAndEveryByteOfTheSquareCounts) {
  const std::vector<SheetCase> cases = {
      {"8x8, partial edges", 53, 27, 8, 0, 24, 6, 3},
      {"16x16 with grid, 32-bit", 3 * 17 * 2 + 5, 17 * 2 + 3, 16, 1, 32, 6, 2},
      {"8x8 with grid", 9 * 6, 9 * 2, 8, 1, 24, 6, 2},
      {"16x16", 16 * 6, 16, 16, 0, 24, 6, 1},
  };
  for (const SheetCase &c : cases) {
    SCOPED_TRACE(c.name);
    const int pitch = c.tileSize + c.gridOn;
    Put(pictureA, RepeatingTiles(c.width, c.height, pitch), c.depth);
    const TileSquares tiles = WholeTiles(pictureA, c.tileSize, c.gridOn);
    ASSERT_EQ(tiles.cols, c.cols);
    ASSERT_EQ(tiles.rows, c.rows);
    const OwnedBytes<uint64_t> hashes = HashTiles(tiles);
    ASSERT_TRUE(hashes);
    for (size_t i = 0; i < tiles.Count(); ++i) {
      EXPECT_EQ(hashes[i], HashTile(tiles, i)) << i;
      for (size_t j = 0; j < tiles.Count(); ++j) {
        const bool alike = i % 3 == j % 3; // tiles three apart along a row repeat, rows repeat
        EXPECT_EQ(SameTile(tiles, i, tiles, j), alike) << i << " " << j;
        EXPECT_EQ(hashes[i] == hashes[j], alike) << i << " " << j;
      }
    }
    // One byte changed at the square's last pixel (the grid corner when there is a
    // grid), and in the first pixel's last channel: tile 3 then differs from tile 0.
    const int bytesPerPixel = c.depth / 8;
    for (const int offset : {pitch * bytesPerPixel - 1, bytesPerPixel - 1}) {
      Put(pictureB, RepeatingTiles(c.width, c.height, pitch), c.depth);
      const int line = offset == bytesPerPixel - 1 ? 0 : pitch - 1;
      ImageRow(pictureB, line)[3 * pitch * bytesPerPixel + offset] ^= 1;
      const TileSquares changed = WholeTiles(pictureB, c.tileSize, c.gridOn);
      EXPECT_TRUE(SameTile(tiles, 0, changed, 0));
      EXPECT_FALSE(SameTile(tiles, 0, changed, 3)) << offset;
      EXPECT_NE(HashTile(tiles, 0), HashTile(changed, 3)) << offset;
      EXPECT_EQ(HashTile(tiles, 0), HashTile(changed, 0));
    }
  }
}

TEST_F(TileHash, PartialEdgesPicturesOfAnotherDepthAndEmptySlots) {
  // Pixels beyond the whole tiles belong to no tile.
  QImage picture = RepeatingTiles(8 * 3 + 7, 8 + 7, 8);
  QImage edited = picture;
  edited.setPixel(8 * 3 + 2, 3, qRgb(1, 2, 3));
  edited.setPixel(4, 8 + 2, qRgb(1, 2, 3));
  Put(pictureA, picture, 24);
  Put(pictureB, edited, 24);
  const TileSquares a = WholeTiles(pictureA, 8, 0), b = WholeTiles(pictureB, 8, 0);
  for (size_t i = 0; i < a.Count(); ++i) {
    EXPECT_TRUE(SameTile(a, i, b, i));
    EXPECT_EQ(HashTile(a, i), HashTile(b, i));
  }
  Put(pictureB, picture, 32);
  EXPECT_FALSE(SameTile(a, 0, WholeTiles(pictureB, 8, 0), 0));
  EXPECT_FALSE(SameTile(a, 0, WholeTiles(pictureA, 16, 0), 0));
  FreeImage(pictureB);
  EXPECT_EQ(WholeTiles(pictureB, 8, 0).Count(), 0u);
  EXPECT_TRUE(HashTiles(WholeTiles(pictureB, 8, 0))); // room for one value even for none
}
