// The four formats the helper reads, each straight into the shared pixels where it can.
// Each returns None after SendDone, or the reason it failed.
#pragma once

#include "platform/decoderprotocol.h"

enum class FileFormat { Bmp, Gif, Jpeg, Png, Other };

// By the file's first bytes, never by its name.
FileFormat SniffFormat();

// libpng: 16-bit samples narrowed while decoding, text and colour-profile chunks skipped.
DecodeFailure DecodePng();
// libjpeg: rows written as red, green and blue straight into the shared pixels.
DecodeFailure DecodeJpeg();
// Qt's readers, forced to the sniffed format; 16-bit BMPs are read here with every
// channel scaled to the full range.
DecodeFailure DecodeWithQt(FileFormat format);
