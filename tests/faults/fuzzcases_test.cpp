// Inputs the fuzzers found or started from, replayed on every test run: the seed corpora
// in fuzz/corpus/<target>/ and the kept regression cases in tests/fuzzcases/<target>/.
// Each input goes through the same code as in its fuzz target and must neither crash
// nor break the reader's promises.
#include "app/dropped.h"
#include "image/bmpwriter.h"
#include "image/decode.h"
#include "image/pngwriter.h"
#include "platform/decoderprotocol.h"
#include "platform/files.h"
#include "platform/imagelib.h"
#include "platform/pathtext.h"
#include "tilemap/mapformat.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "tests/support/apptest.h"

namespace {

// Every input kept for target, as (name, bytes).
std::vector<std::pair<QString, QByteArray>> Inputs(const QString &target) {
  std::vector<std::pair<QString, QByteArray>> inputs;
  // Kept regression cases are listed before the seed corpus, which sits two folders up from the
  // kept cases. A folder that does not exist lists no names, so a target may have inputs under
  // either root alone.
  for (const QString &root : {QString(ZIRF_FUZZCASES), QString(ZIRF_FUZZCASES) + "/../../fuzz/corpus"}) {
    const QDir folder(root + "/" + target);
    // With QDir::Hidden, names that start with a dot are replayed too, and name order keeps the
    // run order the same on every machine. A file that cannot be opened is skipped without a
    // failure.
    for (const QString &name : folder.entryList(QDir::Files | QDir::Hidden, QDir::Name)) {
      QFile file(folder.filePath(name));
      if (file.open(QIODevice::ReadOnly))
        inputs.emplace_back(folder.filePath(name), file.readAll());
    }
  }
  return inputs;
}

// Fails for each target whose two folders give nothing, so none of the replay tests below can pass
// by finding no inputs.
TEST(FuzzCases, EveryTargetHasInputs) {
  for (const char *target : {"mapreader", "pathext", "decode", "decoder", "protocol", "droppedlist", "roundtrip"})
    EXPECT_FALSE(Inputs(target).empty()) << target;
}

TEST(FuzzCases, MapReaderInputsReadEveryLine) {
  for (const auto &[name, bytes] : Inputs("mapreader")) {
    SCOPED_TRACE(name.toStdString());
    // The first two bytes give the number of values to read; a shorter input has no count and is
    // skipped.
    if (bytes.size() < 2)
      continue;
    // Each byte plus one, multiplied: bytes 0x02 and 0x03 give 3 * 4 = 12 reads, so the count
    // ranges from 1 to 65536. The rest of the input is the map text.
    const int count = (uint8_t(bytes[0]) + 1) * (uint8_t(bytes[1]) + 1);
    QByteArray text = bytes.mid(2);
    QBuffer device(&text);
    ASSERT_TRUE(device.open(QIODevice::ReadOnly));
    MapLineReader reader(device);
    for (int i = 0; i < count; ++i)
      reader.NextValue();
    EXPECT_EQ(reader.NextValue(), 0) << "past the end every value is 0";
  }
}

TEST(FuzzCases, PathExtensionInputsGiveAPlainExtension) {
  for (const auto &[name, bytes] : Inputs("pathext")) {
    SCOPED_TRACE(name.toStdString());
    // Whatever bytes come in, the extension must hold no slash, backslash, space, quote or dot.
    const QString extension = PathExtension(QString::fromUtf8(bytes));
    for (const QChar c : {u'/', u'\\', u' ', u'"', u'.'})
      EXPECT_FALSE(extension.contains(c));
  }
}

TEST(FuzzCases, DecodeInputsLoadOrLeaveTheSlotAlone) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  // CreateImage fills a 3 x 2 picture at depth 24 with 0x123456 before each input, so a failed
  // decode can be recognised by that size and colour.
  constexpr int slot = 19;
  for (const auto &[name, bytes] : Inputs("decode")) {
    SCOPED_TRACE(name.toStdString());
    if (bytes.isEmpty())
      continue;
    const QString path = folder.filePath("picture");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes.mid(1));
    file.close();
    // The low bit of the first byte picks the depth asked for (0x01 gives 32, 0x00 gives 24); the
    // bytes after it are the file.
    const int depth = (bytes[0] & 1) ? 32 : 24;
    ASSERT_TRUE(CreateImage(slot, 3, 2, 24, 0x123456));
    if (DecodeImageFile(slot, path, depth)) {
      EXPECT_EQ(ImageDepth(slot), depth);
      EXPECT_GE(ImageWidth(slot), 1);
      EXPECT_GE(ImageHeight(slot), 1);
    } else {
      EXPECT_EQ(ImageWidth(slot), 3);
      EXPECT_EQ(ImageHeight(slot), 2);
      // A 24-bit row of three pixels is 9 bytes; byte 5 is the last byte of the second pixel, and
      // 0x12 there shows the fill was stored low byte first.
      EXPECT_EQ(ImageRowConst(slot, 1)[5], 0x12); // blue of the fill colour, untouched
    }
    FreeImage(slot);
  }
}

