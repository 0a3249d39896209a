// Why a file could not be read, in plain words, for the window's warnings and the
// command line's messages alike.
#pragma once

#include "platform/decoderprotocol.h"

#include <QString>

// The reason as the end of a sentence: "the file is cut short".
QString FailureReasonText(DecodeFailure failure);
