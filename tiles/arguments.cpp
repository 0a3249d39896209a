/*
 * Turns the words after the program's name into an Invocation, or a usage error in plain words.
 * ParseArguments answers --help and --version first, then finds the command form whose words begin
 * the line. TakeRest reads the options and files after those words against that form. The form
 * says how many files the command needs and which options it accepts. The help, usage and version
 * texts sit at the end.
 */
#include "tiles/arguments.h"

#include "platform/colour.h"

#include <array>

namespace {

// Which options each command takes.
enum Option : unsigned { TileOption = 1, GridOption = 2, ColourOption = 4, FormatOption = 8 };

// One entry per command: its words, the command, the exact number of files and the bit set of
// options it accepts.
struct CommandForm {
  const char *words; // the command as typed
  Command command;
  int files; // how many files it names
  unsigned options;
};

// Tried in order by comparing each form's words with the leading arguments; the first match wins.
constexpr std::array commandForms = {
    CommandForm{"grid add", Command::GridAdd, 2, TileOption | ColourOption | FormatOption},
    CommandForm{"grid remove", Command::GridRemove, 2, TileOption | FormatOption},
    CommandForm{"restore", Command::Restore, 3, TileOption | GridOption | FormatOption},
    CommandForm{"arrange", Command::Arrange, 3, TileOption | GridOption | FormatOption},
    CommandForm{"derive", Command::Derive, 3, TileOption | GridOption},
    CommandForm{"info", Command::Info, 1, GridOption},
};

// "RRGGBB" or "#RRGGBB" in hexadecimal digits.
std::optional<int32_t> ParseColour(QString text) {
  if (text.startsWith('#'))
    text.remove(0, 1);
  bool ok = false;
  const uint value = text.toUInt(&ok, 16);
  // A sign is refused outright: "+ABCDE" has six characters, so the size test alone would let it
  // pass.
  if (!ok || text.size() != 6 || text.startsWith('+') || text.startsWith('-'))
    return std::nullopt;
  // The three bytes go to PackColour red first: "FF8000" gives 255, 128 and 0.
  return PackColour(int(value >> 16 & 0xFF), int(value >> 8 & 0xFF), int(value & 0xFF));
}

// Applies one option with its value; the reason it cannot, or empty.
QString TakeOption(const QString &name, const QString &value, const CommandForm &form, Invocation &invocation) {
  const auto refused = [&](unsigned option) { return !(form.options & option); };
  // An option this command does not accept falls to the last branch, so the message names the
  // command rather than calling the option unknown.
  if (name == "--tile" && !refused(TileOption)) {
    if (value != "8" && value != "16")
      return "--tile takes 8 or 16, not '" + value + "'";
    invocation.tileSize = value.toInt();
  } else if (name == "--color" && !refused(ColourOption)) {
    const std::optional<int32_t> colour = ParseColour(value);
    if (!colour)
      return "--color takes six hexadecimal digits RRGGBB, not '" + value + "'";
    invocation.gridColour = colour;
  } else if (name == "--format" && !refused(FormatOption)) {
    if (value != "png" && value != "bmp")
      return "--format takes png or bmp, not '" + value + "'";
    invocation.format = value == "png" ? PictureFormat::Png : PictureFormat::Bmp;
  } else {
    return "'" + QString(form.words) + "' takes no option " + name;
  }
  return {};
}

// Must list the same names TakeOption handles: a name missing here is reported as unknown before
// TakeOption sees it.
bool TakesValue(const QString &name) { return name == "--tile" || name == "--color" || name == "--format"; }

// The options and files after the command's words.
QString TakeRest(const QStringList &rest, const CommandForm &form, Invocation &invocation) {
  bool optionsEnded = false;
  for (qsizetype k = 0; k < rest.size(); ++k) {
    const QString &argument = rest[k];
    // A lone "-" is a file, standard input or output. Once "--" has been seen, every argument is a
    // file, even "-x".
    if (optionsEnded || argument == "-" || !argument.startsWith('-')) {
      invocation.files << argument;
    } else if (argument == "--") {
      optionsEnded = true;
    } else if (argument == "--grid") {
      if (!(form.options & GridOption))
        return "'" + QString(form.words) + "' takes no option --grid";
      invocation.gridOn = 1;
    } else if (argument == "--quiet" || argument == "-q") {
      invocation.quiet = true;
    } else {
      // "--tile=8" splits at the first '='. "--tile 8" has no '=', so its value is the next
      // argument, consumed by the ++k below.
      const qsizetype equals = argument.indexOf('=');
      const QString name = equals < 0 ? argument : argument.left(equals);
      if (!TakesValue(name))
        return "unknown option " + argument;
      if (equals < 0 && k + 1 == rest.size())
        return name + " needs a value";
      const QString value = equals < 0 ? rest[++k] : argument.mid(equals + 1);
      if (const QString error = TakeOption(name, value, form, invocation); !error.isEmpty())
        return error;
    }
  }
  // Counted only after every argument is read, so options may stand between or after the files.
  if (invocation.files.size() != form.files)
    return "'" + QString(form.words) + "' takes " + QString::number(form.files) +
           (form.files == 1 ? " file" : " files") + ", not " + QString::number(invocation.files.size());
  // The last file of every command but info is its output, so only the others count as inputs.
  // "restore - MAP -" is accepted, "restore - - OUT" is not.
  const QStringList inputs = form.command == Command::Info ? invocation.files : invocation.files.mid(0, form.files - 1);
  if (inputs.count("-") > 1)
    return "standard input can be read only once";
  return {};
}

} // namespace

