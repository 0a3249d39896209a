/*
 * Asks before overwriting an existing file and warns when a save fails, through the program's
 * dialog helpers.
 */
#include "platform/saveprompts.h"

#include "platform/dialogs.h"
#include "platform/files.h"

bool MayReplace(const QString &path) {
  // The dialog appears only when PathKind reports a file; for anything else the || returns true
  // without asking.
  return PathKind(path) != PathFile ||
         AskYesNo("Confirm Save As", path + " already exists. Do you want to replace it?");
}

void ReportSaveFailure(const QString &path) {
  ShowWarning("Save failed", "Could not write " + path + ".\nAny file that was already there is unchanged.");
}
