// The helper's work on the file at descriptor 3: recognise the format by content, run the
// checks that still earn their place before decoding, decode. Says DoneMessage itself;
// gives the reason otherwise (None after a success).
#pragma once

#include "platform/decoderprotocol.h"

DecodeFailure DecodeFile();
