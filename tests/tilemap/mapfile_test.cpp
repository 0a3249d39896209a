// The map file: the bytes written, the rules of reading, the dialogs around both, and
// saving that never destroys the file it replaces.
#include "app/ids.h"
#include "app/state.h"
#include "platform/files.h"
#include "platform/imagelib.h"
#include "platform/ui.h"
#include "tests/image/fillingsink.h"
#include "tests/platform/filesizelimit.h"
#include "tests/support/apptest.h"
#include "tilemap/mapfile.h"
#include "tilemap/mapformat.h"
#include "tilemap/tilemap.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using MapFile = AppTest;

namespace {

DialogStep SaveDialog(const QString &answerPath) {
  return FileDialogStep(SaveFileDialog, "Please choose file to save..", mapFilters, answerPath);
}

DialogStep OpenDialog(const QString &answerPath) {
  return FileDialogStep(OpenFileDialog, "Please choose file to open..", mapFilters, answerPath);
}

// Saves the map through the Map menu, choosing path in the save dialog.
void SaveMapThroughMenu(const QString &path) {
  ScriptDialogs({SaveDialog(path)});
  Feed(MenuChosen(MenuSaveMap));
}

std::vector<int32_t> ValuesFrom(QIODevice &device, MapReading reading, size_t count) {
  MapLineReader reader(device, reading);
  std::vector<int32_t> values;
  for (size_t i = 0; i < count; ++i)
    values.push_back(reader.NextValue());
  return values;
}

std::vector<int32_t> ReadValues(const QByteArray &bytes, size_t count,
                                MapReading reading = MapReading::PlainLinesQuickly) {
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  return ValuesFrom(buffer, reading, count);
}

// A pipe-like device that hands out at most step bytes per read, so lines and line ends
// fall across the reader's refills at every place.
class TricklingDevice : public QIODevice {
public:
  TricklingDevice(const QByteArray &bytes, qint64 step) : bytes(bytes), step(step) {
    open(QIODevice::ReadOnly | QIODevice::Unbuffered);
  }
  bool isSequential() const override { return true; }
  qint64 reads = 0;

protected:
  qint64 readData(char *data, qint64 maxSize) override {
    const qint64 size = std::min({maxSize, step, bytes.size() - at});
    std::memcpy(data, bytes.constData() + at, size_t(size));
    at += size;
    reads += size > 0;
    return size;
  }
  qint64 writeData(const char *, qint64) override { return -1; }

private:
  const QByteArray bytes;
  const qint64 step;
  qint64 at = 0;
};

// Reads bytes every way there is — quickly and byte by byte, all at once and 1, 2 and 7
// bytes per read — and expects every way to give the values of the byte-by-byte reading
// of the whole text, up to two lines past its end.
void ExpectEveryWayReadsAlike(const QByteArray &bytes) {
  const size_t count = size_t(bytes.count('\r') + bytes.count('\n') + bytes.count('\0')) + 2;
  const std::vector<int32_t> reference = ReadValues(bytes, count, MapReading::ByteByByte);
  ASSERT_EQ(ReadValues(bytes, count), reference) << "read whole, quickly";
  for (const qint64 step : {1, 2, 7}) {
    for (const MapReading reading : {MapReading::PlainLinesQuickly, MapReading::ByteByByte}) {
      TricklingDevice device(bytes, step);
      ASSERT_EQ(ValuesFrom(device, reading, count), reference)
          << step << " bytes per read, " << (reading == MapReading::ByteByByte ? "byte by byte" : "quickly");
      ASSERT_GE(device.reads, bytes.size() / step);
    }
  }
}

// Random text in the shapes map files come in: mostly plain decimal lines with LF or
// CR LF, some with signs, blanks, "$" and "%" numbers, long digit runs, lone CRs, NULs,
// bytes next to the digits ('/' and ':') and bytes near 0xFF.
QByteArray RandomMapText(std::mt19937 &random, int lines) {
  static const char oddBytes[] = {'-', '+',  '$',  '%',  ' ',    '\t',   '/',    ':', 'a', 'F',
                                  'x', '\0', '\r', '\n', '\xEF', '\xFA', '\xFF', '0', '9'};
  const auto below = [&random](int bound) { return int(random() % unsigned(bound)); };
  QByteArray text;
  for (int line = 0; line < lines; ++line) {
    if (below(4) == 0) { // an odd line: any mix of digits and odd bytes
      for (int n = below(12); n > 0; --n)
        text += below(2) ? char('0' + below(10)) : oddBytes[below(int(sizeof oddBytes))];
    } else {
      if (below(3) == 0)
        text += '-';
      const int digits = below(8) == 0 ? below(30) : 1 + below(9);
      for (int n = 0; n < digits; ++n)
        text += char('0' + below(10));
    }
    const int end = below(10);
    text += end < 5 ? "\r\n" : end < 8 ? "\n" : end < 9 ? "\r" : "";
  }
  return text;
}

} // namespace

