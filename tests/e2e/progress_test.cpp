// A long save in the real window: the progress window comes up by itself, a real Escape
// cancels it, the file that was already there keeps every byte, and the program goes on.
#include "windowtest.h"
#include "xsession.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace e2e {
namespace {

const QString progressPattern = "^Saving$";

// Noise compresses slowly: at level 9 this takes seconds even on every core.
QImage NoisePicture(int side) {
  QImage picture(side, side, QImage::Format_RGB888);
  QRandomGenerator random(11);
  for (int y = 0; y < side; ++y)
    random.fillRange(reinterpret_cast<quint32 *>(picture.scanLine(y)), picture.bytesPerLine() / 4);
  return picture;
}

TEST(ProgressInWindow, EscapeCancelsALongSaveAndKeepsTheOldFile) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const QString picturePath = folder.filePath("noise.bmp"), target = folder.filePath("sheet.png");
  ASSERT_TRUE(NoisePicture(9000).save(picturePath, "BMP"));
  const QByteArray old = "the sheet as it was saved yesterday";
  {
    QFile file(target);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(old) == old.size());
  }
  XSession x{TestArtifactPrefix()};
  ASSERT_TRUE(x.StartDisplay()) << x.Diagnostics().toStdString();
  ASSERT_TRUE(x.StartProgram()) << x.Diagnostics().toStdString();
  ASSERT_TRUE(x.Key("ctrl+o"));
  ASSERT_TRUE(AnswerFileDialog(x, openDialogPattern, picturePath)) << x.Diagnostics().toStdString();
  ASSERT_TRUE(WaitFor([&] { return !NonGreyArea(x.GrabScreen(), x.ViewRect()).isEmpty(); }, 30000))
      << "the picture never showed";

  // A picture this large shows its own progress window while it opens; the view shows
  // the picture only once that has gone.
  ASSERT_TRUE(x.WaitForNoWindow("^Opening$", 30000)) << "the open never ended";
  ASSERT_TRUE(x.Key("ctrl+s"));
  ASSERT_TRUE(AnswerFileDialog(x, saveDialogPattern, target)) << x.Diagnostics().toStdString();
  const std::optional<WindowId> question = x.FindWindow("^Confirm Save As$");
  ASSERT_TRUE(question) << "no question before the old file is replaced";
  ASSERT_TRUE(x.WaitForFocus(*question));
  ASSERT_TRUE(x.Key("Return")); // Yes, the default
  const std::optional<WindowId> progress = x.FindWindow(progressPattern, 20000);
  ASSERT_TRUE(progress) << "no progress window during a long save\n" << x.Diagnostics().toStdString();
  ASSERT_TRUE(x.WaitForFocus(*progress));
  x.Screenshot("saving");
  ASSERT_TRUE(x.Key("Escape"));
  EXPECT_TRUE(x.WaitForNoWindow(progressPattern)) << "the progress window stayed";
  x.Screenshot("cancelled");

  EXPECT_EQ(FileBytes(target), old);
  EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList({"noise.bmp", "sheet.png"}));
  EXPECT_TRUE(x.ProgramRunning());
  EXPECT_TRUE(x.WaitForFocus(x.MainWindow())) << "the main window did not get the focus back";
}

} // namespace
} // namespace e2e
