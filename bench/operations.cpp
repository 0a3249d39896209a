// The timed operations, each through the program's own procedures, against its floor.
#include "bench/operations.h"

#include "app/mainwindow.h"
#include "app/state.h"
#include "bench/measure.h"
#include "bench/pictures.h"
#include "bench/rearrange.h"
#include "grid/grid.h"
#include "image/openimage.h"
#include "image/saveimage.h"
#include "image/view.h"
#include "platform/dialogscript.h"
#include "platform/imagelib.h"
#include "platform/zoompaint.h"
#include "tilemap/mapfile.h"
#include "tilemap/mapformat.h"
#include "tilemap/resetcommands.h"
#include "tilemap/swap.h"
#include "tilemap/tilemap.h"

#include <QFile>
#include <QImageReader>
#include <QTemporaryDir>
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <png.h>
#include <random>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// Keeps a floor's result alive past the timed part, so no copy can be left out.
void *volatile held = nullptr;
void FreeHeld() {
  std::free(held);
  held = nullptr;
}

// User and system time of this process so far.
double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

QString Side(int width, int height) { return QString("%1 × %2").arg(width).arg(height); }

// The state right after opening a picture, without reading a file.
void PutPicture(QImage picture, int tile) {
  AdoptImage(workImage, std::move(picture));
  tileSize = tile;
  gridOn = 0;
  InitTileMap();
  remapped = 0;
  UpdateControls();
  zoom = 1;
  RefreshView();
}

// The answer of the save dialog, as a person would give it.
void AnswerSaveDialog(const QString &path, int filter) {
  DialogStep step;
  step.kind = SaveFileDialog;
  step.title = "Please choose file to save..";
  step.answerPath = path;
  step.answerFilter = filter;
  ScriptDialogs({step});
}

void CheckDialogs(const QString &operation) {
  const QStringList failures = DialogScriptFailures();
  if (!failures.isEmpty())
    PrintNote(operation + ": unexpected dialogs: " + failures.join("; "));
}

QByteArray ReadAll(const QString &path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// One fwrite of the bytes into a new file; with sync, also until they reached the disk.
void WriteRaw(const QString &path, const QByteArray &bytes, bool sync) {
  FILE *file = std::fopen(path.toLocal8Bit().constData(), "wb");
  std::fwrite(bytes.constData(), 1, size_t(bytes.size()), file);
  std::fflush(file);
  if (sync)
    fsync(fileno(file));
  std::fclose(file);
}

// Gives each whole tile another tile's number: a permutation of the map.
void PermuteMap(unsigned seed) {
  std::vector<int32_t> numbers;
  for (int row = 0; row < tileRows; ++row)
    for (int col = 0; col < tileCols; ++col)
      numbers.push_back(TileCell(col, row));
  std::shuffle(numbers.begin(), numbers.end(), std::mt19937(seed));
  size_t k = 0;
  for (int row = 0; row < tileRows; ++row)
    for (int col = 0; col < tileCols; ++col)
      TileCell(col, row) = numbers[k++];
  remapped = 1;
}

// The pixels of a PNG file as libpng's simplified reader gives them, RGB.
QByteArray DecodeWithLibpng(const std::vector<uint8_t> &file, int &width, int &height) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, file.data(), file.size()))
    return {};
  image.format = PNG_FORMAT_RGB;
  QByteArray pixels(qsizetype(PNG_IMAGE_SIZE(image)), 0);
  if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr))
    return {};
  width = int(image.width);
  height = int(image.height);
  return pixels;
}

QByteArray PixelsOf(const QImage &picture) {
  const QImage rgb = picture.convertToFormat(QImage::Format_RGB888);
  QByteArray pixels;
  for (int y = 0; y < rgb.height(); ++y)
    pixels.append(reinterpret_cast<const char *>(rgb.constScanLine(y)), qsizetype(rgb.width()) * 3);
  return pixels;
}

