// The timed operations, each through the program's own procedures, against its floor.
#include "bench/operations.h"

#include "app/mainwindow.h"
#include "app/state.h"
#include "bench/blocks.h"
#include "bench/dragmarks.h"
#include "bench/measure.h"
#include "bench/opening.h"
#include "bench/pictures.h"
#include "bench/rearrange.h"
#include "bench/undo.h"
#include "grid/grid.h"
#include "image/openimage.h"
#include "image/saveimage.h"
#include "image/view.h"
#include "platform/allocation.h"
#include "platform/dialogscript.h"
#include "platform/imagelib.h"
#include "platform/pixelmemory.h"
#include "platform/zoompaint.h"
#include "tilemap/arrange.h"
#include "tilemap/mapfile.h"
#include "tilemap/mapformat.h"
#include "tilemap/resetcommands.h"
#include "tilemap/swap.h"
#include "tilemap/tilemap.h"

#include "app/ids.h"
#include "image/pngwriter.h"
#include "platform/ui_widgets.h"

#include <QAbstractScrollArea>
#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QImageReader>
#include <QScrollBar>
#include <QTemporaryDir>
#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <png.h>
#include <sys/resource.h>
#include <unistd.h>
#include <zlib.h>

namespace {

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
        WheelStep(120, 640, 512);
        QImage view(area.size(), QImage::Format_RGB32);
        view.fill(Qt::black);
        PaintZoomed(*ImageHandle(workImage), zoom, area, view);
      });
}

void BenchWheel() {
  const Measured small = WheelStepOn(512);
  PrintRow("wheel step + paint 1280×1024, zoom 9→10 (offscreen)", Side(512, 512), small, "", 0, "reference", true);
  const Measured large = WheelStepOn(maxImageSide);
  PrintRow("wheel step + paint 1280×1024, zoom 9→10 (offscreen)", Side(maxImageSide, maxImageSide), large, "same step on 512²", small,
           "≤ 1.5× and < 4 ms", large.medianMs <= 1.5 * small.medianMs && large.medianMs < 4);
}

// The same step in the program's own window on a real X server: the wheel step, the
// canvas repainted at once, and a round trip to the server so the pixels have reached it.
Measured WheelStepInWindow(int side) {
  PutPicture(TileSheet(side, side), 16);
  QWidget *canvas = ControlWidget(ViewCanvas);
  auto *scroller = qobject_cast<QAbstractScrollArea *>(ControlWidget(ViewScroller));
  const auto centre = [scroller] {
    QCoreApplication::processEvents();
    for (QScrollBar *bar : {scroller->horizontalScrollBar(), scroller->verticalScrollBar()})
      bar->setValue((bar->minimum() + bar->maximum()) / 2);
    QCoreApplication::processEvents();
    QGuiApplication::sync();
  };
  return Measure(
      31,
      [&] {
        zoom = 9;
        RefreshView();
        centre();
      },
      [&] {
        WheelStep(120, 400, 300); // pointer in the middle of the view
        canvas->repaint();
        QGuiApplication::sync();
      });
}