ParsedArguments ParseArguments(const QStringList &arguments) {
  ParsedArguments parsed;
  Invocation &invocation = parsed.invocation;
  // Searched across the whole line, so "--help" anywhere wins over a bad command or bad options.
  if (arguments.contains("--help") || arguments.contains("-h")) {
    invocation.command = Command::Help;
    return parsed;
  }
  if (arguments.contains("--version")) {
    invocation.command = Command::Version;
    return parsed;
  }
  if (arguments.isEmpty()) {
    parsed.error = "no command given";
    return parsed;
  }
  for (const CommandForm &form : commandForms) {
    const QStringList words = QString(form.words).split(' ');
    // Compares the form's words with the same number of leading arguments, so "grid" alone or
    // "grid foo" matches no form.
    if (arguments.mid(0, words.size()) != words)
      continue;
    invocation.command = form.command;
    parsed.error = TakeRest(arguments.mid(words.size()), form, invocation);
    return parsed;
  }
  // A first word of "grid" with no valid second word gets its own message, naming the two words
  // that may follow.
  parsed.error = arguments[0] == "grid" ? "'grid' is followed by 'add' or 'remove'"
                                        : "'" + arguments[0] + "' is not a zirf-tiles command";
  return parsed;
}

QString UsageText() {
  return "usage: zirf-tiles grid add [--tile 8|16] [--color RRGGBB] [--format png|bmp] IN OUT\n"
         "   or: zirf-tiles grid remove [--tile 8|16] [--format png|bmp] IN OUT\n"
         "   or: zirf-tiles restore [--tile 8|16] [--grid] [--format png|bmp] IN MAP OUT\n"
         "   or: zirf-tiles arrange [--tile 8|16] [--grid] [--format png|bmp] HOME MAP OUT\n"
         "   or: zirf-tiles derive [--tile 8|16] [--grid] ORIGINAL REARRANGED MAP\n"
         "   or: zirf-tiles info [--grid] IN\n"
         "   or: zirf-tiles --help | --version\n";
}

QString HelpText() {
  return UsageText() + "\n"
                       "Works on tile sheets as the ZIRF window does, without a window.\n"
                       "\n"
                       "Commands:\n"
                       "  grid add      insert a one-pixel grid line after every tile\n"
                       "  grid remove   take the grid line after every tile out again\n"
                       "  restore       put every tile of IN back home by the tile map MAP\n"
                       "  arrange       lay the tiles of HOME out as MAP says (restore's inverse)\n"
                       "  derive        write the MAP that restores REARRANGED to ORIGINAL\n"
                       "  info          size, depth, whole, partial and distinct tiles of IN\n"
                       "\n"
                       "Options:\n"
                       "  --tile 8|16       tile size (default 16)\n"
                       "  --grid            the pictures carry the grid (tiles 9 or 17 pixels apart)\n"
                       "  --color RRGGBB    colour of the grid added (default FF00FF, magenta)\n"
                       "  --format png|bmp  how OUT is written; by default its extension decides\n"
                       "  -q, --quiet       no progress bar\n"
                       "  -h, --help        show this help and exit\n"
                       "      --version     show the version and exit\n"
                       "\n"
                       "A file named - is standard input, or standard output for OUT and MAP.\n"
                       "Outputs replace an existing file only once they are complete.\n"
                       "Exit status: 0 done, 1 the work failed, 2 wrong arguments.\n"
                       "See zirf-tiles(1).\n";
}

// ZIRF_VERSION has to expand to a string literal for it to be joined to its neighbours at compile
// time.
QString VersionText() { return "zirf-tiles (ZIRF) " ZIRF_VERSION "\n"; }