// Wheel step at zoom 9 -> 10 and the canvas painting the middle of a 1280 x 1024 viewport.
Measured WheelStepOn(int side) {
  PutPicture(TileSheet(side, side), 16);
  const QRect area((side * 10 - 1280) / 2, (side * 10 - 1024) / 2, 1280, 1024);
  return Measure(
      31,
      [] {
        zoom = 9;
        RefreshView();
      },
      [&] {
        WheelStep(1);
        QImage view(area.size(), QImage::Format_RGB32);
        view.fill(Qt::black);
        PaintZoomed(*ImageHandle(workImage), zoom, area, view);
      });
}

void BenchWheel() {
  const Measured small = WheelStepOn(512);
  PrintRow("wheel step + paint 1280×1024, zoom 9→10", Side(512, 512), small, "", 0, "reference", true);
  const Measured large = WheelStepOn(16384);
  PrintRow("wheel step + paint 1280×1024, zoom 9→10", Side(16384, 16384), large, "same step on 512²", small.medianMs,
           "≤ 1.5× and < 4 ms", large.medianMs <= 1.5 * small.medianMs && large.medianMs < 4);
}

void BenchSwap() {
  auto swapOn = [](int side) {
    PutPicture(TileSheet(side, side), 16);
    return Measure(1001, nullptr, [] { SwapTiles(0, 0, tileCols - 1, tileRows - 1); });
  };
  const Measured small = swapOn(256);
  PrintRow("SwapTiles, first ↔ last 16×16 tile", Side(256, 256), small, "", 0, "reference", true);
  const Measured large = swapOn(16384);
  PrintRow("SwapTiles, first ↔ last 16×16 tile", Side(16384, 16384), large, "same swap on 256²", small.medianMs, "≤ 2×",
           large.medianMs <= 2 * small.medianMs);
}

// SaveImageAs to PNG (the stream compressed in segments on every core) against bare
// libpng compressing the same rows on one; the program's file is checked for size and
// read back by libpng, Qt and pngcheck.
void BenchPng(const QString &content, const QImage &picture) {
  QTemporaryDir dir;
  const QString path = dir.filePath("saved.png"), bare = dir.filePath("bare.png");
  PutPicture(picture.copy(), 16);
  const QString size = Side(picture.width(), picture.height()) + " " + content;
  constexpr int runs = 3;
  const double cpuBefore = CpuSeconds();
  const Measured saved = Measure(
      runs,
      [&] {
        QFile::remove(path);
        AnswerSaveDialog(path, 0);
      },
      [] { SaveImageAs(); });
  const double cpuPerRun = (CpuSeconds() - cpuBefore) / runs;
  CheckDialogs("SaveImageAs PNG");
  const double floorCpuBefore = CpuSeconds();
  const Measured floor = Measure(
      runs, [&] { QFile::remove(bare); }, [&] { WriteBarePng(bare, *ImageHandle(workImage), 9); });
  const double floorCpuPerRun = (CpuSeconds() - floorCpuBefore) / runs;
  const QByteArray savedBytes = ReadAll(path);
  const qint64 bareSize = QFileInfo(bare).size();
  const double growth = 100.0 * (double(savedBytes.size()) / double(bareSize) - 1);

  QImageReader::setAllocationLimit(0); // the checks below hold a whole large picture
  const QByteArray expected = PixelsOf(*ImageHandle(workImage));
  int width = 0, height = 0;
  const std::vector<uint8_t> file(savedBytes.begin(), savedBytes.end());
  const bool libpngSame = DecodeWithLibpng(file, width, height) == expected && width == picture.width();
  const bool qtSame = PixelsOf(QImage(path)) == expected;
  const bool pngcheckOk = std::system(QString("pngcheck -q %1 >/dev/null").arg(path).toLocal8Bit().constData()) == 0;
  PrintRow("SaveImageAs → PNG (filter None, level 9, on every core)", size, saved, "bare libpng, one core",
           floor.medianMs, "≤ 1.05×; ≤ 1% larger, decodes identically",
           saved.medianMs <= 1.05 * floor.medianMs && growth <= 1 && libpngSame && qtSame && pngcheckOk);
  PrintNote(QString("PNG %1: the program's file is %2 bytes (%3% against bare libpng's %4); libpng decode %5, Qt "
                    "decode %6, pngcheck %7; %8 s of CPU per save in %9 s (bare libpng: %10 s of CPU in %11 s)")
                .arg(size)
                .arg(savedBytes.size())
                .arg(growth, 0, 'f', 3)
                .arg(bareSize)
                .arg(libpngSame ? "identical" : "DIFFERENT")
                .arg(qtSame ? "identical" : "DIFFERENT")
                .arg(pngcheckOk ? "OK" : "FAILED")
                .arg(cpuPerRun, 0, 'f', 2)
                .arg(saved.medianMs / 1000, 0, 'f', 2)
                .arg(floorCpuPerRun, 0, 'f', 2)
                .arg(floor.medianMs / 1000, 0, 'f', 2));
  FreeImage(workImage);
}

