// restore and arrange: the window's Reset Map after reading a map file, and its inverse.
#include "app/state.h"
#include "platform/imagelib.h"
#include "platform/progress.h"
#include "tilemap/arrange.h"
#include "tilemap/tilemap.h"
#include "tiles/commands.h"
#include "tiles/mapfiles.h"
#include "tiles/messages.h"
#include "tiles/picturefiles.h"

#include <algorithm>

namespace {

// The whole-tile cell at index in reading order.
int32_t &WholeTileCell(size_t index) { return TileCell(int(index % size_t(tileCols)), int(index / size_t(tileCols))); }

// One flag per tile.
struct Flags {
  OwnedBytes<uint64_t> words;
  explicit Flags(size_t count) : words(AllocateArray<uint64_t>(count / 64 + 1)) {
    if (words)
      std::fill_n(words.get(), count / 64 + 1, uint64_t(0));
  }
  bool TestAndSet(size_t index) {
    const bool was = words[index / 64] >> (index % 64) & 1;
    words[index / 64] |= uint64_t(1) << (index % 64);
    return was;
  }
};

// True when the map's whole-tile numbers are 0 .. count - 1, each once.
bool MapIsPermutation(size_t count) {
  Flags seen(count);
  if (!seen.words)
    return false;
  for (size_t index = 0; index < count; ++index) {
    const int32_t number = WholeTileCell(index);
    if (number < 0 || size_t(number) >= count || seen.TestAndSet(size_t(number)))
      return false;
  }
  return true;
}

// Makes the map say, for each position, the position its tile takes when Reset Map runs
// with the map as it was read: the window's own ranking of the numbers, equal numbers in
// reading order. Then turns that arrangement round in place, so that Reset Map by the
// new map moves each tile from where the read map would put it back to where it stood.
bool InvertMap() {
  const size_t count = WholeTileCount();
  if (!MapIsPermutation(count)) {
    const OwnedBytes<int32_t> destinations = RestoreDestinations();
    if (!destinations)
      return false;
    for (int top = 0; top < tileRows; top += tileRowBand)
      SetWholeTileRows(top, std::min(tileRowBand, tileRows - top), destinations.get() + size_t(top) * size_t(tileCols));
  }
  Flags done(count);
  if (!done.words)
    return false;
  // Along each cycle every cell gets the position it was reached from.
  for (size_t start = 0; start < count; ++start) {
    if (done.TestAndSet(start))
      continue;
    size_t from = start, at = size_t(WholeTileCell(start));
    while (at != start) {
      const size_t next = size_t(WholeTileCell(at));
      WholeTileCell(at) = int32_t(from);
      done.TestAndSet(at);
      from = at;
      at = next;
    }
    WholeTileCell(start) = int32_t(from);
  }
  return true;
}

} // namespace

int RunRestore(const Invocation &invocation) {
  const bool arrange = invocation.command == Command::Arrange;
  const QString &in = invocation.files[0], &map = invocation.files[1], &out = invocation.files[2];
  if (!ReadPicture(workImage, in))
    return ExitFailed;
  tileSize = invocation.tileSize;
  gridOn = invocation.gridOn;
  InitTileMap();
  if (!ReadTileMap(map))
    return ExitFailed;
  BeginProgress("Reset Map", arrange ? "Arranging the tiles…" : "Putting every tile back in its place…",
                int64_t(WholeTileCount()), false);
  const bool moved = (!arrange || InvertMap()) && ArrangeTilesByNumber();
  EndProgress();
  if (!moved) {
    Complain("could not " + QString(arrange ? "arrange " : "restore ") + FileName(in) +
             ": it needs more memory than is available");
    return ExitFailed;
  }
  return WritePicture(workImage, out, invocation.format) ? ExitDone : ExitFailed;
}
