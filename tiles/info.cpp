// info: what a picture holds as a tile sheet.
#include "app/state.h"
#include "platform/imagelib.h"
#include "tiles/commands.h"
#include "tiles/messages.h"
#include "tiles/picturefiles.h"
#include "tiles/tilekeys.h"

#include <cstdio>
#include <vector>

namespace {

// How many different tiles there are: in each group of equal hashes, the tiles that are
// not the same as an earlier tile of the group. -1 when memory ran out.
int64_t DistinctTiles(const TileSquares &tiles) {
  const OwnedBytes<uint64_t> keys = SortedTileKeys(tiles);
  if (!keys)
    return -1;
  const size_t count = tiles.Count();
  int64_t distinct = 0;
  std::vector<size_t> kinds; // a tile of each kind found in the group
  for (size_t first = 0; first < count;) {
    const size_t end = GroupEnd(keys.get(), first, count);
    kinds.clear();
    for (size_t k = first; k < end; ++k) {
      const size_t index = KeyIndex(keys[k]);
      bool known = false;
      for (size_t kind : kinds)
        known = known || SameTile(tiles, kind, tiles, index);
      if (!known)
        kinds.push_back(index);
    }
    distinct += int64_t(kinds.size());
    first = end;
  }
  return distinct;
}

} // namespace

int RunInfo(const Invocation &invocation) {
  const QString &in = invocation.files[0];
  if (!ReadPicture(workImage, in))
    return ExitFailed;
  const int width = ImageWidth(workImage), height = ImageHeight(workImage);
  QString text = QString("size: %1 x %2 pixels\ndepth: %3 bits\n").arg(width).arg(height).arg(ImageDepth(workImage));
  for (const int size : {8, 16}) {
    const TileSquares tiles = WholeTiles(workImage, size, invocation.gridOn);
    const int pitch = tiles.pitch;
    const int64_t withPartial =
        int64_t(tiles.cols + (width % pitch != 0)) * int64_t(tiles.rows + (height % pitch != 0));
    const int64_t distinct = DistinctTiles(tiles);
    if (distinct < 0) {
      Complain("could not count the tiles of " + FileName(in) + ": it needs more memory than is available");
      return ExitFailed;
    }
    text += QString("%1x%1 tiles%2: %3 x %4 whole (%5), %6 partial, %7 distinct\n")
                .arg(size)
                .arg(invocation.gridOn ? " with grid" : "")
                .arg(tiles.cols)
                .arg(tiles.rows)
                .arg(int64_t(tiles.Count()))
                .arg(withPartial - int64_t(tiles.Count()))
                .arg(distinct);
  }
  std::fputs(text.toLocal8Bit().constData(), stdout);
  if (std::fflush(stdout) == 0 && !std::ferror(stdout))
    return ExitDone;
  Complain("could not write to standard output");
  return ExitFailed;
}
