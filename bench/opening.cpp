/*
 * Benchmarks opening pictures. One part measures refusing a JPEG whose frame header claims far
 * more pixels than its data holds: DecodeImageFile on it, against FileAtPathCanHoldItsPicture
 * alone, with a small PNG's open time for scale. The other part times OpenImage against bare
 * libpng or libjpeg decoding the same file into a warm or a freshly allocated buffer, with the
 * contenders taking turns. Every file is written into a QTemporaryDir, and results go out through
 * PrintRow and PrintNote.
 */
#include "bench/opening.h"

#include "app/state.h"
#include "bench/measure.h"
#include "bench/pictures.h"
#include "image/decode.h"
#include "image/openimage.h"
#include "decoder/plausibility.h"
#include "platform/imagelib.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <jpeglib.h>
#include <png.h>
#include <utility>

void BenchChecksAgainstHelper() {
  QTemporaryDir dir;
  const QString lie = dir.filePath("lie.jpg"), tiny = dir.filePath("tiny.png");
  QImage plain(64, 64, QImage::Format_RGB888);
  plain.fill(Qt::darkCyan);
  QByteArray jpeg;
  {
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    plain.save(&buffer, "JPEG", 0);
  }
  // The frame header claims 32767 x 32767 for the data of 64 x 64.
  const qsizetype frame = jpeg.indexOf(QByteArray("\xFF\xC0", 2));
  for (const qsizetype at : {frame + 5, frame + 7}) {
    jpeg[at] = char(0x7F);
    jpeg[at + 1] = char(0xFF);
  }
  QFile file(lie);
  file.open(QIODevice::WriteOnly);
  file.write(jpeg);
  file.close();
  plain.save(tiny, "PNG");
  // One image number serves both DecodeImageFile timings; the PNG's runs free it before each open,
  // and FreeImage afterwards leaves nothing open.
  constexpr int slot = 1234;
  const Measured refused = Measure(
      20, [] {}, [&] { DecodeImageFile(slot, lie, 24); });
  const Measured checked = Measure(
      20, [] {}, [&] { FileAtPathCanHoldItsPicture(lie); });
  const Measured opened = Measure(
      20, [] { FreeImage(slot); }, [&] { DecodeImageFile(slot, tiny, 24); });
  FreeImage(slot);
  PrintRow("lying JPEG refused inside the helper", "claims 32767 × 32767", refused, "the same check in-process",
           checked.medianMs, "reference", true);
  PrintNote(QString("checks before decoding: the helper starts, refuses a lying JPEG and ends in %1 ms (a 64 × 64 PNG "
                    "opens in %2 ms); the check alone takes %3 ms")
                .arg(refused.medianMs, 0, 'f', 2)
                .arg(opened.medianMs, 0, 'f', 2)
                .arg(checked.medianMs, 0, 'f', 3));
}

