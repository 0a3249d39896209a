// What zirf-tiles says on standard error: one line a failure, naming the file.
#pragma once

#include <QString>

// How a file is named in a message: "sheet.png" in double quotes, or standard input or
// standard output for "-".
QString FileName(const QString &path, bool output = false);

// "zirf-tiles: " and text as one line on standard error.
void Complain(const QString &text);

// The exit statuses.
enum ExitStatus { ExitDone = 0, ExitFailed = 1, ExitUsage = 2 };
