// The window never waits on its helper without a deadline. Stand-in helpers (small
// scripts) show what the program hands over, and that one which hangs up and stays, or
// stays silent, is ended and the open answered.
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
  double seconds = 0;
  int helper = -1; // its process id, seen while it ran
};

Outcome OpenWith(const QString &program, const QString &picture) {
  const QString before = DecoderProgram();
  SetDecoderProgram(program);
  Outcome outcome;
  const auto start = std::chrono::steady_clock::now();
  outcome.failure = DecodePictureFile(picture, [&](int64_t, int64_t) {
                      outcome.helper = RunningDecoderId();
                      return true;
                    }).failure;
  outcome.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  SetDecoderProgram(before);
  return outcome;
}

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

// A helper that closes its socket and stays, and one that stays silent, are ended; the
// open fails with a reason soon after.
TEST_F(StandInHelpers, AHelperThatHangsUpOrStaysSilentIsEnded) {
  const QString picture = TempPath("picture.png");
  WriteBytes(picture, "whatever");
  struct Case {
    const char *name;
    QByteArray lines;
    DecodeFailure failure;
    double mostSeconds;
  };
  const Case cases[] = {
      {"hangs up and waits", "exec 4>&-\nexec /bin/sleep 600\n", DecodeFailure::DecoderFailed, 5},
      {"stays silent", "exec /bin/sleep 600\n", DecodeFailure::TooLong, 30},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome outcome = OpenWith(StandIn(TempPath("stand-in"), c.lines), picture);
    EXPECT_EQ(outcome.failure, c.failure);
    EXPECT_LT(outcome.seconds, c.mostSeconds);
    ASSERT_GT(outcome.helper, 0);
    EXPECT_NE(kill(outcome.helper, 0), 0) << "the stand-in still runs";
  }
}
