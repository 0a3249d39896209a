// A picture file cut short is refused: Qt's BMP and GIF readers and libjpeg would hand back
// a full-size picture with the missing part made up, and saving it back would lose that
// part. The checks before decoding judge BMP and GIF; the JPEG decoder tells data cut short
// from a missing end marker itself. A file lacking only its end opens, as in other viewers.
#include "image/decode.h"
#include "image/openimage.h"
#include "decoder/truncation.h"
#include "tests/image/hostilefiles.h"

#include <QImageReader>

namespace {

struct Format {
  const char *name;
  QByteArray bytes;
  qsizetype signature; // shorter cuts are no longer recognisable as the format at all
  bool qtFillsIn;      // Qt's own reader accepts the file cut in half
  qsizetype whole;     // cuts at least this long hold the whole (first) picture; 0: a JPEG, judged by its decoder
};

// Pictures large enough that half of each file lies in its pixel data, with sides that
// need row padding in a BMP and pixels that differ from their neighbours.
std::vector<Format> Formats() {
  const QImage noise = PatternPicture(61, 47);
  std::vector<int> indices(40 * 30);
  for (size_t i = 0; i < indices.size(); ++i)
    indices[i] = int((i * 7 + i / 40) % 4);
  const QByteArray bmp24 = Encoded(noise, "BMP"), bmp8 = Encoded(noise.convertToFormat(QImage::Format_Indexed8), "BMP");
  const QByteArray bmp1 = Encoded(PatternPicture(250, 61).convertToFormat(QImage::Format_Mono), "BMP");
  const QByteArray gif = GifBytes(40, 30, {indices});
  const qsizetype firstFrameEnd = gif.size() - 1; // all but the trailer
  return {
      {"BMP 24-bit", bmp24, 2, true, bmp24.size()},
      {"BMP 8-bit", bmp8, 2, true, bmp8.size()},
      {"BMP 1-bit", bmp1, 2, true, bmp1.size()},
      {"GIF", gif, 6, true, firstFrameEnd},
      {"GIF, two frames", GifBytes(40, 30, {indices, indices}), 6, true, firstFrameEnd},
      {"JPEG", Encoded(PatternPicture(160, 120), "JPEG"), 3, true, 0},
      {"JPEG, progressive", Encoded(PatternPicture(160, 120), "JPEG", true), 3, true, 0},
  };
}

// Every cut in the first and last few hundred bytes, and a spread of them in between.
std::vector<qsizetype> CutLengths(qsizetype signature, qsizetype size) {
  std::vector<qsizetype> lengths;
  for (qsizetype length = signature; length < size; length += (length < 400 || size - length < 400) ? 1 : 37)
    lengths.push_back(length);
  return lengths;
}

bool QtReadsFullSize(const QByteArray &bytes, QSize size) {
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  const QImage read = QImageReader(&buffer).read();
  return !read.isNull() && read.size() == size;
}

} // namespace

TEST(TruncatedPictures, EveryCutIsRefusedAndTheWholeFilePasses) {
  for (const Format &format : Formats()) {
    SCOPED_TRACE(format.name);
    ASSERT_GT(format.bytes.size(), 40);
    EXPECT_TRUE(FileLooksComplete(format.bytes));
    const QImage whole = QImage::fromData(format.bytes);
    ASSERT_FALSE(whole.isNull());
    if (format.qtFillsIn) { // why the check exists: the reader itself reports nothing
      EXPECT_TRUE(QtReadsFullSize(format.bytes.left(format.bytes.size() / 2), whole.size()));
    }
    for (qsizetype length : CutLengths(format.signature, format.whole))
      if (FileLooksComplete(QByteArrayView(format.bytes).first(length)))
        ADD_FAILURE() << "a cut to " << length << " of " << format.bytes.size() << " bytes passes";
    if (format.whole > 0) {
      EXPECT_TRUE(FileLooksComplete(QByteArrayView(format.bytes).first(format.whole))); // lacks only its end
    }
  }
}

using TruncatedFiles = AppTest;

// Through the helper, every cut of a JPEG inside its data or between the scans of a
// progressive one is refused as cut short; one that lacks only its end marker (both
// bytes, or the second) opens as the whole file does, as does a GIF that lacks its trailer.
TEST_F(TruncatedFiles, TheDecoderRefusesCutJpegsAndOpensThoseLackingOnlyTheirEnd) {
  const QString path = TempPath("cut.jpg");
  for (const Format &format : Formats()) {
    SCOPED_TRACE(format.name);
    const QImage whole = QImage::fromData(format.bytes).convertToFormat(QImage::Format_RGB888);
    if (format.whole == 0) {
      for (qsizetype length = format.signature; length < format.bytes.size() - 2; length += length < 700 ? 7 : 211) {
        WriteBytes(path, format.bytes.left(length));
        EXPECT_FALSE(DecodeImageFile(50, path, 24)) << length;
        EXPECT_EQ(LastDecodeFailure(), DecodeFailure::CutShort) << length;
      }
    }
    if (format.whole == format.bytes.size())
      continue; // a BMP has no end to lack
    // The end marker or its second byte; the trailer, or all after the first frame.
    const qsizetype lastMissing = format.whole == 0 ? 2 : format.bytes.size() - format.whole;
    for (const qsizetype missing : {qsizetype(1), lastMissing}) {
      WriteBytes(path, format.bytes.left(format.bytes.size() - missing));
      ASSERT_TRUE(DecodeImageFile(50, path, 24)) << missing;
      EXPECT_EQ(ImageHandle(50)->convertToFormat(QImage::Format_RGB888), whole);
    }
  }
}

