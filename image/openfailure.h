// Telling the user that a file could not be opened, and why, in plain words.
#pragma once

#include "image/failurereason.h"
#include "platform/decoderprotocol.h"

#include <QString>

// A warning box: ZIRF could not open "name.png": the reason. Nothing for Cancelled.
void ReportOpenFailure(const QString &path, DecodeFailure failure);

// A warning box: ZIRF could not read the map "name.zirf-map": the reason.
void ReportMapFailure(const QString &path, DecodeFailure failure);
