// derive: the map that restores a rearranged sheet to its original, found by matching
// every tile of the rearranged sheet with a tile of the original that has the same
// pixels. Equal tiles are matched in reading order: the k-th copy of a tile in the
// rearranged sheet gets the k-th copy in the original, so the map is the same every time.
#include "app/state.h"
#include "platform/imagelib.h"
#include "platform/progress.h"
#include "tiles/commands.h"
#include "tiles/mapfiles.h"
#include "tiles/messages.h"
#include "tiles/picturefiles.h"
#include "tiles/tilekeys.h"

#include <QStringList>
#include <algorithm>
#include <cstring>
#include <span>

namespace {

// A matched key of the rearranged sheet keeps its own index and holds the original's
// index in place of its hash.
constexpr int matchShift = 32;
constexpr uint64_t matchedBit = uint64_t(1) << 63;

// The tiles of the rearranged sheet that have no match: how many, and the first ten in
// reading order.
struct Unmatched {
  size_t count = 0;
  size_t first[10];
  void Add(size_t index) {
    const size_t kept = std::min(count++, std::size(first));
    size_t *end = first + kept;
    if (kept == std::size(first)) {
      if (index >= first[kept - 1])
        return;
      --end; // the last of the ten makes room
    }
    size_t *place = std::upper_bound(first, end, index);
    std::move_backward(place, end, end + 1);
    *place = index;
  }
};

// Matches one group of keys with the same hash part: original keys [o, oEnd), rearranged
// keys [r, rEnd), each in reading order. Tiles of one kind (the same pixels) are paired
// in order; a group usually holds one kind, and tiles of another kind (a hash shared by
// different tiles) are paired in a further pass of their own.
void MatchGroup(const TileSquares &original, uint64_t *oKeys, size_t o, size_t oEnd, const TileSquares &rearranged,
                uint64_t *rKeys, size_t r, size_t rEnd, Unmatched &unmatched) {
  for (size_t kind = r; kind < rEnd; ++kind) {
    if (rKeys[kind] & keyTakenBit)
      continue;
    const size_t kindIndex = KeyIndex(rKeys[kind]);
    size_t next = o;
    for (size_t k = kind; k < rEnd; ++k) {
      const size_t index = KeyIndex(rKeys[k]);
      if ((rKeys[k] & keyTakenBit) || (k != kind && !SameTile(rearranged, index, rearranged, kindIndex)))
        continue;
      while (next < oEnd &&
             ((oKeys[next] & keyTakenBit) || !SameTile(original, KeyIndex(oKeys[next]), rearranged, kindIndex)))
        ++next;
      if (next < oEnd) {
        oKeys[next] |= keyTakenBit;
        rKeys[k] = index | keyTakenBit | matchedBit | uint64_t(KeyIndex(oKeys[next])) << matchShift;
        ++next;
      } else {
        rKeys[k] |= keyTakenBit;
        unmatched.Add(index);
      }
    }
  }
}

// Every byte outside the whole tiles (the partial tiles at the right and bottom edge)
// the same in both pictures: Reset Map leaves them where they are.
bool SameEdges(int one, int other, const TileSquares &tiles) {
  const int height = ImageHeight(one);
  const size_t rowBytes = size_t(ImageWidth(one)) * size_t(tiles.bytesPerPixel);
  const size_t wholeBytes = size_t(tiles.cols) * size_t(tiles.pitch) * size_t(tiles.bytesPerPixel);
  for (int y = 0; y < height; ++y) {
    const size_t from = y < tiles.rows * tiles.pitch ? wholeBytes : 0;
    if (std::memcmp(ImageRowConst(one, y) + from, ImageRowConst(other, y) + from, rowBytes - from) != 0)
      return false;
  }
  return true;
}

QString Positions(const Unmatched &unmatched, int cols) {
  QStringList positions;
  for (size_t k = 0; k < std::min(unmatched.count, std::size(unmatched.first)); ++k)
    positions << QString("(%1,%2)").arg(unmatched.first[k] % size_t(cols)).arg(unmatched.first[k] / size_t(cols));
  return positions.join(' ') + (unmatched.count > std::size(unmatched.first) ? " …" : "");
}

} // namespace

int RunDerive(const Invocation &invocation) {
  const QString &originalPath = invocation.files[0], &rearrangedPath = invocation.files[1],
                &mapPath = invocation.files[2];
  const int originalSlot = AllocateImageNumber();
  if (!ReadPicture(originalSlot, originalPath) || !ReadPicture(workImage, rearrangedPath))
    return ExitFailed;
  const QString notRearrangement = FileName(rearrangedPath) + " is not a rearrangement of " + FileName(originalPath);
  if (ImageWidth(workImage) != ImageWidth(originalSlot) || ImageHeight(workImage) != ImageHeight(originalSlot)) {
    Complain(notRearrangement + ": it is " + QString::number(ImageWidth(workImage)) + " x " +
             QString::number(ImageHeight(workImage)) + " pixels, the original " +
             QString::number(ImageWidth(originalSlot)) + " x " + QString::number(ImageHeight(originalSlot)));
    return ExitFailed;
  }
  const TileSquares original = WholeTiles(originalSlot, invocation.tileSize, invocation.gridOn);
  const TileSquares rearranged = WholeTiles(workImage, invocation.tileSize, invocation.gridOn);
  if (!SameEdges(originalSlot, workImage, original)) {
    Complain(notRearrangement + ": the partial tiles at its right or bottom edge differ");
    return ExitFailed;
  }
  const size_t count = original.Count();
  BeginProgress("Derive", "Matching the tiles…", 3, false);
  OwnedBytes<uint64_t> oKeys = SortedTileKeys(original);
  AdvanceProgress(1);
  OwnedBytes<uint64_t> rKeys = oKeys ? SortedTileKeys(rearranged) : nullptr;
  AdvanceProgress(2);
  Unmatched unmatched;
  for (size_t o = 0, r = 0; oKeys && rKeys && r < count;) {
    const uint64_t hash = KeyHash(rKeys[r]);
    while (o < count && KeyHash(oKeys[o]) < hash)
      ++o;
    const size_t rEnd = GroupEnd(rKeys.get(), r, count);
    const size_t oEnd = o < count && KeyHash(oKeys[o]) == hash ? GroupEnd(oKeys.get(), o, count) : o;
    MatchGroup(original, oKeys.get(), o, oEnd, rearranged, rKeys.get(), r, rEnd, unmatched);
    o = oEnd;
    r = rEnd;
  }
  EndProgress();
  if (!oKeys || !rKeys) {
    Complain("could not derive the map of " + FileName(rearrangedPath) + ": it needs more memory than is available");
    return ExitFailed;
  }
  if (unmatched.count > 0) {
    Complain(notRearrangement + ": " + QString::number(unmatched.count) +
             (unmatched.count == 1 ? " tile is" : " tiles are") + " not among its tiles, at (column,row) " +
             Positions(unmatched, rearranged.cols));
    return ExitFailed;
  }
  // The map in reading order of the rearranged sheet, laid over the original's keys,
  // which are no longer needed: 4 bytes a tile within their 8.
  int32_t *numbers = reinterpret_cast<int32_t *>(oKeys.get());
  for (size_t k = 0; k < count; ++k)
    numbers[KeyIndex(rKeys[k])] = int32_t(rKeys[k] >> matchShift & keyIndexMask);
  rKeys.reset();
  return WriteTileMap(mapPath, std::span<const int32_t>(numbers, count)) ? ExitDone : ExitFailed;
}