TEST_F(MapFile, WritesOneDecimalLinePerWholeTile) {
  struct Case {
    const char *name;
    int width, height;
    std::vector<int32_t> numbers; // written into the whole-tile cells; empty: the fresh map
    QByteArray bytes;
  };
  const std::vector<Case> cases = {
      {"32 x 32, fresh", 32, 32, {}, QByteArray("0\r\n1\r\n2\r\n3\r\n")},
      {"32 x 32, corners exchanged", 32, 32, {3, 1, 2, 0}, QByteArray("3\r\n1\r\n2\r\n0\r\n")},
      {"-32768 and 32767", 32, 16, {-32768, 32767}, QByteArray("-32768\r\n32767\r\n")},
      {"32-bit numbers",
       32,
       32,
       {70000, -1, INT32_MIN, INT32_MAX},
       QByteArray("70000\r\n-1\r\n-2147483648\r\n2147483647\r\n")},
      {"40 x 24: partial tiles are not written", 40, 24, {}, QByteArray("0\r\n1\r\n")},
      {"narrower than a tile: an empty file", 8, 40, {}, QByteArray()},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    OpenPicture(PatternPicture(c.width, c.height));
    for (size_t k = 0; k < c.numbers.size(); ++k)
      TileCell(int(k) % tileCols, int(k) / tileCols) = c.numbers[k];
    TileCell(tileCols, 0) = 55; // spare cells hold something worth noticing
    TileCell(0, tileRows) = 66;
    remapped = 1;
    const QString path = TempPath("written.zirf-map");
    SaveMapThroughMenu(path);
    EXPECT_EQ(FileBytes(path), c.bytes); // no byte-order mark, no header, CR LF after each line
    EXPECT_EQ(remapped, 1);
    EXPECT_TRUE(DialogScriptFailures().isEmpty()) << DialogScriptFailures().join("\n").toStdString();
    QFile::remove(path);
  }
}

// A map taller and wider than the pieces it passes through (two whole bands of 16 rows and
// part of a third; one whole block of 64 columns and part of a second) is written whole,
// row after row in reading order, and read back into the same cells.
TEST_F(MapFile, LargeMapsGoOutAndComeBackInReadingOrder) {
  OpenPicture(PatternPicture(16 * 70, 16 * 37)); // 70 x 37 whole tiles
  const auto number = [](int col, int row) { return row * 1000 + col - 5000; };
  std::string expected;
  for (int row = 0; row < tileRows; ++row)
    for (int col = 0; col < tileCols; ++col) {
      TileCell(col, row) = number(col, row);
      expected += std::to_string(number(col, row)) + "\r\n";
    }
  const QString path = TempPath("tall.zirf-map");
  SaveMapThroughMenu(path);
  EXPECT_EQ(FileBytes(path).toStdString(), expected);

  InitTileMap();
  const int32_t spareRight = TileCell(tileCols, 0), spareBelow = TileCell(0, tileRows);
  OpenMap(path);
  int wrong = 0;
  for (int row = 0; row < tileRows; ++row)
    for (int col = 0; col < tileCols; ++col)
      wrong += TileCell(col, row) != number(col, row);
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(TileCell(tileCols, 0), spareRight); // the spare column and row are not the file's
  EXPECT_EQ(TileCell(0, tileRows), spareBelow);
}

TEST_F(MapFile, WritesLongMapsWhole) {
  // More lines than fit one write of the writer's buffer.
  std::vector<int32_t> values;
  std::string expected;
  for (int32_t value = -70000; value <= 70000; value += 3) {
    values.push_back(value);
    expected += std::to_string(value) + "\r\n";
  }
  BufferSink sink;
  ASSERT_TRUE(WriteMapLines(sink, values));
  EXPECT_EQ(std::string(sink.bytes.begin(), sink.bytes.end()), expected);
}

