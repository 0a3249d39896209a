// The four formats the helper reads, each straight into the shared pixels where it can.
// Each returns None after SendDone, or the reason it failed.
#pragma once

#include "decoder/filewalk.h"
#include "platform/decoderprotocol.h"

// libpng: 16-bit samples narrowed while decoding, text and colour-profile chunks skipped.
DecodeFailure DecodePng();
// libjpeg: rows written as red, green and blue straight into the shared pixels.
DecodeFailure DecodeJpeg();
// Qt's readers, forced to the sniffed format; 16-bit BMPs are read here with every
// channel scaled to the full range.
DecodeFailure DecodeWithQt(FileFormat format, ByteWindow &file);
