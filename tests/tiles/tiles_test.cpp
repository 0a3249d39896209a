// zirf-tiles as a user runs it: round trips on random sheets, the same bytes as the
// window's own procedures, and every kind of failure with its status and one line.
#include "app/state.h"
#include "grid/grid.h"
#include "image/bmpwriter.h"
#include "image/openimage.h"
#include "image/pngwriter.h"
#include "platform/colour.h"
#include "platform/files.h"
#include "platform/imagelib.h"
#include "tests/image/hostilefiles.h"
#include "tests/support/apptest.h"
#include "tilemap/mapfile.h"
#include "tilemap/resetcommands.h"
#include "tilemap/tilemap.h"

#include <QDir>
#include <QProcess>
#include <algorithm>
#include <numeric>
#include <random>
#include <vector>

using ZirfTiles = AppTest;

namespace {

// Status stays -1 unless the program exits normally, so a crash or a run that outlasts the wait
// never matches an expected 0, 1 or 2.
struct Outcome {
  int status = -1;
  QByteArray out, err;
};

// Starts the zirf-tiles program with arguments, feeds input on standard input, waits up to 60
// seconds, and collects the exit code and both output streams.
Outcome RunTiles(const QStringList &arguments, const QByteArray &input = {}) {
  QProcess process;
  process.start(ZIRF_TILES_PROGRAM, arguments);
  process.write(input);
  // Closing the write channel gives a command that reads "-" an end of input; without it that
  // command could wait until the timeout.
  process.closeWriteChannel();
  process.waitForFinished(60000);
  Outcome run;
  run.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
  run.out = process.readAllStandardOutput();
  run.err = process.readAllStandardError();
  return run;
}

// The bytes the window writes for picture (RGB888 or RGBA8888).
QByteArray SavedBytes(const QImage &picture, bool png = true) {
  // Puts a copy of picture in a fresh image slot and encodes it with the same PNG or BMP writer
  // the window uses, then frees the slot; files written this way are what both the program and the
  // window open.
  const int slot = AllocateImageNumber();
  AdoptImage(slot, QImage(picture));
  BufferSink sink;
  EXPECT_TRUE(png ? WritePng(sink, slot) : WriteBmp(sink, slot));
  FreeImage(slot);
  return QByteArray(reinterpret_cast<const char *>(sink.bytes.data()), qsizetype(sink.bytes.size()));
}

// Encodes the current work image the way the window would save it; this is the reference the
// command line's output must equal byte for byte.
QByteArray WorkImageBytes(bool png = true) {
  BufferSink sink;
  EXPECT_TRUE(png ? WritePng(sink, workImage) : WriteBmp(sink, workImage));
  return QByteArray(reinterpret_cast<const char *>(sink.bytes.data()), qsizetype(sink.bytes.size()));
}

// One decimal number per line with CRLF endings, so {0, -2} becomes "0\r\n-2\r\n"; derived maps
// are compared against this text byte for byte.
QByteArray MapText(const std::vector<int32_t> &numbers) {
  QByteArray text;
  for (int32_t number : numbers)
    text += QByteArray::number(number) + "\r\n";
  return text;
}

// A sheet of random tiles at 24 bits. With kinds > 0 every whole tile is one of that
// many random tiles, so many tiles are equal. With a grid every line after a tile is
// one colour; the partial tiles at the edges are random.
QImage RandomSheet(int width, int height, int tileSize, int gridOn, int kinds, unsigned seed) {
  std::mt19937 random(seed);
  const int pitch = tileSize + gridOn;
  // max(kinds, 1) keeps the pattern image one tile high when kinds is 0, where it is never read.
  QImage kindTiles(pitch, pitch * std::max(kinds, 1), QImage::Format_RGB888);
  for (int y = 0; y < kindTiles.height(); ++y)
    for (int x = 0; x < pitch; ++x)
      kindTiles.setPixel(x, y, qRgb(int(random() % 256), int(random() % 256), int(random() % 256)));
  QImage sheet(width, height, QImage::Format_RGB888);
  // Only whole tiles are counted: a width of 16 * 7 + 5 at pitch 16 gives 7 columns, and the last
  // 5 pixel columns keep their random colour.
  const int cols = width / pitch, rows = height / pitch;
  std::vector<int> kindOf(size_t(cols * rows));
  for (int &kind : kindOf)
    kind = kinds > 0 ? int(random() % unsigned(kinds)) : 0;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const int col = x / pitch, row = y / pitch;
      // Three random numbers are drawn for every pixel even when the colour is replaced, so the
      // sequence, and with it the sheet, depends only on the seed and the sizes.
      QRgb colour = qRgb(int(random() % 256), int(random() % 256), int(random() % 256));
      // With tileSize 16 the pitch is 17 and x % 17 == 16 is the grid column after each tile; this
      // test comes first, so grid lines in the partial edges are grid-coloured too. The col and
      // row bounds keep kindOf from being read for partial tiles.
      if (gridOn && (x % pitch == tileSize || y % pitch == tileSize))
        colour = qRgb(255, 0, 255);
      else if (kinds > 0 && col < cols && row < rows)
        colour = kindTiles.pixel(x % pitch, kindOf[size_t(row * cols + col)] * pitch + y % pitch);
      sheet.setPixel(x, y, colour);
    }
  return sheet;
}

