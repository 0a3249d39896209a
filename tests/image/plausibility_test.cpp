// A picture file whose coded data is far too short for the size its header claims is
// refused before its reader runs: Qt's JPEG and GIF readers would spend seconds and
// gigabytes making up a picture that was never in the file. Real files, even the most
// tightly packed ones, pass.
#include "image/openimage.h"
#include "decoder/plausibility.h"
#include "decoder/truncation.h"
#include "tests/image/hostilefiles.h"

#include <QColor>

namespace {

QImage Plain(int width, int height, QImage::Format format = QImage::Format_RGB888) {
  QImage picture(width, height, format);
  picture.fill(QColor(40, 90, 200));
  return picture;
}

struct Case {
  const char *name;
  QByteArray bytes;
  QSize size; // what Qt's reader makes of the file
};

// Genuine files at the edge of the bound: one flat colour, packed as tightly as each writer
// can (Huffman tables made for the picture, lowest quality, progressive scans), from one
// block up to a large sheet, in colour and in grey.
std::vector<Case> RealFiles() {
  std::vector<Case> cases;
  for (const int side : {1, 8, 17, 1000, 4096}) {
    const QSize size(side, side);
    cases.push_back({"JPEG plain, optimised", Encoded(Plain(side, side), "JPEG", false, 90, true), size});
    cases.push_back({"JPEG plain, quality 0, optimised", Encoded(Plain(side, side), "JPEG", false, 0, true), size});
    cases.push_back({"JPEG plain, progressive", Encoded(Plain(side, side), "JPEG", true, 90, true), size});
    cases.push_back(
        {"JPEG plain grey", Encoded(Plain(side, side, QImage::Format_Grayscale8), "JPEG", false, 0, true), size});
    cases.push_back({"GIF plain, packed tight", PlainGif(side, side), size});
  }
  cases.push_back({"JPEG plain, 4000 x 3", Encoded(Plain(4000, 3), "JPEG", false, 0, true), QSize(4000, 3)});
  cases.push_back({"JPEG noise", Encoded(PatternPicture(300, 200), "JPEG"), QSize(300, 200)});
  cases.push_back({"GIF plain, 5000 x 1", PlainGif(5000, 1), QSize(5000, 1)});
  cases.push_back({"GIF with a clear code per pixel", GifBytes(6, 5, {LetterIndices()}), QSize(6, 5)});
  cases.push_back({"PNG claiming more than it holds, left to its reader", PngClaiming(4000, 4000), QSize(0, 0)});
  cases.push_back({"BMP, left to the completeness check", Encoded(PatternPicture(13, 7), "BMP"), QSize(13, 7)});
  return cases;
}

// Files whose header claims far more than their data could describe.
std::vector<Case> Lies() {
  const QByteArray jpeg = Encoded(Plain(64, 64), "JPEG", false, 0, true);
  const QByteArray progressive = Encoded(Plain(64, 64), "JPEG", true, 0, true);
  const QByteArray grey = Encoded(Plain(64, 64, QImage::Format_Grayscale8), "JPEG", false, 0, true);
  const QByteArray gif = PlainGif(64, 64);
  return {
      {"JPEG claiming 32767 x 32767", JpegClaiming(jpeg, 32767, 32767), {}},
      {"progressive JPEG claiming 32767 x 32767", JpegClaiming(progressive, 32767, 32767), {}},
      {"grey JPEG claiming 32767 x 32767", JpegClaiming(grey, 32767, 32767), {}},
      {"JPEG claiming 2048 x 2048", JpegClaiming(jpeg, 2048, 2048), {}},
      {"JPEG claiming 65535 x 1", JpegClaiming(jpeg, 65535, 1), {}},
      {"GIF frame claiming 32767 x 32767",
       GifWithSides(GifWithSides(gif, true, 32767, 32767), false, 32767, 32767),
       {}},
      {"GIF frame claiming 4096 x 4096", GifWithSides(GifWithSides(gif, true, 4096, 4096), false, 4096, 4096), {}},
      {"GIF screen 40000 wide", GifWithSides(gif, true, 40000, 64), {}},
      {"GIF screen 65535 high", GifWithSides(gif, true, 64, 65535), {}},
  };
}

} // namespace

TEST(PictureSizePlausibility, RealFilesPass) {
  for (const Case &c : RealFiles()) {
    SCOPED_TRACE(testing::Message() << c.name << ", " << c.size.width() << " x " << c.size.height());
    EXPECT_TRUE(FileCanHoldItsPicture(c.bytes));
    EXPECT_TRUE(FileLooksComplete(c.bytes));
    EXPECT_EQ(QImage::fromData(c.bytes).size(), c.size); // each is a file Qt reads as that picture
  }
}

TEST(PictureSizePlausibility, HeadersThatLieAreRefused) {
  for (const Case &c : Lies()) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(FileCanHoldItsPicture(c.bytes));
    EXPECT_TRUE(FileLooksComplete(c.bytes)); // nothing is missing: only the size is a lie
  }
}

using PlausibilityOnDisk = AppTest;

// From disk, read in chunks, the verdicts are the same; opening or dropping a lying file
// keeps the picture and its map, and a real file opens.
TEST_F(PlausibilityOnDisk, OpeningALyingFileKeepsThePicture) {
  for (const Case &c : Lies()) {
    SCOPED_TRACE(c.name);
    const QString path = TempPath("lie.jpg");
    WriteBytes(path, c.bytes);
    EXPECT_FALSE(FileAtPathCanHoldItsPicture(path));
    StartWorkedPicture();
    const ProgramState before = TakeProgramState();
    ScriptDialogs({OpenWarning(path, "the file is cut short"), OpenWarning(path, "the file is cut short")});
    OpenImage(path);
    EXPECT_TRUE(TakeProgramState() == before);
    Feed(FilesDropped(path + "\n"));
    EXPECT_TRUE(TakeProgramState() == before);
  }
  const QString real = TempPath("real.jpg");
  WriteBytes(real, Encoded(Plain(4096, 4096), "JPEG", true, 0, true));
  EXPECT_TRUE(FileAtPathCanHoldItsPicture(real));
  StartWorkedPicture();
  OpenImage(real);
  EXPECT_EQ(WorkPicture().size(), QSize(4096, 4096));
}