namespace {

// Bare libpng: the picture decoded row by row as 8-bit red, green and blue into target,
// stride bytes a row. False when the file is no PNG libpng can read.
bool BarePngInto(const QString &path, uint8_t *target, int64_t stride) {
  FILE *file = std::fopen(path.toLocal8Bit().constData(), "rb");
  if (!file)
    return false;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  bool read = false;
  // libpng reports errors by jumping back to this setjmp, which skips to the cleanup with read
  // still false.
  if (setjmp(png_jmpbuf(png)) == 0) {
    png_init_io(png, file);
    png_read_info(png, info);
    // These transforms turn palette, grey, 16-bit and alpha input into 8-bit RGB, 3 bytes a pixel,
    // so each row fits a stride of side * 3 or more; png_read_update_info applies them before rows
    // are read.
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_strip_alpha(png);
    png_set_gray_to_rgb(png);
    png_read_update_info(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    for (png_uint_32 y = 0; y < height; ++y)
      png_read_row(png, target + int64_t(y) * stride, nullptr);
    png_read_end(png, nullptr);
    read = true;
  }
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(file);
  return read;
}

// Bare libjpeg, the same: its default settings, scanlines straight into target.
bool BareJpegInto(const QString &path, uint8_t *target, int64_t stride) {
  FILE *file = std::fopen(path.toLocal8Bit().constData(), "rb");
  if (!file)
    return false;
  jpeg_decompress_struct jpeg{};
  jpeg_error_mgr errors{};
  jpeg.err = jpeg_std_error(&errors); // a broken file ends the benchmark: it only reads its own
  jpeg_create_decompress(&jpeg);
  jpeg_stdio_src(&jpeg, file);
  jpeg_read_header(&jpeg, TRUE);
  // Asking for RGB output keeps scanlines at 3 bytes a pixel, the same layout as the PNG path.
  jpeg.out_color_space = JCS_RGB;
  jpeg_start_decompress(&jpeg);
  while (jpeg.output_scanline < jpeg.output_height) {
    JSAMPROW row = target + int64_t(jpeg.output_scanline) * stride;
    jpeg_read_scanlines(&jpeg, &row, 1);
  }
  jpeg_finish_decompress(&jpeg);
  jpeg_destroy_decompress(&jpeg);
  std::fclose(file);
  return true;
}

} // namespace

Opening MeasureOpenAgainstBareDecoder(const QString &path, int side, int runs, bool &loaded) {
  // Rows of 3 bytes a pixel, rounded up to a multiple of 4: side 5 gives 15, rounded to 16; side
  // 8192 gives 24576 with no padding.
  const int64_t stride = (int64_t(side) * 3 + 3) / 4 * 4;
  const size_t bytes = size_t(stride) * size_t(side);
  const bool png = path.endsWith(".png");
  const auto decode = [&](uint8_t *target) {
    // The decode runs first and its result is ANDed into loaded, so one failed run keeps loaded
    // false for good.
    loaded = (png ? BarePngInto(path, target, stride) : BareJpegInto(path, target, stride)) && loaded;
  };
  auto *warm = static_cast<uint8_t *>(std::malloc(bytes));
  // Writing every byte once faults the pages in, so the warm contender times decoding alone,
  // without first-touch page faults.
  std::memset(warm, 0, bytes);
  uint8_t *fresh = nullptr;
  // OpenImage loads into workImage; the check after it folds a wrong width or height into loaded.
  Contender program{[] { FreeImage(workImage); },
                    [&] {
                      OpenImage(path);
                      loaded = loaded && ImageWidth(workImage) == side && ImageHeight(workImage) == side;
                    },
                    {},
                    {}};
  Contender intoWarm{[] { FreeImage(workImage); }, [&] { decode(warm); }, {}, {}};
  Contender intoFresh{[&] {
                        FreeImage(workImage);
                        // std::exchange frees the previous run's buffer and nulls the pointer, so
                        // the free after RunInTurn never frees it twice.
                        std::free(std::exchange(fresh, nullptr));
                      },
                      [&] {
                        fresh = static_cast<uint8_t *>(std::malloc(bytes));
                        decode(fresh);
                      },
                      {},
                      {}};
  // The three contenders take turns run by run, so drift in the system spreads over all of them.
  RunInTurn(runs, {&program, &intoWarm, &intoFresh});
  std::free(fresh);
  std::free(warm);
  FreeImage(workImage);
  return {program.measured, intoWarm.measured, intoFresh.measured};
}

void BenchOpenThroughHelper(int side) {
  QTemporaryDir dir;
  const QString png = dir.filePath("sheet.png"), jpeg = dir.filePath("sheet.jpg");
  {
    const QImage sheet = TileSheet(side, side);
    WriteBarePng(png, sheet, 6);
    sheet.save(jpeg, "JPEG", 90);
  }
  // The picture's bytes with the same padded 24-bit rows as the bare decoders' buffers.
  const double pictureMiB = MiB(double(side) * double((int64_t(side) * 3 + 3) / 4 * 4)); // 24-bit rows
  // Pictures over 10000 a side take long enough per run that 3 runs are used instead of 5.
  const int runs = side > 10000 ? 3 : 5;
  for (const QString &path : {png, jpeg}) {
    bool loaded = true;
    const auto [opened, warm, fresh] = MeasureOpenAgainstBareDecoder(path, side, runs, loaded);
    // What the system gave beyond the program's own growth: the helper's memory and the
    // shared memory in flight. (The resident peak of a spawned child is no measure: it
    // counts the pages of this process, whose memory the child shares until it starts.)
    const double besideMiB = opened.listedDropMiB - opened.growthMiB;
    const double onePicture = pictureMiB * 1.01;
    // For 8192 a side the picture is 192 MiB, so the limit is 192 * 1.01 + 64, about 258 MiB.
    const bool withinMemory = opened.listedDropMiB <= onePicture + 64;
    const QString bare = path == png ? "bare libpng" : "bare libjpeg";
    PrintRow(QString("OpenImage through zirf-decode, ") + (path == png ? "PNG (level 6)" : "JPEG (quality 90)"),
             QString("%1 × %1").arg(side), opened, bare + " into a warm buffer, one core", warm,
             QString("≤ 1.1×, system memory ≤ picture + 1 % + the decoder's own (64 MiB) (%1 MiB)")
                 .arg(onePicture + 64, 0, 'f', 0),
             loaded && opened.medianMs <= 1.1 * warm.medianMs && withinMemory);
    PrintNote(QString("%1 at %2 × %2: program %3 ms (+%4 MiB; the helper and the shared memory in flight %5 MiB; system %6 MiB); %7 "
                      "into a warm buffer %8 ms, into fresh memory %9 ms (+%10 MiB)")
                  .arg(QFileInfo(path).fileName())
                  .arg(side)
                  .arg(opened.medianMs, 0, 'f', 0)
                  .arg(opened.growthMiB, 0, 'f', 0)
                  .arg(besideMiB, 0, 'f', 0)
                  .arg(SystemDrop(opened))
                  .arg(bare)
                  .arg(warm.medianMs, 0, 'f', 0)
                  .arg(fresh.medianMs, 0, 'f', 0)
                  .arg(fresh.growthMiB, 0, 'f', 0));
  }
}