// Every digit count, both signs, and the ends of the 32-bit range, as std::to_string writes them.
TEST(MapWriting, WritesEveryDigitCountAndSign) {
  std::vector<int32_t> values = {0, INT32_MIN, INT32_MAX, INT32_MIN + 1};
  for (int64_t power = 1; power <= 1000000000; power *= 10)
    for (const int64_t near : {power - 1, power, power + 1, 2 * power, 9 * power})
      if (near <= INT32_MAX) {
        values.push_back(int32_t(near));
        values.push_back(int32_t(-near));
      }
  std::string expected;
  for (const int32_t value : values)
    expected += std::to_string(value) + "\r\n";
  BufferSink sink;
  ASSERT_TRUE(WriteMapLines(sink, values));
  EXPECT_EQ(std::string(sink.bytes.begin(), sink.bytes.end()), expected);
}

// A map of a few megabytes, more than one block of the writer's buffer, with numbers of
// every length; and a sink that refuses anywhere in it makes the writing fail.
TEST(MapWriting, WritesMapsOfManyBlocksWholeAndFailsWhenRefused) {
  std::vector<int32_t> values;
  std::string expected;
  for (uint32_t k = 0; k < 300000; ++k) {
    const int32_t value = int32_t(k * 2654435761u) >> (k % 31); // lengths 1 to 10, both signs
    values.push_back(value);
    expected += std::to_string(value) + "\r\n";
  }
  ASSERT_GT(expected.size(), size_t(2) << 20);
  BufferSink sink;
  ASSERT_TRUE(WriteMapLines(sink, values));
  EXPECT_EQ(std::string(sink.bytes.begin(), sink.bytes.end()), expected);

  for (const size_t limit : {size_t(0), size_t(1000), expected.size() / 2, expected.size() - 1}) {
    FillingSink refusing(limit);
    EXPECT_FALSE(WriteMapLines(refusing, values)) << "limit " << limit;
  }
  FillingSink roomy(expected.size());
  EXPECT_TRUE(WriteMapLines(roomy, values));
}

TEST_F(MapFile, AddsTheExtensionUnlessItIsThere) {
  struct Case {
    QString chosen, written;
  };
  const std::vector<Case> cases = {
      {"tiles", "tiles.zirf-map"},
      {"tiles.txt", "tiles.txt.zirf-map"},
      {"tiles.ZIRF-MAP", "tiles.ZIRF-MAP"},
      {"tiles.Zirf-Map", "tiles.Zirf-Map"},
      {".zirf-map", ".zirf-map.zirf-map"},
      {"my tiles.zirf-map", "my tiles.zirf-map"},
      {"tiles.zirf-map x", "tiles.zirf-map x.zirf-map"},
  };
  OpenPicture(PatternPicture(32, 32));
  for (const Case &c : cases) {
    SCOPED_TRACE(c.chosen.toStdString());
    QTemporaryDir folder;
    SaveMapThroughMenu(folder.filePath(c.chosen));
    EXPECT_EQ(FolderEntries(folder.path()), QStringList{c.written});
    EXPECT_EQ(FileBytes(folder.filePath(c.written)), QByteArray("0\r\n1\r\n2\r\n3\r\n"));
  }
}

TEST_F(MapFile, AsksBeforeReplacingTheLengthenedName) {
  OpenPicture(PatternPicture(32, 32));
  const QString existing = TempPath("tiles.zirf-map");
  WriteBytes(existing, "old\r\n");

  ScriptDialogs({SaveDialog(TempPath("tiles")), ReplaceQuestion(existing, false)});
  Feed(MenuChosen(MenuSaveMap));
  EXPECT_EQ(FileBytes(existing), QByteArray("old\r\n"));

  ScriptDialogs({SaveDialog(TempPath("tiles")), ReplaceQuestion(existing, true)});
  Feed(MenuChosen(MenuSaveMap));
  EXPECT_EQ(FileBytes(existing), QByteArray("0\r\n1\r\n2\r\n3\r\n"));
  EXPECT_EQ(FolderEntries(tempDir.path()), QStringList{"tiles.zirf-map"});
}

