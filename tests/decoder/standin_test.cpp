// The window never waits on its helper without a deadline. Stand-in helpers (small
// scripts) show what the program hands over, that one which hangs up and stays, stays
// silent or misreports its rows is ended and the open answered, and that one cannot
// shrink the memory under the rows it has reported.
#include "platform/decoderprocess.h"
#include "tests/support/apptest.h"

#include <QFile>
#include <chrono>
#include <csignal>
#include <unistd.h>

namespace {

using StandInHelpers = AppTest;

// A stand-in helper at path: a shell script of the given lines.
QString StandIn(const QString &path, const QByteArray &lines) {
  WriteBytes(path, "#!/bin/sh\n" + lines);
  QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  return path;
}

struct Outcome {
  DecodeFailure failure = DecodeFailure::None;
  QImage picture;
  double seconds = 0;
};

Outcome OpenWith(const QString &program, const QString &picture) {
  const QString before = DecoderProgram();
  SetDecoderProgram(program);
  Outcome outcome;
  const auto start = std::chrono::steady_clock::now();
  DecodedPicture decoded = DecodePictureFile(picture, [](int64_t, int64_t) { return true; });
  outcome.failure = decoded.failure;
  outcome.picture = std::move(decoded.picture);
  outcome.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  SetDecoderProgram(before);
  return outcome;
}

// A shell line that says message on the helper's socket.
QByteArray Say(DecoderMessageKind kind, int width, int height) {
  DecoderMessage message;
  message.kind = kind;
  message.width = width;
  message.height = height;
  uint8_t record[messageBytes];
  EncodeDecoderMessage(message, record);
  QByteArray line = "printf '";
  for (const uint8_t byte : record)
    line += "\\" + QByteArray::number(byte, 8);
  return line + "' >&4\n";
}

// A stand-in that asks for a 4 x 2 picture of three bytes a pixel and takes the answer.
QByteArray AsksFor4x2() { return Say(SizeMessage, 4, 2) + "dd bs=1 count=1 <&4 >/dev/null 2>&1\n"; }

} // namespace

// The helper starts with an empty environment in the folder /.
TEST_F(StandInHelpers, TheHelperStartsWithNothingOfTheSession) {
  qputenv("ZIRF_TEST_SECRET", "visible");
  const QString report = TempPath("report");
  const QString program = StandIn(TempPath("reporter"),
                                  "/usr/bin/env > '" + QFile::encodeName(report) + ".env'\n/bin/pwd -P > '" +
                                      QFile::encodeName(report) + ".cwd'\n");
  const QString picture = TempPath("picture.png");
  WriteBytes(picture, "whatever");
  OpenWith(program, picture);
  qunsetenv("ZIRF_TEST_SECRET");
  QFile environment(report + ".env"), folder(report + ".cwd");
  ASSERT_TRUE(environment.open(QIODevice::ReadOnly));
  ASSERT_TRUE(folder.open(QIODevice::ReadOnly));
  for (const QByteArray &line : environment.readAll().split('\n')) {
    if (line.isEmpty() || line.startsWith("PWD=")) // PWD: set by the shell itself
      continue;
    EXPECT_TRUE(line.contains("SAN_OPTIONS=")) << line.toStdString();
  }
  EXPECT_EQ(folder.readAll(), "/\n");
}

// A helper that closes its socket and stays, one that stays silent, and one that says its
// rows are finished where they cannot be (going back, beyond the picture, of another
// width, before the size: finished rows are moved out while the helper runs) are ended;
// the open fails with a reason soon after.
TEST_F(StandInHelpers, AHelperThatHangsUpStaysSilentOrMisreportsItsRowsIsEnded) {
  const QString picture = TempPath("picture.png"), pidFile = TempPath("stand-in.pid");
  WriteBytes(picture, "whatever");
  struct Case {
    const char *name;
    QByteArray lines;
    DecodeFailure failure;
    double mostSeconds;
  };
  const QByteArray stay = "exec /bin/sleep 600\n";
  const Case cases[] = {
      {"hangs up and waits", "exec 4>&-\n" + stay, DecodeFailure::DecoderFailed, 5},
      {"stays silent", stay, DecodeFailure::TooLong, 30},
      {"rows going back", AsksFor4x2() + Say(RowsMessage, 4, 2) + Say(RowsMessage, 4, 1) + stay,
       DecodeFailure::DecoderFailed, 5},
      {"more rows than asked for", AsksFor4x2() + Say(RowsMessage, 4, 3) + stay, DecodeFailure::DecoderFailed, 5},
      {"rows of another width", AsksFor4x2() + Say(RowsMessage, 5, 1) + stay, DecodeFailure::DecoderFailed, 5},
      {"rows before the size", Say(RowsMessage, 4, 1) + stay, DecodeFailure::DecoderFailed, 5},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    QFile::remove(pidFile);
    const QByteArray noteItself = "echo $$ > '" + QFile::encodeName(pidFile) + "'\n"; // exec keeps the number
    const Outcome outcome = OpenWith(StandIn(TempPath("stand-in"), noteItself + c.lines), picture);
    EXPECT_EQ(outcome.failure, c.failure);
    EXPECT_LT(outcome.seconds, c.mostSeconds);
    QFile noted(pidFile);
    ASSERT_TRUE(noted.open(QIODevice::ReadOnly));
    const int helper = noted.readAll().trimmed().toInt();
    ASSERT_GT(helper, 0);
    EXPECT_NE(kill(helper, 0), 0) << "the stand-in still runs";
  }
}

// The rows a helper said are finished are read while it runs: it can no longer shrink the
// shared memory under them, and the picture it wrote arrives whole.
TEST_F(StandInHelpers, AHelperCannotShrinkTheMemoryUnderItsRows) {
  const QString picture = TempPath("picture.png");
  WriteBytes(picture, "whatever");
  const QByteArray white = "printf '\\377%.0s' $(seq 24) >&5\n"; // both rows, 12 bytes each
  const Outcome outcome = OpenWith(StandIn(TempPath("stand-in"), AsksFor4x2() + white +
                                                                     "truncate -s 0 /proc/self/fd/5 2>/dev/null\n" +
                                                                     Say(RowsMessage, 4, 2) + Say(DoneMessage, 4, 2)),
                                   picture);
  ASSERT_EQ(outcome.failure, DecodeFailure::None);
  ASSERT_EQ(outcome.picture.size(), QSize(4, 2));
  EXPECT_EQ(outcome.picture.pixel(0, 0), qRgb(255, 255, 255));
  EXPECT_EQ(outcome.picture.pixel(3, 1), qRgb(255, 255, 255));
}
