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
#include <QImageReader>
#include <QTemporaryDir>
#include <sys/resource.h>

namespace {

// The largest resident size any helper reached so far, in MiB (the helpers are this
// process's only children).
double HelperPeakMiB() {
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  return double(usage.ru_maxrss) / 1024;
}

} // namespace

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

std::pair<Measured, Measured> MeasureOpenAgainstReader(const QString &path, int side, int runs, bool &loaded) {
  QImage decoded; // the floor's picture, freed before each run
  const auto measured = MeasureAlternately(
      runs,
      [&] {
        FreeImage(workImage);
        decoded = QImage();
      },
      [&] {
        OpenImage(path);
        loaded = loaded && ImageWidth(workImage) == side && ImageHeight(workImage) == side;
      },
      [&] {
        FreeImage(workImage);
        decoded = QImage();
        QImageReader::setAllocationLimit(0);
      },
      [&] { decoded = QImageReader(path).read(); });
  FreeImage(workImage);
  return measured;
}

void BenchOpenThroughHelper(int side) {
  QTemporaryDir dir;
  const QString png = dir.filePath("sheet.png"), jpeg = dir.filePath("sheet.jpg");
  {
    const QImage sheet = TileSheet(side, side);
    WriteBarePng(png, sheet, 6);
    sheet.save(jpeg, "JPEG", 90);
  }
  const double pictureMiB = MiB(double(side) * double((int64_t(side) * 3 + 3) / 4 * 4)); // 24-bit rows
  const int runs = side > 10000 ? 3 : 5;
  for (const QString &path : {png, jpeg}) {
    bool loaded = true;
    const auto [opened, floor] = MeasureOpenAgainstReader(path, side, runs, loaded);
    // The picture's pages are counted in both: the helper wrote them, the program maps them.
    const double bothMiB = HelperPeakMiB() + opened.growthMiB;
    const bool withinMemory = bothMiB <= 2 * pictureMiB + 64;
    PrintRow(QString("OpenImage through zirf-decode, ") + (path == png ? "PNG (level 6)" : "JPEG (quality 90)"),
             QString("%1 × %1").arg(side), opened, "bare QImageReader::read", floor.medianMs,
             QString("≤ 1.15×, both processes ≤ picture + one buffer (%1 MiB)").arg(2 * pictureMiB, 0, 'f', 0),
             loaded && opened.medianMs <= 1.15 * floor.medianMs && withinMemory);
    PrintNote(QString("%1 at %2 × %2: program +%3 MiB, helper peak %4 MiB, both %5 MiB; bare reader +%6 MiB")
                  .arg(QFileInfo(path).fileName())
                  .arg(side)
                  .arg(opened.growthMiB, 0, 'f', 0)
                  .arg(HelperPeakMiB(), 0, 'f', 0)
                  .arg(bothMiB, 0, 'f', 0)
                  .arg(floor.growthMiB, 0, 'f', 0));
  }
}