// The helper's own inputs, through the helper as the program runs it.
TEST(FuzzCases, DecoderInputsLoadOrFailWithAReason) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  constexpr int slot = 19;
  for (const auto &[name, bytes] : Inputs("decoder")) {
    SCOPED_TRACE(name.toStdString());
    const QString path = folder.filePath("picture");
    // Unlike the decode target, the whole input is the file, with no leading byte for the depth.
    WriteBytes(path, bytes);
    if (DecodeImageFile(slot, path, 24)) {
      EXPECT_EQ(LastDecodeFailure(), DecodeFailure::None);
      EXPECT_GE(ImageWidth(slot), 1);
    } else {
      EXPECT_NE(LastDecodeFailure(), DecodeFailure::None);
      // A failure must name its reason, and that reason must not be DecoderFailed.
      EXPECT_NE(LastDecodeFailure(), DecodeFailure::DecoderFailed); // a crash of the helper is a finding
    }
    FreeImage(slot);
  }
}

TEST(FuzzCases, ProtocolInputsParseOnlyWholeRecordsInRange) {
  for (const auto &[name, bytes] : Inputs("protocol")) {
    SCOPED_TRACE(name.toStdString());
    const auto *data = reinterpret_cast<const uint8_t *>(bytes.constData());
    // The input is cut into records of messageBytes each; the last record is shorter when the size
    // is not a multiple of it.
    for (qsizetype at = 0; at < bytes.size(); at += qsizetype(messageBytes)) {
      const size_t length = std::min(messageBytes, size_t(bytes.size() - at));
      const std::optional<DecoderMessage> message = ParseDecoderMessage(data + at, length);
      if (!message)
        continue;
      // Whenever parsing succeeds, the record must have been whole: a short tail must never parse.
      EXPECT_EQ(length, messageBytes);
      // Width and height are checked only for messages other than FailedMessage.
      if (message->kind != FailedMessage) {
        EXPECT_GE(message->width, 1);
        EXPECT_LE(message->height, 32767);
      }
    }
  }
}

TEST(FuzzCases, DroppedListInputsGiveTheFirstPath) {
  for (const auto &[name, bytes] : Inputs("droppedlist")) {
    SCOPED_TRACE(name.toStdString());
    // NUL separates the paths; joined with newlines, they form the text a drop delivers.
    const QStringList paths = QString::fromUtf8(bytes).split(QChar(0));
    const QString text = paths.join(QChar(10)), first = FirstDroppedPath(text);
    EXPECT_FALSE(first.contains(QChar(10)));
    EXPECT_TRUE(text.startsWith(first));
    // A first path that holds a newline is itself cut at that newline, so exact equality is
    // checked only when it holds none.
    if (!paths.first().contains(QChar(10))) {
      EXPECT_EQ(first, paths.first());
    }
  }
}

TEST(FuzzCases, RoundTripInputsReadBackTheSamePixels) {
  constexpr int slot = 19;
  for (const auto &[name, bytes] : Inputs("roundtrip")) {
    SCOPED_TRACE(name.toStdString());
    if (bytes.size() < 3)
      continue;
    // Width is 1 to 40. Height is 1 to 40, times 64 when bit 1 of byte 2 is set: bytes 5, 9 and
    // 0x03 give 6 x 640 at depth 32.
    const int width = uint8_t(bytes[0]) % 40 + 1, height = (uint8_t(bytes[1]) % 40 + 1) * ((bytes[2] & 2) ? 64 : 1);
    const int depth = (bytes[2] & 1) ? 32 : 24;
    const QByteArray pixels = bytes.mid(3);
    ASSERT_TRUE(CreateImage(slot, width, height, depth, 0));
    QImage expected(width, height, QImage::Format_RGB888);
    size_t at = 0;
    for (int y = 0; y < height; ++y) {
      uint8_t *row = ImageRow(slot, y);
      for (int i = 0; i < width * depth / 8; ++i, ++at)
        row[i] = pixels.isEmpty() ? uint8_t(at * 37) : uint8_t(pixels[qsizetype(at % size_t(pixels.size()))]);
      for (int x = 0; x < width; ++x) {
        // Every pixel is made fully opaque; the expected picture is built from the first three
        // bytes of each pixel only.
        if (depth == 32)
          row[x * 4 + 3] = 255;
        const uint8_t *p = row + x * (depth / 8);
        expected.setPixel(x, y, qRgb(p[0], p[1], p[2]));
      }
    }
    // Both writers write the same slot, and Qt's readers decode each result for comparison as
    // RGB888.
    BufferSink png, bmp;
    ASSERT_TRUE(WritePng(png, slot));
    ASSERT_TRUE(WriteBmp(bmp, slot));
    EXPECT_EQ(QImage::fromData(png.bytes.data(), int(png.bytes.size()), "PNG").convertToFormat(QImage::Format_RGB888),
              expected);
    EXPECT_EQ(QImage::fromData(bmp.bytes.data(), int(bmp.bytes.size()), "BMP").convertToFormat(QImage::Format_RGB888),
              expected);
    FreeImage(slot);
  }
}

} // namespace
