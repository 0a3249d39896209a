// The helper's work on the open file: recognise the format by content, refuse a file that
// is cut short or whose data cannot hold the picture it claims, decode. Says DoneMessage
// itself; gives the reason otherwise (None after a success).
#pragma once

#include "decoder/filewalk.h"
#include "platform/decoderprotocol.h"

DecodeFailure DecodeFile(ByteWindow &file);
