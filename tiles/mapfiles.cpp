/*
 * Reads a map file into the tile map band by band, and writes one through the shared output path.
 * ReadTileMap opens the path or standard input and reports a missing, non-file or unreadable path
 * with the shared failure wording. It then pulls numbers into one reused band buffer, tileRowBand
 * rows high, and stores each band with SetWholeTileRows. The map is accepted only if its line
 * count equals the whole-tile count.
 */
#include "tiles/mapfiles.h"

#include "image/failurereason.h"
#include "platform/files.h"
#include "tilemap/mapformat.h"
#include "tilemap/tilemap.h"
#include "tiles/messages.h"
#include "tiles/picturefiles.h"

#include <QFile>
#include <algorithm>
#include <unistd.h>

namespace {

void ReportMap(const QString &path, const QString &reason) {
  Complain("could not read the map " + FileName(path) + ": " + reason);
}

} // namespace

bool ReadTileMap(const QString &path) {
  QFile file(path);
  if (path == "-") {
    // Standard input is wrapped by its descriptor and skips the path checks a named file gets.
    file.open(STDIN_FILENO, QIODevice::ReadOnly);
  } else if (const PathKindValue kind = PathKind(path); kind != PathFile) {
    ReportMap(path, FailureReasonText(kind == PathMissing ? DecodeFailure::NotFound : DecodeFailure::NotAFile));
    return false;
  } else if (!file.open(QIODevice::ReadOnly)) {
    ReportMap(path, FailureReasonText(file.error() == QFileDevice::PermissionsError ? DecodeFailure::NoPermission
                                                                                    : DecodeFailure::Unreadable));
    return false;
  }
  MapLineReader reader(file);
  // The buffer holds at most tileRowBand full rows, so memory stays bounded however tall the
  // picture is; a failed allocation, like a reader that is not ready, is reported as lack of
  // memory.
  const OwnedBytes<int32_t> band = AllocateTileNumbers(size_t(tileRowBand) * size_t(tileCols));
  if (!reader.Ready() || !band) {
    ReportMap(path, FailureReasonText(DecodeFailure::NoMemory));
    return false;
  }
  // One line per whole tile, no fewer and no more: the last line is read alone so that a
  // short file shows as the end of the input reached before it.
  const size_t count = WholeTileCount();
  bool shortFile = false;
  for (int top = 0; top < tileRows; top += tileRowBand) {
    const int rows = std::min(tileRowBand, tileRows - top);
    const size_t values = size_t(rows) * size_t(tileCols);
    // With tileRows 10 and tileRowBand 4, bands start at 0, 4 and 8 with 4, 4 and 2 rows; only the
    // third is last, and it reads values - 1 numbers, then the final one alone.
    const bool last = top + rows == tileRows;
    reader.NextValues(band.get(), values - last);
    // Input already at its end before the final number is read means the file is short.
    shortFile = shortFile || (last && reader.AtEnd());
    if (last)
      band[values - 1] = reader.NextValue();
    SetWholeTileRows(top, rows, band.get());
  }
  // After the final number the reader must be at its end; anything left means more lines than
  // whole tiles.
  if (shortFile || !reader.AtEnd()) {
    ReportMap(path, QString(shortFile ? "it has fewer" : "it has more") + " lines than the picture has whole tiles (" +
                        QString::number(count) + ")");
    return false;
  }
  return true;
}

bool WriteTileMap(const QString &path, std::span<const int32_t> numbers) {
  return WriteOutput(path, "Saving the map…", 1, [numbers](ByteSink &sink) { return WriteMapLines(sink, numbers); });
}