struct SheetCase {
  const char *name;
  int tileSize, gridOn, width, height, kinds;
  // When false, the shuffled numbers are replaced by values in -4..4, and the round trips below
  // are still expected to give back the sheet.
  bool permutation; // else the map holds numbers with repeats and negatives, as any file may
};

// Each case adds one difficulty: partial edges, repeated tiles, a grid, or a map that is not a
// permutation.
const std::vector<SheetCase> sheetCases = {
    {"16, partial edges", 16, 0, 16 * 7 + 5, 16 * 4 + 11, 0, true},
    {"8, many equal tiles", 8, 0, 8 * 9 + 3, 8 * 6, 3, true},
    {"16 with grid, partial edges", 16, 1, 17 * 5 + 9, 17 * 3 + 4, 0, true},
    {"8 with grid, many equal tiles", 8, 1, 9 * 8, 9 * 5 + 1, 2, true},
    {"8, a map with repeated and negative numbers", 8, 0, 8 * 5 + 7, 8 * 4, 0, false},
};

QStringList TileOptions(const SheetCase &c) {
  QStringList options{"--tile", QString::number(c.tileSize)};
  if (c.gridOn)
    options << "--grid";
  return options;
}

} // namespace

TEST_F(ZirfTiles, ArrangeRestoreAndDeriveGiveBackTheSheetByteForByte) {
  for (const SheetCase &c : sheetCases) {
    SCOPED_TRACE(c.name);
    const QByteArray home = SavedBytes(RandomSheet(c.width, c.height, c.tileSize, c.gridOn, c.kinds, 7));
    const int pitch = c.tileSize + c.gridOn;
    // One map line per whole tile; the partial edges have no line.
    const size_t count = size_t(c.width / pitch) * size_t(c.height / pitch);
    std::mt19937 random(11);
    std::vector<int32_t> numbers(count);
    std::iota(numbers.begin(), numbers.end(), 0);
    std::shuffle(numbers.begin(), numbers.end(), random);
    // random() % 9 gives 0..8, so each number becomes -4..4.
    if (!c.permutation)
      for (int32_t &number : numbers)
        number = int32_t(random() % 9) - 4;
    const QString homePath = TempPath("home.png"), mapPath = TempPath("sheet.zirf-map");
    WriteBytes(homePath, home);
    WriteBytes(mapPath, MapText(numbers));
    const QString arranged = TempPath("arranged.png"), back = TempPath("back.png");
    const QStringList options = TileOptions(c);

    ASSERT_EQ(RunTiles(QStringList{"arrange"} + options + QStringList{homePath, mapPath, arranged}).status, 0);
    // A differing result shows the map moved at least one tile.
    EXPECT_NE(FileBytes(arranged), home);
    ASSERT_EQ(RunTiles(QStringList{"restore"} + options + QStringList{arranged, mapPath, back}).status, 0);
    EXPECT_EQ(FileBytes(back), home) << "arrange then restore";

    const QString derived = TempPath("derived.zirf-map");
    // A successful derive prints nothing on either stream.
    const Outcome derive = RunTiles(QStringList{"derive"} + options + QStringList{homePath, arranged, derived});
    ASSERT_EQ(derive.status, 0) << derive.err.toStdString();
    EXPECT_TRUE(derive.err.isEmpty() && derive.out.isEmpty());
    ASSERT_EQ(RunTiles(QStringList{"restore"} + options + QStringList{arranged, derived, back}).status, 0);
    EXPECT_EQ(FileBytes(back), home) << "derive then restore";
    // Only with all tiles distinct and a permutation map is the map unique; otherwise the derived
    // map may differ from numbers, and only the restored sheet is checked.
    if (c.kinds == 0 && c.permutation) {
      EXPECT_EQ(FileBytes(derived), MapText(numbers)) << "distinct tiles have one map";
    }

    std::vector<int32_t> identity(count);
    std::iota(identity.begin(), identity.end(), 0);
    // A sheet derived against itself gives the identity 0, 1, ..., count - 1.
    ASSERT_EQ(RunTiles(QStringList{"derive"} + options + QStringList{homePath, homePath, derived}).status, 0);
    EXPECT_EQ(FileBytes(derived), MapText(identity)) << "a sheet with itself";
  }
}

