#include "app/dropped.h"

#include "app/history.h"
#include "app/mainwindow.h"
#include "app/state.h"
#include "image/navigate.h"
#include "image/openimage.h"
#include "image/view.h"
#include "platform/pathtext.h"
#include "tilemap/mapfile.h"
#include "tilemap/mapstep.h"

QString FirstDroppedPath(const QString &files) { return files.left(files.indexOf(QChar(10))); }

void OpenDroppedFile(const QString &files) { OpenDroppedFiles({FirstDroppedPath(files)}); }

void OpenDroppedFiles(const QStringList &paths) {
  // Only the first file counts; it is opened by its extension, never by its content.
  const QString first = paths.value(0);
  if (HasExtension(first, "ZIRF-MAP")) {
    RunStep(MapStep(false), [&] { OpenMap(first); });
  } else if (!first.isEmpty()) { // an empty path would make OpenImage ask for a file
    const bool opened = OpenImage(first);
    if (opened)
      ClearHistory(); // a new picture, a new history; a failed open keeps both
    zoom = 1;
    RefreshView();
    if (opened)
      ShowPictureEdge(-1, -1); // a new picture is shown from its top left
  }
  UpdateControls();
}