TEST_F(MapFile, FolderAtThePathAsksNothingAndWarns) {
  OpenPicture(PatternPicture(32, 32));
  const QString folder = TempPath("maps.zirf-map");
  ASSERT_TRUE(QDir().mkdir(folder));
  ScriptDialogs({SaveDialog(folder), SaveWarning(folder)});
  Feed(MenuChosen(MenuSaveMap));
  EXPECT_EQ(PathKind(folder), PathFolder);
  EXPECT_TRUE(FolderEntries(folder).isEmpty());
  ASSERT_FALSE(ShownDialogs().empty());
  EXPECT_TRUE(ShownDialogs().back().text.contains(folder));
}

TEST_F(MapFile, CancelledDialogsChangeNothing) {
  OpenPicture(PatternPicture(32, 32));
  TileCell(0, 0) = 9;
  SaveMapThroughMenu(QString());
  EXPECT_TRUE(FolderEntries(tempDir.path()).isEmpty());
  ScriptDialogs({OpenDialog(QString())});
  Feed(MenuChosen(MenuOpenMap));
  EXPECT_EQ(MapNumbers(), (std::vector<int32_t>{9, 1, 2, 3}));
  EXPECT_EQ(remapped, 0);
}

TEST_F(MapFile, WithoutPictureNeitherCommandOpensADialog) {
  const QString path = TempPath("some.zirf-map");
  WriteBytes(path, "7\r\n7\r\n7\r\n7\r\n");
  const std::vector<int32_t> startMap = tileMap;
  Feed(MenuChosen(MenuSaveMap)); // the script expects no dialog at all
  Feed(MenuChosen(MenuOpenMap));
  OpenMap(path);
  EXPECT_EQ(tileMap, startMap);
  EXPECT_EQ(remapped, 0);
  EXPECT_FALSE(ControlEnabled(ResetMapButton));
  EXPECT_EQ(FolderEntries(tempDir.path()), QStringList{"some.zirf-map"});
}