void BenchWindow() {
  if (QGuiApplication::platformName() != "xcb") {
    PrintNote("the window rows need an X server (scripts/bench.sh starts Xvfb): not measured");
    return;
  }
  const QSize viewport = qobject_cast<QAbstractScrollArea *>(ControlWidget(ViewScroller))->viewport()->size();
  const QString what = QString("wheel step + repaint in the window (Xvfb, viewport %1×%2), zoom 9→10")
                           .arg(viewport.width())
                           .arg(viewport.height());
  const Measured small = WheelStepInWindow(512);
  PrintRow(what, Side(512, 512), small, "", 0, "reference", true);
  const Measured large = WheelStepInWindow(maxImageSide);
  PrintRow(what, Side(maxImageSide, maxImageSide), large, "same step on 512²", small, "≤ 1.5× and < 16 ms",
           large.medianMs <= 1.5 * small.medianMs && large.medianMs < 16);
  // The drag marks painted into the window belong here, measured the same way.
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

// The bytes of a PNG file's image data: every IDAT chunk's data, in order.
qint64 IdatBytes(const QByteArray &file) {
  qint64 total = 0;
  for (qint64 at = 8; at + 12 <= file.size();) {
    const auto *p = reinterpret_cast<const uint8_t *>(file.constData() + at);
    const qint64 length = qint64(p[0]) << 24 | qint64(p[1]) << 16 | qint64(p[2]) << 8 | qint64(p[3]);
    if (std::memcmp(p + 4, "IDAT", 4) == 0)
      total += length;
    at += length + 12;
  }
  return total;
}

// The picture's rows, each behind filter byte 0, compressed by zlib at level 9 as one
// stream on this thread: its size, and the time it took in ms.
std::pair<qint64, double> OneZlibStream(const QImage &picture) {
  const size_t rowBytes = size_t(picture.width()) * 3;
  std::vector<uint8_t> rows;
  rows.reserve((rowBytes + 1) * size_t(picture.height()));
  for (int y = 0; y < picture.height(); ++y) {
    rows.push_back(0);
    rows.insert(rows.end(), picture.constScanLine(y), picture.constScanLine(y) + rowBytes);
  }
  uLongf size = compressBound(uLong(rows.size()));
  std::vector<uint8_t> stream(size);
  const auto start = std::chrono::steady_clock::now();
  compress2(stream.data(), &size, rows.data(), uLong(rows.size()), 9);
  return {qint64(size), std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count()};
}

QString Percent(qint64 bytes, qint64 reference) {
  return QString("%1%2 %")
      .arg(bytes >= reference ? "+" : "")
      .arg(100.0 * (double(bytes) / double(reference) - 1), 0, 'f', 3);
}

// The CPU time of a measurement shown as its own row: medians only.
Measured CpuOf(const Measured &m) {
  Measured cpu = m;
  cpu.medianMs = cpu.minMs = cpu.maxMs = m.cpuMs;
  cpu.runs = 1;
  return cpu;
}

// Reads the PNG file's rows with libpng and compares them with the picture's; in a frame
// of its own that owns nothing, as libpng's errors jump back to its setjmp.
bool CompareRows(png_structp png, png_infop info, FILE *file, const QImage &picture, uint8_t *row) {
  if (setjmp(png_jmpbuf(png)))
    return false;
  png_set_user_limits(png, 0x7fffffff, 0x7fffffff);
  png_init_io(png, file);
  png_read_info(png, info);
  if (int(png_get_image_width(png, info)) != picture.width() ||
      int(png_get_image_height(png, info)) != picture.height() || png_get_color_type(png, info) != PNG_COLOR_TYPE_RGB ||
      png_get_bit_depth(png, info) != 8)
    return false;
  for (int y = 0; y < picture.height(); ++y) {
    png_read_row(png, row, nullptr);
    if (std::memcmp(row, picture.constScanLine(y), size_t(picture.width()) * 3) != 0)
      return false;
  }
  return true;
}

// libpng's reader, a row at a time, gives exactly the picture's rows (RGB, 8 bits).
bool LibpngReadsThePicture(const QString &path, const QImage &picture) {
  FILE *file = std::fopen(path.toLocal8Bit().constData(), "rb");
  if (!file)
    return false;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  std::vector<uint8_t> row(size_t(picture.width()) * 3);
  const bool same = CompareRows(png, info, file, picture, row.data());
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(file);
  return same;
}

// Qt's reader gives exactly the picture's pixels; compared a row at a time.
bool QtReadsThePicture(const QString &path, const QImage &picture) {
  QImageReader::setAllocationLimit(0);
  const QImage read = QImage(path);
  if (read.size() != picture.size() || read.format() != QImage::Format_RGB32)
    return read.size() == picture.size() && read.convertToFormat(QImage::Format_RGB888) == picture;
  for (int y = 0; y < picture.height(); ++y) {
    const auto *argb = reinterpret_cast<const QRgb *>(read.constScanLine(y));
    const uint8_t *rgb = picture.constScanLine(y);
    for (int x = 0; x < picture.width(); ++x, rgb += 3)
      if (qRed(argb[x]) != rgb[0] || qGreen(argb[x]) != rgb[1] || qBlue(argb[x]) != rgb[2])
        return false;
  }
  return true;
}

// SaveImageAs to PNG (the stream compressed in segments on every core) against bare
// libpng compressing the same rows on one core, runs taking turns, in wall and CPU time;
// the program's image data against libpng's, which is one level-9 stream of the same
// rows; the program's file read back by libpng, Qt and pngcheck.
void BenchPng(const QString &content, const QImage &picture, int runs = 3, bool growth = false) {
  QTemporaryDir dir;
  const QString path = dir.filePath("saved.png"), bare = dir.filePath("bare.png");
  PutPicture(picture.copy(), 16);
  const QString size = Side(picture.width(), picture.height()) + " " + content;
  const auto [saved, floor] = MeasureAlternately(
      runs,
      [&] {
        QFile::remove(path);
        AnswerSaveDialog(path, 0);
      },
      [] { SaveImageAs(); }, [&] { QFile::remove(bare); }, [&] { WriteBarePng(bare, *ImageHandle(workImage), 9); });
  CheckDialogs("SaveImageAs PNG");
  const qint64 savedSize = QFileInfo(path).size();
  const qint64 stream = IdatBytes(ReadAll(path)), oneStream = IdatBytes(ReadAll(bare));
  const bool small = double(stream) <= 1.001 * double(oneStream);

  const bool libpngSame = LibpngReadsThePicture(path, *ImageHandle(workImage));
  const bool qtSame = QtReadsThePicture(path, *ImageHandle(workImage));
  const bool pngcheckOk = std::system(QString("pngcheck -q %1 >/dev/null").arg(path).toLocal8Bit().constData()) == 0;
  const bool same = libpngSame && qtSame && pngcheckOk;
  PrintRow("SaveImageAs → PNG (filter None, level 9, every core): wall", size, saved, "bare libpng, one core", floor,
           "≤ 0.6× (2 cores); image data ≤ +0.1 % of one stream; decodes identically",
           saved.medianMs <= 0.6 * floor.medianMs && small && same);
  PrintRow("SaveImageAs → PNG: CPU time of all threads", size, CpuOf(saved), "bare libpng, one core", CpuOf(floor),
           "≤ 1.1×", saved.cpuMs <= 1.1 * floor.cpuMs);
  PrintNote(QString("PNG %1: image data %2 bytes, %3 against one level-9 stream of the same rows (bare libpng's, "
                    "%4 bytes); file %5 bytes; libpng decode %6, Qt decode %7, pngcheck %8")
                .arg(size)
                .arg(stream)
                .arg(Percent(stream, oneStream))
                .arg(oneStream)
                .arg(savedSize)
                .arg(libpngSame ? "identical" : "DIFFERENT")
                .arg(qtSame ? "identical" : "DIFFERENT")
                .arg(pngcheckOk ? "OK" : "FAILED"));
  if (growth)
    PrintGrowthRow("SaveImageAs → PNG", picture.width(), picture.height(), saved);
  FreeImage(workImage);
}

// The image data of each kind of picture against zlib's one level-9 stream of the same
// filtered rows: the size promise, which fixed 128 KiB segments would break (a block header
// and a flush each).
void BenchPngSizes() {
  struct Kind {
    const char *name;
    QImage (*make)(int, int);
  };
  const Kind kinds[] = {
      {"single colour", SingleColour}, {"flat tiles", FlatTiles}, {"gradient", Gradient}, {"noise", Noise}};
  const int slot = AllocateImageNumber();
  for (const Kind &kind : kinds)
    for (const int side : {2048, 4096}) {
      const QImage picture = kind.make(side, side);
      AdoptImage(slot, picture.copy());
      BufferSink sink;
      const Measured written = Measure(
          1, [&] { sink.bytes.clear(); }, [&] { WritePng(sink, slot); });
      const QByteArray file(reinterpret_cast<const char *>(sink.bytes.data()), qsizetype(sink.bytes.size()));
      const qint64 stream = IdatBytes(file);
      const auto [oneStream, zlibMs] = OneZlibStream(picture);
      Measured zlib;
      zlib.medianMs = zlib.minMs = zlib.maxMs = zlibMs;
      zlib.runs = 1;
      PrintRow(QString("WritePng image data, %1 (%2)").arg(kind.name, Percent(stream, oneStream)), Side(side, side),
               written, "zlib level 9, one stream, one core", zlib, "≤ +0.1 % in size",
               double(stream) <= 1.001 * double(oneStream));
      PrintNote(QString("PNG %1 %2: image data %3 bytes, one level-9 stream %4 bytes (%5)")
                    .arg(Side(side, side), kind.name)
                    .arg(stream)
                    .arg(oneStream)
                    .arg(Percent(stream, oneStream)));
    }
  FreeImage(slot);
}

// SaveImageAs to BMP against writing the same bytes with one fwrite and fsync: the
// program's save is durable too. Runs take turns.
void BenchBmp(int side = 8192, int runs = 5, bool growth = false) {
  QTemporaryDir dir;
  const QString path = dir.filePath("saved.bmp"), raw = dir.filePath("raw.bmp");
  PutPicture(Noise(side, side), 16);
  const auto save = [&] {
    QFile::remove(path);
    AnswerSaveDialog(path, 1);
  };
  save();
  SaveImageAs();
  const QByteArray bytes = ReadAll(path);
  const auto [saved, synced] = MeasureAlternately(
      runs, save, [] { SaveImageAs(); }, [&] { QFile::remove(raw); }, [&] { WriteRaw(raw, bytes, true); });
  CheckDialogs("SaveImageAs BMP");
  const Measured plain = Measure(
      runs, [&] { QFile::remove(raw); }, [&] { WriteRaw(raw, bytes, false); });
  PrintRow("SaveImageAs → BMP", Side(side, side), saved, "fwrite + fsync of the same bytes", synced, "≤ 1.3×",
           saved.medianMs <= 1.3 * synced.medianMs);
  PrintNote(QString("BMP %1: %2 bytes; fwrite alone (into the page cache, not durable) %3 ms")
                .arg(Side(side, side))
                .arg(bytes.size())
                .arg(plain.medianMs, 0, 'f', 1));
  if (growth)
    PrintGrowthRow("SaveImageAs → BMP", side, side, saved);
  FreeImage(workImage);
}

// OpenImage against bare libpng or libjpeg decoding the same file, runs taking turns.
void BenchOpenFile(const QString &path, const QString &what, int side, int runs, bool growth) {
  const double pictureMiB = MiB(double(side) * double(side) * 3);
  bool loaded = true;
  const auto [opened, warm, fresh] = MeasureOpenAgainstBareDecoder(path, side, runs, loaded);
  const bool withinMemory = opened.listedDropMiB <= 1.01 * pictureMiB + 64;
  const QString bare = path.endsWith(".png") ? "bare libpng" : "bare libjpeg";
  PrintRow("OpenImage " + what, Side(side, side), opened, bare + " into a warm buffer, one core", warm,
           QString("≤ 1.1×, system memory ≤ picture + 1 % + 64 MiB (%1 MiB)").arg(1.01 * pictureMiB + 64, 0, 'f', 0),
           loaded && opened.medianMs <= 1.1 * warm.medianMs && withinMemory);
  PrintNote(QString("%1 %2: %3 into fresh memory %4 ms (+%5 MiB); program system %6 MiB")
                .arg(what, Side(side, side), bare)
                .arg(fresh.medianMs, 0, 'f', 0)
                .arg(fresh.growthMiB, 0, 'f', 0)
                .arg(SystemDrop(opened)));
  if (growth)
    PrintGrowthRow("OpenImage " + what, side, side, opened);
}

void BenchOpen() {
  QTemporaryDir dir;
  const QImage sheet = TileSheet(8192, 8192);
  const QString png = dir.filePath("sheet.png"), jpeg = dir.filePath("sheet.jpg");
  WriteBarePng(png, sheet, 6);
  sheet.save(jpeg, "JPEG", 90);
  BenchOpenFile(png, "PNG (level 6)", 8192, 5, false);
  BenchOpenFile(jpeg, "JPEG (quality 90)", 8192, 5, false);
}

// The map of a side² picture at 8 x 8 tiles, permuted: SaveMapAs against formatting the
// lines with std::to_chars, one fwrite and fsync; OpenMap against reading the file whole
// and parsing every line with std::from_chars. Runs take turns.
void BenchMapOf(int side, int runs, bool growth) {
  QTemporaryDir dir;
  const QString path = dir.filePath("map.zirf-map"), raw = dir.filePath("raw.zirf-map");
  QImage flat(side, side, QImage::Format_RGB888);
  flat.fill(Qt::darkCyan);
  PutPicture(flat, 8);
  PermuteMap(7);
  const std::vector<int32_t> permuted = tileMap;
  std::vector<int32_t> lines; // the whole tiles in reading order, as the file holds them
  for (int row = 0; row < tileRows; ++row)
    for (int col = 0; col < tileCols; ++col)
      lines.push_back(TileCell(col, row));
  const auto save = [&] {
    QFile::remove(path);
    AnswerSaveDialog(path, 0);
  };
  save();
  SaveMapAs();
  const QByteArray bytes = ReadAll(path);
  QByteArray text(bytes.size() + 16, '\0');
  const auto formatAndWrite = [&](bool sync) {
    char *out = text.data();
    for (const int32_t value : lines) {
      out = std::to_chars(out, out + 11, value).ptr;
      *out++ = '\r';
      *out++ = '\n';
    }
    FILE *file = std::fopen(raw.toLocal8Bit().constData(), "wb");
    std::fwrite(text.constData(), 1, size_t(out - text.constData()), file);
    std::fflush(file);
    if (sync)
      fsync(fileno(file));
    std::fclose(file);
  };
  const auto [saved, written] = MeasureAlternately(
      runs, save, [] { SaveMapAs(); }, [&] { QFile::remove(raw); }, [&] { formatAndWrite(true); });
  CheckDialogs("SaveMapAs");
  const bool sameBytes = ReadAll(raw) == bytes;
  const QString size = QString("%1 tiles, %2 MB").arg(qint64(lines.size())).arg(bytes.size() / 1e6, 0, 'f', 1);
  PrintRow("SaveMapAs", size, saved, "std::to_chars + fwrite + fsync", written, "≤ 1.3×",
           sameBytes && saved.medianMs <= 1.3 * written.medianMs);
  if (!sameBytes)
    PrintNote("map: the floor wrote other bytes than SaveMapAs");

  std::vector<int32_t> parsed(lines.size());
  const auto [opened, read] = MeasureAlternately(
      runs, [] { InitTileMap(); }, [&] { OpenMap(path); }, nullptr,
      [&] {
        FILE *file = std::fopen(path.toLocal8Bit().constData(), "rb");
        std::vector<char> whole(size_t(bytes.size()));
        const size_t got = std::fread(whole.data(), 1, whole.size(), file);
        std::fclose(file);
        const char *at = whole.data(), *const end = at + got;
        for (int32_t &value : parsed) {
          at = std::from_chars(at, end, value).ptr;
          at += at < end && *at == '\r' ? 2 : 1;
        }
      });
  const bool same = tileMap == permuted && parsed == lines;
  PrintRow("OpenMap", size, opened, "fread + std::from_chars", read, "≤ 1.3×",
           same && opened.medianMs <= 1.3 * read.medianMs);
  if (!same)
    PrintNote("OpenMap did not read back the map that was saved");
  if (growth) {
    PrintGrowthRow("SaveMapAs (8×8 tiles)", side, side, saved);
    PrintGrowthRow("OpenMap (8×8 tiles)", side, side, opened);
  }
  FreeImage(workImage);
}

void BenchMap() { BenchMapOf(8192, 5, false); }

// Reset Map on a permuted side² picture, against a memcpy of the picture between two
// warm buffers in large pages, as the picture's own memory is. Three runs of each take
// turns: one run of a walk through all memory swings with the other tenants' use of it.
void BenchResetOf(int side, int tile, bool growth) {
  PutPicture(TileSheet(side, side), tile);
  const size_t bytes = size_t(ImageBytesPerLine(workImage)) * size_t(side);
  const size_t count = WholeTileCount();
  const OwnedBytes<uint8_t> from = AllocateArray<uint8_t>(bytes), to = AllocateArray<uint8_t>(bytes);
  for (uint8_t *buffer : {from.get(), to.get()}) {
    PreferLargePages(buffer, bytes);
    std::memset(buffer, 1, bytes);
  }
  const auto [reset, floor] = MeasureAlternately(
      3, [] { PermuteMap(3); }, [] { RestoreTiles(); }, nullptr, [&] { std::memcpy(to.get(), from.get(), bytes); });
  const double goal = tile == 16 ? 4 : 5;
  const int threads = ArrangeThreads(count);
  PrintRow(QString("RestoreTiles (Reset Map), %1×%1, %2 tiles permuted, on %3 thread(s), CPU %4 ms")
               .arg(tile)
               .arg(qint64(count))
               .arg(threads)
               .arg(reset.cpuMs, 0, 'f', 0),
           Side(side, side), reset, "memcpy of the picture, warm large pages, one core", floor,
           QString("≤ %1×, peak ≤ picture + 1 %").arg(goal),
           reset.medianMs <= goal * floor.medianMs && reset.growthMiB <= 0.01 * MiB(double(bytes)));
  if (growth)
    PrintGrowthRow(QString("RestoreTiles %1×%1").arg(tile), side, side, reset);
  FreeImage(workImage);
}

// Add Grid where the grid fits; over 32767 pixels a side it must be refused at once,
// leaving the picture as it was.
void BenchAddGridOf(int side, bool growth) {
  PutPicture(TileSheet(side, side), 16);
  const bool fits = side + side / 16 <= 32767;
  const Measured added = Measure(1, nullptr, [] { AddGrid16(); });
  if (fits) {
    if (growth)
      PrintGrowthRow("AddGrid16", side, side, added);
  } else {
    const bool refused = ImageWidth(workImage) == side && ImageHeight(workImage) == side;
    PrintRow("AddGrid16 over the 32767-pixel limit: refused", Side(side, side), added, "", 0,
             "refused, < 10 ms, no memory taken", refused && added.medianMs < 10 && added.growthMiB < 1);
  }
  FreeImage(workImage);
}

// Every picture-sized operation at side² for the growth table: one run each, Reset Map
// three and the map's text five, whose single runs swing most.
void BenchGrowth(int side) {
  QTemporaryDir dir;
  const QString png = dir.filePath("sheet.png");
  {
    const QImage sheet = TileSheet(side, side);
    WriteBarePng(png, sheet, 6);
    BenchPng("tile sheet", sheet, 1, true);
  }
  BenchOpenFile(png, "PNG (level 6)", side, 1, true);
  FreeImage(workImage);
  QFile::remove(png);
  BenchBmp(side, 1, true);
  BenchAddGridOf(side, true);
  BenchResetOf(side, 16, true);
  BenchResetOf(side, 8, true);
  BenchMapOf(side, 5, true);
}

// The largest pictures users meet: 32767², every operation once, Reset Map three times and
// the map's text five.
void BenchScale() {
  constexpr int side = 32767;
  QTemporaryDir dir;
  const QString png = dir.filePath("sheet.png");
  {
    const QImage sheet = TileSheet(side, side);
    BenchPng("tile sheet", sheet, 1, true);
    WriteBarePng(png, sheet, 1);
  }
  BenchOpenFile(png, "PNG (level 1)", side, 1, true);
  FreeImage(workImage);
  QFile::remove(png);
  BenchBmp(side, 1, true);
  BenchAddGridOf(side, true);
  BenchResetOf(side, 16, true);
  BenchResetOf(side, 8, true);
  BenchMapOf(side, 5, true);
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
  else if (name == "window")
    BenchWindow();
  else if (name == "png-sheet")
    BenchPng("tile sheet", TileSheet(8192, 8192));
  else if (name == "png-sizes")
    BenchPngSizes();
  else if (name == "scale")
    BenchScale();
  else if (name.startsWith("growth-"))
    BenchGrowth(name.mid(7).toInt());
  else if (name == "png-noise")
    BenchPng("noise", Noise(8192, 8192));
  else if (name == "bmp")
    BenchBmp();
  else if (name == "open")
    BenchOpen();
  else if (name == "open-helper") {
    BenchChecksAgainstHelper();
    BenchOpenThroughHelper(8192);
  } else if (name == "open-helper-32767")
    BenchOpenThroughHelper(32767);
  else if (name == "map")
    BenchMap();
  else if (name == "marks")
    BenchDragMarks();
  else if (name == "blocks" || name == "blocks-scale")
    BenchBlockMoves(name == "blocks-scale");
  else if (name == "overlays" || name == "overlays-scale")
    BenchOverlays(name == "overlays-scale");
  else if (name == "hashes-scale")
    BenchTileHashes();
  else if (name.startsWith("undo-"))
    return BenchUndo(name.mid(5));
  else
    return false;
  return true;
}
