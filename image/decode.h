// Reading a picture file: the only place picture files are read.
#pragma once

#include "platform/decoderprotocol.h"

#include <QString>

// Decodes the first picture in the file at path into slot as an image of the picture's
// size at depth bits (24: red, green, blue; 32 adds alpha 255). Transparent pixels are
// laid over black. The decoding runs in the helper program under limits of time and
// memory; only regular files are read, only BMP, JPEG, PNG and GIF by their content, no
// side may exceed maxImageSide, and a file cut short is refused. An open that runs for
// half a second shows a progress window whose Cancel, like the main window's close box,
// ends it. True on success; on failure the slot is left as it was and LastDecodeFailure
// says why.
bool DecodeImageFile(int slot, const QString &path, int depth);

// Why the last DecodeImageFile failed; None after a success.
DecodeFailure LastDecodeFailure();
