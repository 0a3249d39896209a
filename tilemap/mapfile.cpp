#include "tilemap/mapfile.h"

#include "app/state.h"
#include "platform/dialogs.h"
#include "platform/files.h"
#include "platform/imagelib.h"
#include "platform/pathtext.h"
#include "platform/saveprompts.h"
#include "tilemap/mapfailure.h"
#include "tilemap/mapformat.h"
#include "tilemap/tilemap.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <span>

namespace {

const QString mapFilters = "ZIRF Image MapData (*.zirf-map)|*.zirf-map";

// The path kept when its extension already is "zirf-map" in any letter case, lengthened otherwise.
QString WithMapExtension(const QString &path) { return HasExtension(path, "ZIRF-MAP") ? path : path + ".zirf-map"; }

// A warning box: ZIRF could not read the map "name.zirf-map": the reason.
void ReportMapFailure(const QString &path, MapFailure failure) {
  ShowWarning("Open failed",
              "ZIRF could not read the map \"" + QFileInfo(path).fileName() + "\": " + MapFailureText(failure) + ".");
}

} // namespace

void SaveMapAs() {
  if (!ImageExists(workImage))
    return;
  int chosenFilter = 0;
  const QString typed = AskSaveFileName("Please choose file to save..", "*.zirf-map", mapFilters, 0, chosenFilter);
  if (typed.isEmpty())
    return;
  const QString path = WithMapExtension(typed);
  if (!MayReplace(path))
    return;
  // A failed write leaves any file that was at path exactly as it was; so does running out
  // of memory, before anything is written. The numbers are gathered into reading order a
  // band of rows at a time, as they are written.
  const OwnedBytes<int32_t> band = AllocateTileNumbers(size_t(tileRowBand) * size_t(tileCols));
  const auto writeBands = [&band](ByteSink &sink) {
    MapLineWriter writer(sink);
    if (!writer.Ready())
      return false;
    for (int top = 0; top < tileRows; top += tileRowBand) {
      const int rows = std::min(tileRowBand, tileRows - top);
      GetWholeTileRows(top, rows, band.get());
      if (!writer.Add(std::span<const int32_t>(band.get(), size_t(rows) * size_t(tileCols))))
        return false;
    }
    return writer.Finish();
  };
  if (!band || !WriteFileSafely(path, writeBands))
    ReportSaveFailure(path);
}

void OpenMap(const QString &path) {
  if (!ImageExists(workImage))
    return;
  const QString chosen =
      path.isEmpty() ? AskOpenFileName("Please choose file to open..", "*.zirf-map", mapFilters, 0) : path;
  if (chosen.isEmpty())
    return;
  // A file that cannot be read leaves the map as it was and says why.
  QFile file;
  if (const std::optional<MapFailure> failure = OpenMapFile(file, chosen)) {
    ReportMapFailure(chosen, *failure);
    return;
  }
  // Lines beyond the last whole tile are never read; a short file leaves 0 in the rest.
  // Without the memory to read with, the map stays as it was.
  MapLineReader reader(file);
  const OwnedBytes<int32_t> band = AllocateTileNumbers(size_t(tileRowBand) * size_t(tileCols));
  if (!reader.Ready() || !band) {
    ReportMapFailure(chosen, MapFailure::NoMemory);
    return;
  }
  for (int top = 0; top < tileRows; top += tileRowBand) {
    const int rows = std::min(tileRowBand, tileRows - top);
    reader.NextValues(band.get(), size_t(rows) * size_t(tileCols));
    SetWholeTileRows(top, rows, band.get());
  }
  remapped = 1;
}