TEST(TruncatedPictures, WholeFilesInOtherShapesPass) {
  QByteArray topDown = Encoded(PatternPicture(13, 7), "BMP");
  const uint32_t negativeSeven = uint32_t(-7);
  for (int i = 0; i < 4; ++i)
    topDown[22 + i] = char((negativeSeven >> (8 * i)) & 0xFF);
  const QByteArray jpeg = Encoded(PatternPicture(40, 24), "JPEG");
  struct Case {
    const char *name;
    QByteArray bytes;
  };
  const std::vector<Case> cases = {
      {"BMP with rows top-down", topDown},
      {"BMP with bytes after the pixels", Encoded(PatternPicture(13, 7), "BMP") + QByteArray(9, 'x')},
      {"BMP with a wrong file size field",
       [] {
         QByteArray bmp = Encoded(PatternPicture(13, 7), "BMP");
         bmp[2] = bmp[3] = bmp[4] = bmp[5] = 0;
         return bmp;
       }()},
      {"JPEG padded with zeros", jpeg + QByteArray(16, '\0')},
      {"JPEG with bytes after its end", jpeg + QByteArray("trailing data")},
      {"GIF with bytes after its trailer", GifBytes(6, 5, {LetterIndices()}) + QByteArray(5, '\0')},
      {"PNG, left to its reader", Encoded(PatternPicture(13, 7), "PNG")},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(FileLooksComplete(c.bytes));
    EXPECT_FALSE(QImage::fromData(c.bytes).isNull()); // and each is a picture Qt reads
  }
}

TEST_F(TruncatedFiles, OpeningACutFileKeepsThePictureAndItsMap) {
  std::vector<Format> formats = Formats();
  formats.push_back({"PNG", Encoded(PatternPicture(40, 24), "PNG"), 8, false, 0});
  for (const Format &format : formats) {
    SCOPED_TRACE(format.name);
    const QString whole = TempPath("whole.pic");
    const QString cut = TempPath("cut.pic");
    WriteBytes(whole, format.bytes);
    WriteBytes(cut, format.bytes.left(format.bytes.size() / 2));
    StartWorkedPicture();
    const ProgramState before = TakeProgramState();
    ScriptDialogs({OpenWarning(cut, "the file is cut short")});
    OpenImage(cut);
    EXPECT_TRUE(TakeProgramState() == before);
    OpenImage(whole); // the same file whole opens
    EXPECT_EQ(WorkPicture().size(), QImage::fromData(format.bytes).size());
    EXPECT_EQ(remapped, 0);
  }
}

// From disk the file is read in chunks of 64 KiB: a walk that crosses from one chunk into
// the next, or jumps far ahead, judges exactly as it does on the bytes in memory. The cuts
// fall around the chunk borders, where a segment, a sub-block or the pixel data crosses them.
TEST_F(TruncatedFiles, ReadFromDiskInChunksJudgesAsInMemory) {
  std::vector<int> indices(700 * 500);
  for (size_t i = 0; i < indices.size(); ++i)
    indices[i] = int((i * 7 + i / 700) % 4);
  const std::vector<std::pair<const char *, QByteArray>> files = {
      {"JPEG", Encoded(PatternPicture(900, 700), "JPEG", false, 100)},
      {"JPEG, progressive", Encoded(PatternPicture(900, 700), "JPEG", true, 100)},
      {"GIF", GifBytes(700, 500, {indices})},
      {"BMP", Encoded(PatternPicture(300, 200), "BMP")},
  };
  for (const auto &[name, bytes] : files) {
    SCOPED_TRACE(name);
    ASSERT_GT(bytes.size(), 2 * 65536);
    std::vector<qsizetype> lengths = {bytes.size()};
    for (qsizetype border = 65536; border < bytes.size(); border += 65536)
      for (qsizetype offset = -3; offset <= 3; ++offset)
        lengths.push_back(border + offset);
    const QString path = TempPath("chunked.pic");
    for (const qsizetype length : lengths) {
      const QByteArray part = bytes.left(length);
      WriteBytes(path, part);
      if (!QByteArray(name).startsWith("JPEG")) { // the JPEG decoder judges those itself
        EXPECT_EQ(FileAtPathLooksComplete(path), length == bytes.size()) << length;
      }
      EXPECT_EQ(FileAtPathLooksComplete(path), FileLooksComplete(part)) << length;
    }
  }
}
