// Why a map file could not be read, in the words the window's warnings and the command
// line's messages give.
#pragma once

#include <QFile>
#include <QString>
#include <optional>

enum class MapFailure {
  NotFound,     // nothing is at the path
  NotAFile,     // a folder, a device, a FIFO or a socket
  NoPermission, // the file may not be read by this user
  Unreadable,   // the file could not be opened for another reason
  NoMemory,     // the memory to read it with could not be had
};

// The reason as the end of a sentence: "there is no such file".
QString MapFailureText(MapFailure failure);

// Opens the file at path for reading into file; a folder, a device or a FIFO is never
// opened, so nothing can block. The failure when it could not be opened.
std::optional<MapFailure> OpenMapFile(QFile &file, const QString &path);