TEST_F(ZirfTiles, DeriveGivesEqualTilesTheirCopiesInReadingOrder) {
  // Tiles a, b, a, a of the original; the rearranged sheet holds a, a, b, a. The a at 0
  // gets the first a (0), the a at 1 the second (2), b gets 1, the last a gets 3.
  QImage original(32, 8, QImage::Format_RGB888), rearranged(32, 8, QImage::Format_RGB888);
  const QRgb a = qRgb(10, 20, 30), b = qRgb(200, 100, 0);
  const QRgb originalTiles[] = {a, b, a, a}, rearrangedTiles[] = {a, a, b, a};
  for (int x = 0; x < 32; ++x)
    for (int y = 0; y < 8; ++y) {
      original.setPixel(x, y, originalTiles[x / 8]);
      rearranged.setPixel(x, y, rearrangedTiles[x / 8]);
    }
  WriteBytes(TempPath("o.png"), SavedBytes(original));
  WriteBytes(TempPath("r.png"), SavedBytes(rearranged));
  // The option is also accepted in the --tile=8 form.
  ASSERT_EQ(RunTiles({"derive", "--tile=8", TempPath("o.png"), TempPath("r.png"), TempPath("m")}).status, 0);
  EXPECT_EQ(FileBytes(TempPath("m")), MapText({0, 2, 1, 3}));
}

TEST_F(ZirfTiles, WritesTheBytesTheWindowSavesAfterTheSameSteps) {
  const QString in = TempPath("in.png"), map = TempPath("in.zirf-map");
  WriteBytes(in, SavedBytes(RandomSheet(8 * 9 + 5, 8 * 7 + 3, 8, 0, 0, 3)));
  // The sheet is 77 x 59, so at 8 it has 9 x 7 = 63 whole tiles; the window opens this 9-line map
  // and the command line gets the padded full map, and the two results must agree.
  WriteBytes(map, MapText({5, -3, 5, 70000, 0, 2, 2, 1, 9})); // short of 63 lines: the rest read as 0
  const QString full = TempPath("full.zirf-map");
  std::vector<int32_t> numbers = {5, -3, 5, 70000, 0, 2, 2, 1, 9};
  numbers.resize(63, 0);
  WriteBytes(full, MapText(numbers));
  struct Step {
    const char *name;
    QStringList arguments; // OUT is appended
    std::function<void()> window;
    bool png;
  };
  // tileSize is set before InitTileMap so the map is built for 8-pixel tiles before the map file
  // is opened and the tiles are put back.
  const auto restore = [&map] { // open the map, then Reset Map
    tileSize = 8;
    InitTileMap();
    OpenMap(map);
    RestoreTiles();
  };
  const std::vector<Step> steps = {
      {"grid add 8 in green",
       {"grid", "add", "--tile", "8", "--color", "00FF00", in},
       [] {
         // Matches --color 00FF00 so both sides draw the grid in the same green.
         gridColor = PackColour(0, 255, 0);
         AddGrid8();
       },
       true},
      {"grid add 16, BMP", {"grid", "add", in}, [] { AddGrid16(); }, false},
      {"grid remove 16", {"grid", "remove", in}, [] { RemoveGrid16(); }, true},
      {"restore 8", {"restore", "--tile", "8", in, full}, restore, true},
      {"restore 8, BMP", {"restore", "--tile", "8", in, full}, restore, false},
  };
  for (const Step &step : steps) {
    SCOPED_TRACE(step.name);
    // Each step starts from a freshly opened sheet and a magenta grid colour, so no step sees the
    // work image or colour left by the one before.
    OpenImage(in); // the window's own open, through the helper
    gridColor = PackColour(255, 0, 255);
    step.window();
    const QString out = TempPath(step.png ? "out.png" : "out.bmp");
    const Outcome run = RunTiles(step.arguments + QStringList{out});
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_EQ(FileBytes(out), WorkImageBytes(step.png));
    // "-" as OUT sends the picture to standard output, where --format picks the encoding; the
    // bytes must equal those of the file.
    const Outcome piped = RunTiles(step.arguments + QStringList{"--format", step.png ? "png" : "bmp", "-"});
    EXPECT_EQ(piped.out, WorkImageBytes(step.png)) << "on standard output";
  }
}

