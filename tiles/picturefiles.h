// Reading pictures through the decoder helper and writing them as the window saves them.
// Each says what went wrong on standard error and returns false.
#pragma once

#include "tiles/arguments.h"

#include <QString>
#include <functional>

class ByteSink;

// Decodes the picture at path ("-": standard input) into slot at 24 bits, as the window
// opens a picture: through zirf-decode, with its limits and its reasons for refusing.
bool ReadPicture(int slot, const QString &path);

// The format a picture is written in: format when given, else the extension of path
// (PNG or BMP in any letter case). Nothing when neither tells.
std::optional<PictureFormat> ChosenFormat(const QString &path, PictureFormat format);

// Writes through writer to path ("-": standard output). A file is written beside path
// and moved over it only when complete, so a failure leaves any file at path as it was.
bool WriteOutput(const QString &path, const QString &progressText, int64_t progressTotal,
                 const std::function<bool(ByteSink &)> &writer);

// Writes the picture in slot to path as PNG or BMP, byte for byte as the window saves it.
bool WritePicture(int slot, const QString &path, PictureFormat format);