void BenchBmp() {
  QTemporaryDir dir;
  const QString path = dir.filePath("saved.bmp"), raw = dir.filePath("raw.bmp");
  PutPicture(Noise(8192, 8192), 16);
  const Measured saved = Measure(
      5,
      [&] {
        QFile::remove(path);
        AnswerSaveDialog(path, 1);
      },
      [] { SaveImageAs(); });
  CheckDialogs("SaveImageAs BMP");
  FreeImage(workImage);
  const QByteArray bytes = ReadAll(path);
  QFile::remove(path);
  const Measured plain = Measure(
      5, [&] { QFile::remove(raw); }, [&] { WriteRaw(raw, bytes, false); });
  const Measured synced = Measure(
      5, [&] { QFile::remove(raw); }, [&] { WriteRaw(raw, bytes, true); });
  PrintRow("SaveImageAs → BMP", Side(8192, 8192), saved, "fwrite", plain.medianMs, "≤ 2×",
           saved.medianMs <= 2 * plain.medianMs);
  PrintNote(QString("BMP: %1 bytes; fwrite followed by fsync takes %2 ms (the program's %3 ms is %4× that)")
                .arg(bytes.size())
                .arg(synced.medianMs, 0, 'f', 1)
                .arg(saved.medianMs, 0, 'f', 1)
                .arg(saved.medianMs / synced.medianMs, 0, 'f', 2));
}

void BenchOpen() {
  QTemporaryDir dir;
  const QImage sheet = TileSheet(8192, 8192);
  const QString png = dir.filePath("sheet.png"), jpeg = dir.filePath("sheet.jpg");
  WriteBarePng(png, sheet, 6);
  sheet.save(jpeg, "JPEG", 90);
  const double pictureMiB = MiB(double(sheet.sizeInBytes()));
  for (const QString &path : {png, jpeg}) {
    bool loaded = true;
    QImage decoded; // the floor's picture, freed before each run
    const auto [opened, floor] = MeasureAlternately(
        5,
        [&] {
          FreeImage(workImage);
          decoded = QImage();
          QImageReader::setAllocationLimit(256); // OpenImage sets its own; the floor's run lifts it again
        },
        [&] {
          OpenImage(path);
          loaded = loaded && ImageWidth(workImage) == 8192 && ImageHeight(workImage) == 8192;
        },
        [&] {
          FreeImage(workImage);
          decoded = QImage();
          QImageReader::setAllocationLimit(0);
        },
        [&] { decoded = QImageReader(path).read(); });
    decoded = QImage();
    const bool withinMemory = opened.growthMiB <= 2 * pictureMiB + 16;
    PrintRow(QString("OpenImage ") + (path == png ? "PNG (level 6)" : "JPEG (quality 90)"), Side(8192, 8192), opened,
             "bare QImageReader::read", floor.medianMs,
             QString("≤ 1.1×, peak ≤ picture + one buffer (%1 MiB)").arg(2 * pictureMiB, 0, 'f', 0),
             loaded && opened.medianMs <= 1.1 * floor.medianMs && withinMemory);
    PrintNote(QString("%1: bare reader peak +%2 MiB").arg(QFileInfo(path).fileName()).arg(floor.growthMiB, 0, 'f', 0));
  }
}

