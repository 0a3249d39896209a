// The real file dialogs remember where the user was and keep what the user typed: a second
// open dialog starts in the folder of the first picture, so a bare name finds the picture
// beside it; in the save dialog "tiles.png" stays as typed when the BMP entry is chosen
// afterwards, and the picture is written as tiles.png.bmp.
#include "windowtest.h"
#include "xsession.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace e2e {
namespace {

QImage Sheet(int hue) {
  QImage sheet(48, 32, QImage::Format_RGB32);
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 48; ++x)
      sheet.setPixel(x, y, qRgb((hue + 4 * x) % 256, 20 + 6 * y, hue / 2));
  return sheet;
}

TEST(FileDialogsInWindow, StartInTheLastFolderAndKeepTheTypedNameWhenTheTypeChanges) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const QImage first = Sheet(10), second = Sheet(150);
  ASSERT_TRUE(first.save(folder.filePath("first.png")));
  ASSERT_TRUE(second.save(folder.filePath("second.png")));
  XSession x{TestArtifactPrefix()};
  ASSERT_TRUE(x.StartDisplay()) << x.Diagnostics().toStdString();
  ASSERT_TRUE(x.StartProgram()) << x.Diagnostics().toStdString();

  // The program runs in another folder; the first picture is named in full.
  ASSERT_TRUE(x.Key("ctrl+o"));
  ASSERT_TRUE(AnswerFileDialog(x, openDialogPattern, folder.filePath("first.png"))) << x.Diagnostics().toStdString();
  QString shown = WaitForPictureInView(x, first);
  ASSERT_TRUE(shown.isEmpty()) << shown.toStdString();

  // The next open dialog starts beside it: the bare name is enough.
  ASSERT_TRUE(x.Key("ctrl+o"));
  ASSERT_TRUE(AnswerFileDialog(x, openDialogPattern, "second.png")) << x.Diagnostics().toStdString();
  shown = WaitForPictureInView(x, second);
  x.Screenshot("second-opened");
  ASSERT_TRUE(shown.isEmpty()) << "the second dialog did not start in the first picture's folder: "
                               << shown.toStdString();

  // Save: type the name, then go on to the file type box with Tab and take BMP with Down.
  ASSERT_TRUE(x.Key("ctrl+s"));
  const std::optional<WindowId> dialog = x.FindWindow(saveDialogPattern);
  ASSERT_TRUE(dialog) << x.Diagnostics().toStdString();
  ASSERT_TRUE(x.WaitForFocus(*dialog));
  ASSERT_TRUE(x.Type("tiles.png"));
  ASSERT_TRUE(x.Key("Tab Down"));
  x.Screenshot("bmp-chosen");
  ASSERT_TRUE(x.Key("Return"));
  if (!x.WaitForNoWindow(saveDialogPattern, 3000) && x.WaitForFocus(*dialog, 0)) {
    ASSERT_TRUE(x.Key("Return")); // a completion list may have taken the first
  }
  ASSERT_TRUE(x.WaitForNoWindow(saveDialogPattern)) << x.Diagnostics().toStdString();

  const QString written = folder.filePath("tiles.png.bmp");
  EXPECT_TRUE(WaitFor([&] { return FileBytes(written).startsWith("BM"); }))
      << "no BMP at " << written.toStdString() << "; the folder holds "
      << QDir(folder.path()).entryList(QDir::Files).join(", ").toStdString();
  EXPECT_FALSE(QFile::exists(folder.filePath("tiles.bmp"))) << "the typed name was rewritten";
  EXPECT_FALSE(QFile::exists(folder.filePath("tiles.png")));
}

} // namespace
} // namespace e2e
