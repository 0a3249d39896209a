// Telling the user that a file could not be opened, and why, in plain words.
#pragma once

#include "platform/decoderprotocol.h"

#include <QString>

// The reason as the end of a sentence: "the file is cut short".
QString FailureReasonText(DecodeFailure failure);

// A warning box: ZIRF could not open "name.png": the reason. Nothing for Cancelled.
void ReportOpenFailure(const QString &path, DecodeFailure failure);
