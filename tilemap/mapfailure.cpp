/*
 * Sorts why a map file could not be opened, from the path's kind and the open error, into a
 * MapFailure, and turns each failure into the phrase shown to the user.
 */
#include "tilemap/mapfailure.h"

#include "platform/files.h"

QString MapFailureText(MapFailure failure) {
  switch (failure) {
  case MapFailure::NotFound:
    return "there is no such file";
  case MapFailure::NotAFile:
    return "it is a folder or a device, not a file";
  case MapFailure::NoPermission:
    return "you have no permission to read it";
  case MapFailure::Unreadable:
    // Unreadable falls through to the generic phrase at the end.
    break;
  case MapFailure::NoMemory:
    return "it needs more memory than is available";
  }
  return "it cannot be read";
}

std::optional<MapFailure> OpenMapFile(QFile &file, const QString &path) {
  // Checking the kind before opening keeps folders and devices from ever being opened.
  if (const PathKindValue kind = PathKind(path); kind != PathFile)
    return kind == PathMissing ? MapFailure::NotFound : MapFailure::NotAFile;
  file.setFileName(path);
  if (!file.open(QIODevice::ReadOnly))
    return file.error() == QFileDevice::PermissionsError ? MapFailure::NoPermission : MapFailure::Unreadable;
  return std::nullopt;
}
