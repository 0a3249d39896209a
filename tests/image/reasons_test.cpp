// Every failed open gives its true reason: a JPEG whose error lies near its end is damaged,
// not cut short; a BMP or GIF cut while it is read is cut short; a BMP or GIF of more
// pixels than Qt's readers take says so; running out of descriptors, a name that was not
// UTF-8 and a path longer than the system allows each say what they are.
#include "image/decode.h"
#include "image/openimage.h"
#include "platform/decoderprocess.h"
#include "tests/image/hostilefiles.h"

#include <QDir>
#include <QFile>
#include <climits>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using OpenReasons = AppTest;

// Opens path through the menu and expects a warning with reason, nothing else changed.
void ExpectRefused(const QString &path, const QString &reason) {
  StartWorkedPicture();
  const ProgramState before = TakeProgramState();
  ScriptDialogs({OpenWarning(path, reason)});
  OpenImage(path);
  EXPECT_TRUE(TakeProgramState() == before);
  const QStringList failures = DialogScriptFailures();
  EXPECT_TRUE(failures.isEmpty()) << failures.join("\n").toStdString();
}

// The JPEG with the byte at offset from its first marker with code replaced.
QByteArray JpegWith(QByteArray jpeg, const char *marker, int offset, char value) {
  const qsizetype at = jpeg.indexOf(QByteArray(marker, 2));
  jpeg[at + offset] = value;
  return jpeg;
}

} // namespace

// Whole files of a few kilobytes, read in one go: the decoder's error is no cut.
TEST_F(OpenReasons, AJpegDamagedNearItsEndIsDamagedNotCutShort) {
  const QByteArray jpeg = Encoded(PatternPicture(40, 24), "JPEG");
  ASSERT_LT(jpeg.size(), 65536);
  const std::pair<const char *, QByteArray> files[] = {
      {"12-bit frame", JpegWith(jpeg, "\xFF\xC0", 4, 12)},
      {"lossless frame", JpegWith(jpeg, "\xFF\xC0", 1, char(0xC3))},
      {"Huffman table of too many codes", JpegWith(jpeg, "\xFF\xC4", 5 + 16, char(0xFF))},
      {"frame of no components", JpegWith(jpeg, "\xFF\xC0", 9, 0)},
  };
  for (const auto &[name, bytes] : files) {
    SCOPED_TRACE(name);
    const QString path = TempPath("damaged.jpg");
    WriteBytes(path, bytes);
    ExpectRefused(path, "the file is damaged");
  }
}

// The file is cut to half its length once the helper has begun reading it: whether the
// cut lands before the checks or while Qt's reader reads, the open fails as cut short.
TEST_F(OpenReasons, ABmpOrGifCutWhileItIsReadIsCutShort) {
  std::vector<int> indices(2000 * 1500);
  for (size_t i = 0; i < indices.size(); ++i)
    indices[i] = int((i * 7 + i / 2000 + i / 13) % 4);
  const std::pair<const char *, QByteArray> files[] = {
      {"BMP", Encoded(PatternPicture(4000, 3000), "BMP")},
      {"GIF", GifBytes(2000, 1500, {indices})},
  };
  for (const auto &[name, bytes] : files) {
    SCOPED_TRACE(name);
    const QString path = TempPath(QString("cut.") + name);
    WriteBytes(path, bytes);
    bool cut = false;
    const DecodedPicture decoded = DecodePictureFile(path, [&](int64_t, int64_t) {
      const int pid = RunningDecoderId();
      if (!cut && pid > 0 && HelperPosition(pid) > 0) {
        cut = true;
        QFile::resize(path, bytes.size() / 2);
      }
      return true;
    });
    ASSERT_TRUE(cut) << "the helper finished before the file could be cut";
    EXPECT_EQ(decoded.failure, DecodeFailure::CutShort);
  }
}

// Qt's BMP and GIF readers make pictures of at most 2^28 pixels: one more is refused with
// that limit, not as damage. The BMP, of one bit a pixel, is a sparse file of 34 MB.
TEST_F(OpenReasons, ABmpOrGifOfMorePixelsThanQtsReadersTakeSaysSo) {
  const QString bmp = TempPath("many.bmp"), gif = TempPath("many.gif");
  QByteArray header = BmpWithHeader(16385, 16385, 1, 62, 0);
  header.append(QByteArray("\0\0\0\0\xFF\xFF\xFF\0", 8)); // black and white
  WriteBytes(bmp, header);
  ASSERT_TRUE(QFile::resize(bmp, 62 + qint64((16385 + 31) / 32 * 4) * 16385));
  WriteBytes(gif, GifWithSides(PlainGif(1, 1), true, 16385, 16385));
  for (const QString &path : {bmp, gif}) {
    SCOPED_TRACE(path.toStdString());
    ExpectRefused(path, "a BMP or GIF picture may have at most 268435456 pixels (16384 × 16384)");
  }
}

// With every descriptor in use, or all but a few, the open fails for that reason, whichever
// step of starting the helper runs out.
TEST_F(OpenReasons, RunningOutOfDescriptorsSaysSo) {
  const QString path = WritePicture(PatternPicture(20, 10), "fine.png");
  for (int spare = 0; spare <= 8; ++spare) {
    SCOPED_TRACE(spare);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      std::vector<int> taken;
      for (int fd; (fd = open("/dev/null", O_RDONLY)) >= 0;)
        taken.push_back(fd);
      for (int i = 0; i < spare && !taken.empty(); ++i) {
        close(taken.back());
        taken.pop_back();
      }
      const DecodeFailure failure = DecodePictureFile(path, [](int64_t, int64_t) { return true; }).failure;
      _exit(failure == DecodeFailure::None ? 0 : failure == DecodeFailure::TooManyFiles ? 1 : 2);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_NE(WEXITSTATUS(status), 2) << "0: opened, 1: too many files, 2: another reason";
    if (spare == 0) {
      EXPECT_EQ(WEXITSTATUS(status), 1);
    }
  }
}

TEST_F(OpenReasons, ANameThatWasNotUtf8OrIsTooLongSaysSo) {
  // A file whose name holds the byte 0xFF: the program is handed the name as text.
  const QByteArray folder = QFile::encodeName(tempDir.path());
  const QByteArray raw = folder + "/picture-\xFF.png";
  WriteBytes(QFile::decodeName(folder + "/plain.png"), Encoded(PatternPicture(8, 8), "PNG"));
  ASSERT_EQ(rename((folder + "/plain.png").constData(), raw.constData()), 0);
  ExpectRefused(QFile::decodeName(raw), "its name is not valid UTF-8");
  ExpectRefused(tempDir.path() + "/" + QString(NAME_MAX + 1, 'a') + ".png",
                "its name or path is longer than the system allows");
  QString deep = tempDir.path();
  while (QFile::encodeName(deep).size() <= PATH_MAX)
    deep += "/" + QString(200, 'b');
  ExpectRefused(deep + "/picture.png", "its name or path is longer than the system allows");
}
