// Running the picture decoder, the helper program zirf-decode, for one file: the file is
// opened here and only its descriptor is handed over; the helper writes the pixels into
// shared memory, and its finished rows move into the program's own memory while it
// decodes the rest (see platform/rowmover.h). Any death, limit or silence of
// the helper is a failed load with a reason; the caller can end it at any time.
#pragma once

#include "platform/decoderprotocol.h"

#include <QImage>
#include <QString>
#include <cstdint>
#include <functional>

struct DecodedPicture {
  DecodeFailure failure = DecodeFailure::None;
  QImage picture; // Format_RGB888, in the image library's own memory or the shared memory; null on failure
};

// Asked every few hundredths of a second while the helper runs, with the bytes of the
// file read so far and the file's size; false ends the helper and the load is Cancelled.
using DecodeWatcher = std::function<bool(int64_t done, int64_t total)>;

// Opens the regular file at path and has the helper decode it. Folders, devices and FIFOs
// are refused before anything is opened or started.
DecodedPicture DecodePictureFile(const QString &path, const DecodeWatcher &watcher);

// The helper program: zirf-decode beside the running program unless set otherwise (tests
// and the benchmark run from other folders of the build tree).
void SetDecoderProgram(const QString &path);
QString DecoderProgram();

// The process id of the helper while one runs, else -1 (for tests that end it).
int RunningDecoderId();