void BenchMap() {
  QTemporaryDir dir;
  const QString path = dir.filePath("map.zirf-map"), raw = dir.filePath("raw.zirf-map");
  QImage flat(8192, 8192, QImage::Format_RGB888);
  flat.fill(Qt::darkCyan);
  PutPicture(flat, 8);
  PermuteMap(7);
  const std::vector<int32_t> permuted = tileMap;
  const Measured saved = Measure(
      5,
      [&] {
        QFile::remove(path);
        AnswerSaveDialog(path, 0);
      },
      [] { SaveMapAs(); });
  CheckDialogs("SaveMapAs");
  const QByteArray bytes = ReadAll(path);
  const Measured write = Measure(
      5, [&] { QFile::remove(raw); }, [&] { WriteRaw(raw, bytes, false); });
  const QString size = QString("%1 tiles, %2 MB").arg(qint64(tileCols) * tileRows).arg(bytes.size() / 1e6, 0, 'f', 1);
  PrintRow("SaveMapAs", size, saved, "fwrite", write.medianMs, "≤ 3×", saved.medianMs <= 3 * write.medianMs);
  const Measured synced = Measure(
      5, [&] { QFile::remove(raw); }, [&] { WriteRaw(raw, bytes, true); });
  BufferSink memory;
  const Measured formatted = Measure(
      5, [&] { memory.bytes.clear(); }, [&] { WriteMapLines(memory, permuted); });
  PrintNote(QString("map: fwrite followed by fsync takes %1 ms; formatting the lines into memory alone %2 ms")
                .arg(synced.medianMs, 0, 'f', 1)
                .arg(formatted.medianMs, 0, 'f', 1));

  const Measured opened = Measure(
      5, [] { InitTileMap(); }, [&] { OpenMap(path); });
  const bool same = tileMap == permuted;
  const Measured read = Measure(5, FreeHeld, [&] {
    FILE *file = std::fopen(path.toLocal8Bit().constData(), "rb");
    void *buffer = std::malloc(size_t(bytes.size()));
    const size_t got = std::fread(buffer, 1, size_t(bytes.size()), file);
    std::fclose(file);
    held = buffer;
    if (got != size_t(bytes.size()))
      PrintNote("fread came short");
  });
  FreeHeld();
  PrintRow("OpenMap", size, opened, "fread", read.medianMs, "≤ 3×", same && opened.medianMs <= 3 * read.medianMs);
  if (!same)
    PrintNote("OpenMap did not read back the map that was saved");
  // What reading text costs at all: the file read whole, then every line through the
  // standard library's fastest number parser into a vector.
  std::vector<int32_t> parsed(permuted.size());
  const Measured plainParse = Measure(5, nullptr, [&] {
    const QByteArray text = ReadAll(path);
    const char *at = text.constData(), *const end = at + text.size();
    for (int32_t &value : parsed) {
      at = std::from_chars(at, end, value).ptr;
      at += at < end && *at == '\r' ? 2 : 1;
    }
  });
  PrintNote(QString("map: reading the file whole and parsing every line with std::from_chars takes %1 ms (OpenMap is "
                    "%2× that)")
                .arg(plainParse.medianMs, 0, 'f', 1)
                .arg(opened.medianMs / plainParse.medianMs, 0, 'f', 2));
}

} // namespace

bool RunOperation(const QString &name) {
  if (name == "wheel")
    BenchWheel();
  else if (name == "grid" || name == "grid-scale")
    BenchGrid(name == "grid-scale");
  else if (name == "restore" || name == "restore-scale")
    BenchRestore(name == "restore-scale");
  else if (name == "swap")
    BenchSwap();
  else if (name == "png-sheet")
    BenchPng("tile sheet", TileSheet(8192, 8192));
  else if (name == "png-noise")
    BenchPng("noise", Noise(8192, 8192));
  else if (name == "bmp")
    BenchBmp();
  else if (name == "open")
    BenchOpen();
  else if (name == "map")
    BenchMap();
  else
    return false;
  return true;
}
