// grid add and grid remove: the window's Add Grid and Remove Grid on a picture just opened.
#include "app/state.h"
#include "grid/grid.h"
#include "platform/imagelib.h"
#include "tiles/commands.h"
#include "tiles/messages.h"
#include "tiles/picturefiles.h"

// Reads the picture into workImage, sets the shared tileSize and gridColor that the grid routines
// read, and runs the add or remove routine for 8 or 16 pixel tiles. It then writes the result.
// When the routine fails, it works out the sides the result would have, to tell the 32767-pixel
// limit from a lack of memory.
int RunGrid(const Invocation &invocation) {
  const QString &in = invocation.files[0], &out = invocation.files[1];
  if (!ReadPicture(workImage, in))
    return ExitFailed;
  const bool add = invocation.command == Command::GridAdd;
  tileSize = invocation.tileSize;
  if (invocation.gridColour)
    gridColor = *invocation.gridColour;
  const int from = add ? tileSize : tileSize + 1, to = add ? tileSize + 1 : tileSize;
  const bool done = tileSize == 8 ? (add ? AddGrid8() : RemoveGrid8()) : (add ? AddGrid16() : RemoveGrid16());
  if (!done) {
    // Whole tiles times the new pitch: a 31000-pixel side gaining a grid at tile 16 becomes 31000
    // / 16 * 17 = 32929, over maxImageSide.
    const bool tooLarge =
        ImageWidth(workImage) / from * to > maxImageSide || ImageHeight(workImage) / from * to > maxImageSide;
    Complain(
        "could not " + QString(add ? "add the grid to " : "remove the grid from ") + FileName(in) + ": " +
        (tooLarge ? "the picture would be larger than 32767 pixels a side" : "it needs more memory than is available"));
    return ExitFailed;
  }
  return WritePicture(workImage, out, invocation.format) ? ExitDone : ExitFailed;
}