TEST_F(ZirfTiles, ReadsPicturesAndMapsFromStandardInput) {
  const QByteArray sheet = SavedBytes(RandomSheet(48, 32, 16, 0, 0, 5));
  WriteBytes(TempPath("sheet.png"), sheet);
  // The picture comes from standard input and the map is read from a PNG file, which has more
  // lines than the 6 tiles, so the run fails with status 1.
  const Outcome restored = RunTiles({"restore", "-", TempPath("sheet.png"), "--format", "png", "-"}, sheet);
  EXPECT_EQ(restored.status, 1) << "the map is a picture: it has more lines than tiles";
  // The identity map 0..5 for the 3 x 2 tiles of 16 must give back the piped sheet's bytes
  // unchanged.
  const Outcome fromPipe =
      RunTiles({"restore", TempPath("sheet.png"), "-", "--format=png", "-"}, MapText({0, 1, 2, 3, 4, 5}));
  EXPECT_EQ(fromPipe.status, 0);
  EXPECT_EQ(fromPipe.out, sheet);
  const Outcome info = RunTiles({"info", "-"}, sheet);
  EXPECT_EQ(info.status, 0);
  // 48 x 32 splits into 6 x 4 tiles of 8 and 3 x 2 tiles of 16; the random pixels make every tile
  // distinct.
  EXPECT_EQ(info.out, "size: 48 x 32 pixels\ndepth: 24 bits\n"
                      "8x8 tiles: 6 x 4 whole (24), 0 partial, 24 distinct\n"
                      "16x16 tiles: 3 x 2 whole (6), 0 partial, 6 distinct\n");
}