// Saving over an existing map when the new one cannot be written completely: the old
// file stays byte for byte, no temporary file is left, and the user is told.
TEST_F(MapFile, FailedSaveKeepsTheOldFileAndWarns) {
  enum Fault { SizeLimit, ReadOnlyFolder };
  std::vector<Fault> faults = {SizeLimit};
  if (geteuid() != 0) // the superuser writes into read-only folders all the same
    faults.push_back(ReadOnlyFolder);
  OpenPicture(PatternPicture(1024, 1024)); // 4096 tiles: a map of about 23 kB
  const QByteArray oldBytes("5\r\n6\r\n7\r\n8\r\n");
  for (const Fault fault : faults) {
    SCOPED_TRACE(fault == SizeLimit ? "file-size limit" : "read-only folder");
    const QString folder = TempPath(fault == SizeLimit ? "limited" : "readonly");
    ASSERT_TRUE(QDir().mkdir(folder));
    const QString path = folder + "/level.zirf-map";
    WriteBytes(path, oldBytes);
    ScriptDialogs({SaveDialog(path), ReplaceQuestion(path, true), SaveWarning(path)});
    if (fault == SizeLimit) {
      const FileSizeLimit limit(4096);
      Feed(MenuChosen(MenuSaveMap));
    } else {
      QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
      Feed(MenuChosen(MenuSaveMap));
      QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    EXPECT_EQ(FileBytes(path), oldBytes);
    EXPECT_EQ(FolderEntries(folder), QStringList{"level.zirf-map"});
    EXPECT_TRUE(DialogScriptFailures().isEmpty()) << DialogScriptFailures().join("\n").toStdString();
    ASSERT_FALSE(ShownDialogs().empty());
    EXPECT_TRUE(ShownDialogs().back().text.contains(path));
  }
}

TEST_F(MapFile, SavingIntoAMissingFolderWarns) {
  OpenPicture(PatternPicture(32, 32));
  const QString path = TempPath("no such folder/level.zirf-map");
  ScriptDialogs({SaveDialog(path), SaveWarning(path)});
  Feed(MenuChosen(MenuSaveMap));
  EXPECT_EQ(PathKind(path), PathMissing);
  EXPECT_TRUE(FolderEntries(tempDir.path()).isEmpty());
}

TEST_F(MapFile, ReadsValuesByTheRules) {
  struct Case {
    QByteArray line;
    int32_t value;
  };
  const std::vector<Case> cases = {
      {"70000", 70000},
      {"40000", 40000},
      {"$FF", 255},
      {"%101", 5},
      {"12abc", 12},
      {"  -7", -7},
      {"", 0},
      {"abc", 0},
      {"   ", 0},
      {"\t +42", 42},
      {"+42", 42},
      {"-$10", -16},
      {"$ff", 255},
      {"$fG", 15},
      {"%102", 2},
      {"$", 0},
      {"-", 0},
      {"- 5", 0},
      {"+-5", 0},
      {"$-5", 0},
      {"007", 7},
      {"5 6", 5},
      {"-0", 0},
      {"-32768", -32768},
      {"32767", 32767},
      {"2147483648", INT32_MIN},
      {"4294967295", -1},
      {"4294967296", 0},
      {"-4294967297", -1},
      {"99999999999999999999", 1661992959}, // (10^20 - 1) modulo 2^32
      {"$123456789ABCDEF0123", int32_t(0xCDEF0123u)},
      {"\xEF\xBC\x91", 0}, // a fullwidth digit one is no digit
      {"7\xC3\xA9"
       "8",
       7},
  };
  QByteArray file;
  for (const Case &c : cases)
    file += c.line + "\r\n";
  // One row of whole tiles, one for each line.
  OpenPicture(PatternPicture(16 * int(cases.size()), 16));
  const QString path = TempPath("values.zirf-map");
  WriteBytes(path, file);
  OpenMap(path);
  for (size_t k = 0; k < cases.size(); ++k)
    EXPECT_EQ(TileCell(int(k), 0), cases[k].value) << "line \"" << cases[k].line.toStdString() << "\"";
  EXPECT_EQ(remapped, 1);
}

TEST_F(MapFile, ReadsBackEverySixteenBitValueItWrites) {
  std::vector<int32_t> values;
  for (int32_t value = -32768; value <= 32767; ++value)
    values.push_back(value);
  values.push_back(INT32_MIN);
  values.push_back(INT32_MAX);
  BufferSink sink;
  ASSERT_TRUE(WriteMapLines(sink, values));
  const QByteArray bytes(reinterpret_cast<const char *>(sink.bytes.data()), qsizetype(sink.bytes.size()));
  EXPECT_EQ(ReadValues(bytes, values.size()), values);
}

TEST_F(MapFile, AcceptsEveryLineEnd) {
  struct Case {
    const char *name;
    QByteArray bytes;
    std::vector<int32_t> values; // of the 2 x 2 map
  };
  const std::vector<Case> cases = {
      {"CR LF", QByteArray("1\r\n2\r\n3\r\n4\r\n"), {1, 2, 3, 4}},
      {"LF", QByteArray("1\n2\n3\n4\n"), {1, 2, 3, 4}},
      {"CR", QByteArray("1\r2\r3\r4\r"), {1, 2, 3, 4}},
      {"NUL",
       QByteArray("1\0"
                  "2\0"
                  "3\0"
                  "4",
                  7),
       {1, 2, 3, 4}},
      {"mixed, last line without end", QByteArray("1\n2\r3\r\n4"), {1, 2, 3, 4}},
      {"LF CR is two ends", QByteArray("1\n\r2\r\n3\r\n"), {1, 0, 2, 3}},
      {"CR CR LF is two ends", QByteArray("1\r\r\n2\r\n3"), {1, 0, 2, 3}},
      {"blank lines give 0", QByteArray("\r\n  \r\nxyz\r\n4\r\n"), {0, 0, 0, 4}},
      {"byte-order mark gives 0",
       QByteArray("\xEF\xBB\xBF"
                  "7\r\n8\r\n9\r\n10\r\n"),
       {0, 8, 9, 10}},
      {"three lines for four cells", QByteArray("5\r\n6\r\n7\r\n"), {5, 6, 7, 0}},
      {"empty file", QByteArray(), {0, 0, 0, 0}},
      {"lines beyond the last tile", QByteArray("1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n"), {1, 2, 3, 4}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    OpenPicture(PatternPicture(40, 40)); // 2 x 2 whole tiles, spare column and row
    TileCell(2, 0) = 71;
    TileCell(1, 2) = 72;
    TileCell(2, 2) = 73;
    const QString path = TempPath("ends.zirf-map");
    WriteBytes(path, c.bytes);
    OpenMap(path);
    EXPECT_EQ(MapNumbers(), c.values);
    EXPECT_EQ(TileCell(2, 0), 71); // the spare cells keep their values
    EXPECT_EQ(TileCell(1, 2), 72);
    EXPECT_EQ(TileCell(2, 2), 73);
    EXPECT_EQ(remapped, 1);
  }
}

TEST_F(MapFile, ReadsLinesLongerThanAnyBuffer) {
  // A value after a quarter of a million blanks, then a CR LF pair split across the
  // 64 KiB reads of the file.
  QByteArray bytes = QByteArray(250000, ' ') + "-42" + QByteArray(300000, 'x') + "\r\n";
  const qsizetype lineStart = bytes.size();
  const qsizetype carriageReturnAt = (lineStart / 65536 + 2) * 65536 - 1; // the last byte of a read
  bytes += QByteArray(carriageReturnAt - 2 - lineStart, ' ') + "12\r\n9\r\n";
  ASSERT_EQ(bytes.indexOf("12\r\n", lineStart) + 2, carriageReturnAt);
  EXPECT_EQ(ReadValues(bytes, 4), (std::vector<int32_t>{-42, 12, 9, 0}));
  // The same through a file.
  OpenPicture(PatternPicture(32, 32));
  const QString path = TempPath("long.zirf-map");
  WriteBytes(path, bytes);
  OpenMap(path);
  EXPECT_EQ(MapNumbers(), (std::vector<int32_t>{-42, 12, 9, 0}));
}

TEST_F(MapFile, UnreadablePathsLeaveTheMap) {
  OpenPicture(PatternPicture(32, 32));
  const QString folder = TempPath("folder.zirf-map");
  ASSERT_TRUE(QDir().mkdir(folder));
  const QString fifo = TempPath("fifo.zirf-map"); // reading it would wait for a writer forever
  ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  const QString notAFile = "it is a folder or a device, not a file";
  for (const auto &[path, reason] : std::vector<std::pair<QString, QString>>{
           {TempPath("missing.zirf-map"), "there is no such file"}, {folder, notAFile}, {fifo, notAFile}}) {
    SCOPED_TRACE(path.toStdString());
    ScriptDialogs({MapWarning(path, reason)}); // the user is told, and the map stays
    OpenMap(path);
    EXPECT_EQ(MapNumbers(), (std::vector<int32_t>{0, 1, 2, 3}));
    EXPECT_EQ(remapped, 0);
  }
}

TEST_F(MapFile, MenuOpenReadsTheChosenFileUnchangedAndEnablesReset) {
  OpenPicture(PatternPicture(32, 32));
  zoom = 3;
  const QString path = TempPath("chosen.txt"); // used as chosen, without an extension test
  WriteBytes(path, "3\r\n1\r\n2\r\n0\r\n");
  const QImage before = WorkPicture();
  ScriptDialogs({OpenDialog(path)});
  Feed(MenuChosen(MenuOpenMap));
  EXPECT_EQ(MapNumbers(), (std::vector<int32_t>{3, 1, 2, 0}));
  EXPECT_EQ(remapped, 1);
  EXPECT_TRUE(ControlEnabled(ResetMapButton));
  EXPECT_EQ(WorkPicture(), before); // only the map changes
  EXPECT_EQ(zoom, 3);
  EXPECT_TRUE(ControlHasFocus(ViewCanvas));
}

TEST_F(MapFile, SavedMapReadsBackIntoTheSameCells) {
  OpenPicture(PatternPicture(48, 32));
  const std::vector<int32_t> numbers = {4, -3, 70000, 0, 5, INT32_MIN};
  for (size_t k = 0; k < numbers.size(); ++k)
    TileCell(int(k) % 3, int(k) / 3) = numbers[k];
  const QString path = TempPath("round.zirf-map");
  SaveMapThroughMenu(path);
  InitTileMap();
  OpenMap(path);
  EXPECT_EQ(MapNumbers(), numbers);
}

// The quick reading against the byte-by-byte one on lines at the edges of its shape: each
// alone, then all in one text. The value of each alone is given too.
TEST(MapReading, QuickReadingMatchesByteByByteOnTrickyLines) {
  struct Case {
    QByteArray bytes;
    int32_t first; // the value of the first line
  };
  const std::vector<Case> cases = {
      {"", 0},
      {"\n", 0},
      {"\r\n", 0},
      {"\r", 0},
      {"7", 7}, // no line end before the end of the input
      {"-7", -7},
      {"7\r", 7},
      {"7\r7\n", 7}, // CR alone
      {"7\r\r\n", 7},
      {"7\n\r", 7},
      {QByteArray("7\0"
                  "8\n",
                  4),
       7},
      {QByteArray("\0"
                  "8\n",
                  3),
       0},
      {"0\r\n", 0},
      {"-0\n", 0},
      {"-\r\n", 0},
      {"--1\n", 0},
      {"-+1\n", 0},
      {"+5\n", 5},
      {" 5\n", 5},
      {"\t-5\r\n", -5},
      {"5 \r\n", 5},
      {"1-2\n", 1},
      {"$FF\n", 255},
      {"-$10\n", -16},
      {"%101\r\n", 5},
      {"12abc\n", 12},
      {"007\n", 7},
      {"9/0\n", 9}, // the bytes just below '0' and above '9'
      {"0:9\n", 0},
      {"12\xFA"
       "34\n",
       12}, // a byte whose high half is F
      {"9\xFF"
       "9\n",
       9},
      {"\xEF\xBB\xBF"
       "7\n",
       0},
      {"12345678\n", 12345678}, // exactly one word of digits
      {"-12345678\r\n", -12345678},
      {"123456789\r\n", 123456789},
      {"1234567812345678\n", int32_t(uint32_t(1234567812345678ull))},
      {"12345678123456781\n", int32_t(uint32_t(12345678123456781ull))},
      {"2147483647\n", INT32_MAX},
      {"2147483648\n", INT32_MIN},
      {"-2147483648\n", INT32_MIN},
      {"-2147483649\n", INT32_MAX},
      {"4294967295\n", -1},
      {"4294967296\n", 0},
      {"9999999999999999999\n", int32_t(uint32_t(9999999999999999999ull))},
      {"18446744073709551615\n", -1},              // 2^64 - 1
      {"18446744073709551616\n", 0},               // 2^64 wraps to 0
      {"99999999999999999999\n", 1661992959},      // (10^20 - 1) modulo 2^64, then 2^32
      {"-99999999999999999999999\r\n", 159383553}, // -((10^23 - 1) modulo 2^64), then 2^32
      {QByteArray(100, '1') + "\n", -954437177},
  };
  QByteArray all;
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "\"" << c.bytes.toStdString() << "\"");
    ExpectEveryWayReadsAlike(c.bytes);
    EXPECT_EQ(ReadValues(c.bytes, 1).front(), c.first);
    all += c.bytes + "\r\n";
  }
  ExpectEveryWayReadsAlike(all);
}

