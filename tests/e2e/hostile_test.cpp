// Hostile files opened in the real window: each fails with a warning that names the file
// and the reason, and the picture on the screen stays as it was; a long open shows its
// progress window, and the main window's close box still ends the program during it.
#include "windowtest.h"
#include "xsession.h"

#include <QBuffer>
#include <QImageWriter>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace e2e {
namespace {

QImage GradientSheet() {
  QImage sheet(64, 48, QImage::Format_RGB32);
  for (int y = 0; y < sheet.height(); ++y)
    for (int x = 0; x < sheet.width(); ++x)
      sheet.setPixel(x, y, qRgb(10 + 3 * x, 20 + 4 * y, (x ^ y) * 4 % 256));
  return sheet;
}

QByteArray Encoded(const QImage &picture, const char *format, bool progressive = false) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, format);
  writer.setProgressiveScanWrite(progressive);
  writer.write(picture);
  return bytes;
}

// A progressive JPEG whose last scan is repeated count times more.
QByteArray WithRepeatedLastScan(const QByteArray &jpeg, int count) {
  const qsizetype lastScan = jpeg.lastIndexOf(QByteArray("\xFF\xDA", 2)),
                  end = jpeg.lastIndexOf(QByteArray("\xFF\xD9", 2));
  return jpeg.left(end) + jpeg.mid(lastScan, end - lastScan).repeated(count) + jpeg.mid(end);
}

bool Write(const QString &path, const QByteArray &bytes) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

using HostileInWindow = WindowTest;

TEST_F(HostileInWindow, EachFailsWithAWarningAndThePictureStays) {
  const QImage sheet = GradientSheet();
  const QString good = folder.filePath("sheet.png");
  ASSERT_TRUE(sheet.save(good, "PNG"));
  ASSERT_TRUE(x.Key("ctrl+o"));
  ASSERT_TRUE(AnswerFileDialog(x, openDialogPattern, good)) << x.Diagnostics().toStdString();
  ASSERT_TRUE(WaitForPictureInView(x, sheet).isEmpty());

  const QByteArray png = Encoded(sheet, "PNG");
  const std::vector<std::pair<QString, QByteArray>> files = {
      {"cut.png", png.left(png.size() / 2)},
      {"text.gif", "#define a_width 8\n#define a_height 8\nstatic char a_bits[] = {0,0,0,0,0,0,0,0};\n"},
      {"scans.jpg", WithRepeatedLastScan(Encoded(sheet, "JPEG", true), 3000)},
  };
  for (const auto &[name, bytes] : files) {
    SCOPED_TRACE(name.toStdString());
    const QString path = folder.filePath(name);
    ASSERT_TRUE(Write(path, bytes));
    ASSERT_TRUE(x.Key("ctrl+o"));
    ASSERT_TRUE(AnswerFileDialog(x, openDialogPattern, path)) << x.Diagnostics().toStdString();
    const std::optional<WindowId> warning = x.FindWindow("^Open failed$", 20000);
    ASSERT_TRUE(warning) << "no warning\n" << x.Diagnostics().toStdString();
    ASSERT_TRUE(x.WaitForFocus(*warning));
    x.Screenshot("warning-" + name);
    ASSERT_TRUE(x.Key("Return"));
    ASSERT_TRUE(x.WaitForNoWindow("^Open failed$"));
    EXPECT_TRUE(WaitForPictureInView(x, sheet).isEmpty()) << "the picture changed";
    EXPECT_TRUE(x.ProgramRunning());
  }
}

TEST_F(HostileInWindow, TheCloseBoxEndsTheProgramDuringALongOpen) {
  // A plain picture whose last scan is repeated: honest enough to decode, slow to do it.
  QImage plain(4000, 4000, QImage::Format_RGB32);
  plain.fill(qRgb(30, 120, 200));
  const QString path = folder.filePath("slow.jpg");
  ASSERT_TRUE(Write(path, WithRepeatedLastScan(Encoded(plain, "JPEG", true), 980)));
  ASSERT_TRUE(x.Key("ctrl+o"));
  ASSERT_TRUE(AnswerFileDialog(x, openDialogPattern, path)) << x.Diagnostics().toStdString();
  const std::optional<WindowId> progress = x.FindWindow("^Opening$", 20000);
  ASSERT_TRUE(progress) << "no progress window during a long open\n" << x.Diagnostics().toStdString();
  x.Screenshot("opening");
  ASSERT_TRUE(x.ClickAt(x.CloseButton(x.MainWindow())));
  EXPECT_EQ(x.WaitForProgramExit(10000), std::optional(0)) << x.Diagnostics().toStdString();
}

} // namespace
} // namespace e2e
