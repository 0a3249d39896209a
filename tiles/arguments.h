// The command line of zirf-tiles: a command, its options and its files.
#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

enum class Command { GridAdd, GridRemove, Restore, Arrange, Derive, Info, Help, Version };

// How a picture written is encoded: by its file name's extension unless --format says.
enum class PictureFormat { ByName, Png, Bmp };

struct Invocation {
  Command command = Command::Help;
  int tileSize = 16;                 // --tile 8|16
  int gridOn = 0;                    // --grid: the pictures carry the one-pixel grid
  std::optional<int32_t> gridColour; // --color RRGGBB, packed as the window packs colours
  PictureFormat format = PictureFormat::ByName;
  bool quiet = false; // --quiet: no progress bar
  QStringList files;  // in the order the command names them; "-" for standard input or output
};

// The invocation, or the reason the arguments make none (a usage error).
struct ParsedArguments {
  Invocation invocation;
  QString error; // empty when the arguments are sound
};

// Takes the arguments after the program's name. Options may stand anywhere after the
// command, as "--tile 8" or "--tile=8"; "--" ends them. --help and --version win over
// everything else.
ParsedArguments ParseArguments(const QStringList &arguments);

// The usage lines printed with a usage error, and the whole help of --help.
QString UsageText();
QString HelpText();
QString VersionText();