// A few thousand random short texts, and a few long ones whose lines fall across the
// reader's 64 KiB refills.
TEST(MapReading, QuickReadingMatchesByteByByteOnRandomText) {
  std::mt19937 random(20261211);
  for (int text = 0; text < 3000; ++text) {
    const QByteArray bytes = RandomMapText(random, 1 + int(random() % 40));
    SCOPED_TRACE(testing::Message() << "text " << text << ": \"" << bytes.toStdString() << "\"");
    ExpectEveryWayReadsAlike(bytes);
  }
  for (int text = 0; text < 3; ++text) {
    const QByteArray bytes = RandomMapText(random, 30000);
    ASSERT_GT(bytes.size(), 3 * 65536);
    SCOPED_TRACE(testing::Message() << "long text " << text);
    ExpectEveryWayReadsAlike(bytes);
  }
}

// Plain lines shifted by one byte at a time past the end of the first 64 KiB read, so
// that the read ends inside the digits, after the sign, between CR and LF, and after LF.
TEST(MapReading, PlainLinesAcrossTheEndOfARead) {
  std::vector<int32_t> values;
  QByteArray plain;
  for (int k = 0; k < 9000; ++k) {
    values.push_back(k % 2 ? -(k * 97) : k * 1013);
    plain += QByteArray::number(values.back()) + (k % 3 ? "\r\n" : "\n");
  }
  ASSERT_GT(plain.size(), 65536);
  for (int shift = 0; shift < 12; ++shift) {
    SCOPED_TRACE(testing::Message() << "shift " << shift);
    const QByteArray bytes = QByteArray(shift, ' ') + plain;
    for (const MapReading reading : {MapReading::PlainLinesQuickly, MapReading::ByteByByte})
      EXPECT_EQ(ReadValues(bytes, values.size(), reading), values);
    ExpectEveryWayReadsAlike(bytes.left(65536 + 40));
  }
}
