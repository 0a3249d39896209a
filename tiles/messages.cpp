/*
 * Names files for messages and writes each complaint to standard error after flushing standard
 * output.
 */
#include "tiles/messages.h"

#include <cstdio>

QString FileName(const QString &path, bool output) {
  if (path == "-")
    return output ? "standard output" : "standard input";
  return "\"" + path + "\"";
}

void Complain(const QString &text) {
  std::fflush(stdout);
  std::fprintf(stderr, "zirf-tiles: %s\n", text.toLocal8Bit().constData());
}
