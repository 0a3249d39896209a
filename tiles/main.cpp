// zirf-tiles: the window's work on tile sheets from the command line.
#include "app/state.h"
#include "tilemap/tilemap.h"
#include "tiles/arguments.h"
#include "tiles/commands.h"
#include "tiles/messages.h"
#include "tiles/picturefiles.h"
#include "tiles/progressbar.h"

#include <QCoreApplication>
#include <cstdio>
#include <unistd.h>

namespace {

// Prints the complaint, then the usage text, on standard error and returns the usage status, 2, so
// every argument or output-name problem ends the same way.
int UsageError(const QString &error) {
  Complain(error);
  std::fputs(UsageText().toLocal8Bit().constData(), stderr);
  return ExitUsage;
}

// The picture output's format must be known before any work, and a picture is not
// poured onto a terminal.
int CheckOutput(const Invocation &invocation) {
  // Only grid add, grid remove, restore and arrange write a picture; for any other command the
  // last file name is not checked here.
  const bool writesPicture = invocation.command == Command::GridAdd || invocation.command == Command::GridRemove ||
                             invocation.command == Command::Restore || invocation.command == Command::Arrange;
  // The output is the last file name; with no files an empty name is checked instead.
  const QString &out = invocation.files.isEmpty() ? QString() : invocation.files.back();
  if (writesPicture && !ChosenFormat(out, invocation.format))
    return UsageError(out == "-" ? "writing to standard output needs --format png or --format bmp"
                                 : "cannot tell how to write " + FileName(out) +
                                       ": name it .png or .bmp, or give --format png or --format bmp");
  // Reached only once a format is known; a terminal gets the failure status, 1, rather than the
  // usage status.
  if (writesPicture && out == "-" && isatty(STDOUT_FILENO)) {
    Complain("refusing to write a picture to a terminal");
    return ExitFailed;
  }
  return ExitDone;
}

} // namespace

int main(int argc, char **argv) {
  QCoreApplication application(argc, argv); // finds zirf-decode beside the program
  const ParsedArguments parsed = ParseArguments(application.arguments().mid(1));
  const Invocation &invocation = parsed.invocation;
  if (!parsed.error.isEmpty())
    return UsageError(parsed.error);
  // Help and version print to standard output and return before any state is built; a failed flush
  // turns into the failure status.
  if (invocation.command == Command::Help || invocation.command == Command::Version) {
    std::fputs((invocation.command == Command::Help ? HelpText() : VersionText()).toLocal8Bit().constData(), stdout);
    return std::fflush(stdout) == 0 ? ExitDone : ExitFailed;
  }
  // Runs before any state or tile map is set up, so a bad output name fails before a picture is
  // read.
  if (const int status = CheckOutput(invocation); status != ExitDone)
    return status;
  AllowProgressBar(!invocation.quiet && isatty(STDERR_FILENO));
  // The start state and start tile map are set up once here, before dispatch, for every Run
  // function below.
  SetStartState();
  CreateStartTileMap();
  switch (invocation.command) {
  case Command::GridAdd:
  case Command::GridRemove:
    return RunGrid(invocation);
  case Command::Restore:
  case Command::Arrange:
    return RunRestore(invocation);
  case Command::Derive:
    return RunDerive(invocation);
  // Every command not matched above, after help and version have returned, goes to RunInfo.
  default:
    return RunInfo(invocation);
  }
}
