/*
 * Warnings name only the file's last path part and the reason's text; an open reports nothing for
 * Cancelled or None, while a map failure always warns.
 */
#include "image/openfailure.h"

#include "image/failurereason.h"
#include "platform/dialogs.h"

#include <QFileInfo>

void ReportOpenFailure(const QString &path, DecodeFailure failure) {
  if (failure == DecodeFailure::Cancelled || failure == DecodeFailure::None)
    return;
  ShowWarning("Open failed",
              "ZIRF could not open \"" + QFileInfo(path).fileName() + "\": " + FailureReasonText(failure) + ".");
}

void ReportMapFailure(const QString &path, DecodeFailure failure) {
  ShowWarning("Open failed", "ZIRF could not read the map \"" + QFileInfo(path).fileName() +
                                 "\": " + FailureReasonText(failure) + ".");
}