TEST_F(ZirfTiles, EveryFailureSaysWhyOnOneLineAndWritesNothing) {
  const QString home = TempPath("home.png"), map = TempPath("home.zirf-map");
  WriteBytes(home, SavedBytes(RandomSheet(64, 32, 16, 0, 0, 9))); // 8 tiles of 16
  WriteBytes(map, MapText({7, 6, 5, 4, 3, 2, 1, 0}));
  WriteBytes(TempPath("short.zirf-map"), MapText({1, 0}));
  WriteBytes(TempPath("long.zirf-map"), MapText({7, 6, 5, 4, 3, 2, 1, 0, 8}));
  WriteBytes(TempPath("text.png"), "not a picture\n");
  // Two pictures from the hostile-file helpers: one whose header claims 32767 x 32767, one
  // claiming a width of 32768; the cases expect different messages for them.
  WriteBytes(TempPath("claiming.png"), PngClaiming(32767, 32767));
  WriteBytes(TempPath("wide.png"), PngClaiming(32768, 1));
  QImage edited = RandomSheet(64, 32, 16, 0, 0, 9);
  // 20 / 16 = 1 and 3 / 16 = 0 put this pixel in tile (1,0); 50 / 16 = 3 and 20 / 16 = 1 put the
  // next in (3,1). These are the two tiles the derive failure must name.
  edited.setPixel(20, 3, qRgb(1, 2, 3));  // tile (1,0)
  edited.setPixel(50, 20, qRgb(1, 2, 3)); // tile (3,1)
  WriteBytes(TempPath("edited.png"), SavedBytes(edited));
  WriteBytes(TempPath("other.png"), SavedBytes(RandomSheet(64, 48, 16, 0, 0, 9)));
  QDir().mkdir(TempPath("folder.png"));
  const QString out = TempPath("out.png"), outMap = TempPath("out.zirf-map");
  // Both outputs exist beforehand with known contents, so every case can check that a failure
  // overwrote neither.
  WriteBytes(out, "kept");
  WriteBytes(outMap, "kept");

  struct FailureCase {
    const char *name;
    QStringList arguments;
    int status;
    QString says;
  };
  const QString missing = TempPath("missing.png");
  const std::vector<FailureCase> cases = {
      {"missing input", {"grid", "add", missing, out}, 1, "could not open \"" + missing + "\": there is no such file"},
      {"a folder", {"info", TempPath("folder.png")}, 1, "it is a folder or a device, not a file"},
      {"not a picture", {"restore", TempPath("text.png"), map, out}, 1, "it is not a picture ZIRF reads"},
      {"a header claiming 32767 x 32767", {"grid", "remove", TempPath("claiming.png"), out}, 1, "could not open"},
      {"wider than 32767", {"arrange", TempPath("wide.png"), map, out}, 1, "larger than 32767 pixels a side"},
      {"a short map",
       {"restore", home, TempPath("short.zirf-map"), out},
       1,
       "it has fewer lines than the picture has whole tiles (8)"},
      {"a long map",
       {"arrange", home, TempPath("long.zirf-map"), out},
       1,
       "it has more lines than the picture has whole tiles (8)"},
      {"a missing map", {"restore", home, TempPath("none.zirf-map"), out}, 1, "could not read the map"},
      {"not a rearrangement",
       {"derive", home, TempPath("edited.png"), outMap},
       1,
       "is not a rearrangement of \"" + home + "\": 2 tiles are not among its tiles, at (column,row) (1,0) (3,1)"},
      {"another size",
       {"derive", home, TempPath("other.png"), outMap},
       1,
       "it is 64 x 48 pixels, the original 64 x 32"},
      {"OUT in a missing folder", {"grid", "add", home, TempPath("none/out.png")}, 1, "could not write"},
      {"OUT a folder",
       {"grid", "add", home, TempPath("folder.png")},
       1,
       "any file that was already there is unchanged"},
      {"grid too wide",
       {"grid", "add", "--tile", "8", TempPath("wide8.png"), out},
       1,
       "larger than 32767 pixels a side"},
      {"no command", {}, 2, "no command given"},
      {"unknown command", {"shuffle", home, out}, 2, "'shuffle' is not a zirf-tiles command"},
      {"a tile of 12", {"grid", "add", "--tile", "12", home, out}, 2, "--tile takes 8 or 16"},
      {"a bad colour", {"grid", "add", "--color", "red", home, out}, 2, "--color takes six hexadecimal digits"},
      {"an option of another command",
       {"derive", "--color", "00FF00", home, home, outMap},
       2,
       "takes no option --color"},
      {"--grid to grid add", {"grid", "add", "--grid", home, out}, 2, "'grid add' takes no option --grid"},
      {"an unknown option", {"info", "--fast", home}, 2, "unknown option --fast"},
      {"too few files", {"restore", home, out}, 2, "'restore' takes 3 files, not 2"},
      {"OUT of no known format", {"grid", "add", home, TempPath("out.gif")}, 2, "cannot tell how to write"},
      {"standard input twice", {"derive", "-", "-", outMap}, 2, "standard input can be read only once"},
  };
  // A sheet whose 8x8 grid would pass 32767 pixels a side: 3650 tiles of 8 make 32850.
  QImage wide8(3650 * 8, 8, QImage::Format_RGB888);
  // 3650 * 8 = 29200 pixels fits the limit, but with a line after each tile the width would be
  // 3650 * 9 = 32850.
  wide8.fill(Qt::black);
  WriteBytes(TempPath("wide8.png"), SavedBytes(wide8));
  // The listing is taken after every fixture is written, wide8.png included, and it lists hidden
  // entries too, so any file a failing run leaves behind shows up as a difference.
  const QStringList before = QDir(TempPath("")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
  for (const FailureCase &c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome run = RunTiles(c.arguments);
    EXPECT_EQ(run.status, c.status);
    const QString err = QString::fromLocal8Bit(run.err);
    EXPECT_TRUE(err.startsWith("zirf-tiles: ")) << err.toStdString();
    // Only the first line of standard error has to carry the reason.
    EXPECT_TRUE(err.section('\n', 0, 0).contains(c.says)) << err.toStdString();
    // A failed job (status 1) writes exactly one line; wrong arguments (status 2) add the usage
    // text after the reason.
    if (c.status == 1)
      EXPECT_EQ(err.count('\n'), 1) << "one line: " << err.toStdString();
    else
      EXPECT_TRUE(err.contains("\nusage: zirf-tiles ")) << "usage follows: " << err.toStdString();
    EXPECT_TRUE(run.out.isEmpty());
    EXPECT_EQ(FileBytes(out), "kept");
    EXPECT_EQ(FileBytes(outMap), "kept");
    // The directory must list the same entries as before the run.
    EXPECT_EQ(QDir(TempPath("")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), before)
        << "nothing left behind";
  }
}

TEST_F(ZirfTiles, HelpAndVersionGoToStandardOutput) {
  // --help after a command prints that command's usage and exits with 0.
  const Outcome help = RunTiles({"grid", "add", "--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_TRUE(help.out.startsWith("usage: zirf-tiles grid add"));
  EXPECT_TRUE(help.out.contains("Exit status: 0 done, 1 the work failed, 2 wrong arguments."));
  const Outcome version = RunTiles({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_TRUE(version.out.startsWith("zirf-tiles (ZIRF) "));
  // Both help and version leave standard error empty.
  EXPECT_TRUE(help.err.isEmpty() && version.err.isEmpty());
}
