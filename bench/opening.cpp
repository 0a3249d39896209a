#include "bench/opening.h"

#include "app/state.h"
#include "bench/measure.h"
#include "bench/pictures.h"
#include "image/openimage.h"
#include "platform/imagelib.h"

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
    QImage decoded; // the floor's picture, freed before each run
    const auto [opened, floor] = MeasureAlternately(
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
    decoded = QImage();
    FreeImage(workImage);
    // The picture's pages are counted in both: the helper wrote them, the program maps them.
    const double bothMiB = HelperPeakMiB() + opened.growthMiB;
    const bool withinMemory = bothMiB <= 2 * pictureMiB + 64;
    PrintRow(QString("OpenImage through zirf-decode, ") + (path == png ? "PNG (level 6)" : "JPEG (quality 90)"),
             QString("%1 × %1").arg(side), opened, "bare QImageReader::read", floor.medianMs,
             QString("≤ 1.15×, both processes ≤ picture + one buffer (%1 MiB)").arg(2 * pictureMiB, 0, 'f', 0),
             loaded && opened.medianMs <= 1.15 * floor.medianMs && withinMemory);
    PrintNote(QString("%1 at %2²: program +%3 MiB, helper peak %4 MiB, both %5 MiB; bare reader +%6 MiB")
                  .arg(QFileInfo(path).fileName())
                  .arg(side)
                  .arg(opened.growthMiB, 0, 'f', 0)
                  .arg(HelperPeakMiB(), 0, 'f', 0)
                  .arg(bothMiB, 0, 'f', 0)
                  .arg(floor.growthMiB, 0, 'f', 0));
  }
}
