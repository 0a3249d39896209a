#include "platform/rowmover.h"

#include "platform/decoderprotocol.h"
#include "platform/imagelib.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <system_error>
#include <unistd.h>

namespace {

// Rows are moved a MiB at a time: a piece is moved once every row it touches is finished.
// Pieces start on whole pages, so taking a moved piece's pages out of the shared memory
// never touches a row still being written.
constexpr int64_t piece = int64_t(1) << 20;

// When nothing is moved, the pages of the whole picture are made 32 MiB at a time.
constexpr int64_t makingStep = int64_t(32) << 20;

// Copies bytes from the shared memory at offset into target; false when they are not all
// there. Read through the descriptor rather than a mapping: the program never maps the
// memory the helper is writing, so nothing the helper does to it can fault the program.
bool ReadAt(int pixels, uint8_t *target, int64_t offset, int64_t bytes) {
  while (bytes > 0) {
    const ssize_t got = pread(pixels, target, size_t(bytes), off_t(offset));
    if (got < 0 && errno == EINTR)
      continue;
    if (got <= 0)
      return false;
    target += got;
    offset += got;
    bytes -= got;
  }
  return true;
}

} // namespace

bool RowMover::Start(int pixelsFd, int width, int height, int bytesPerPixel) {
  if (mover.joinable() || target)
    return false;
  pixels = pixelsFd;
  stride = PictureStride(width, bytesPerPixel);
  bytes = stride * height;
  // The room between the rows being written and the last page made: enough for the helper
  // never to wait for the thread, a small part of the picture beside it.
  lead = std::max(4 * piece, bytes / 256 / piece * piece);
  if (bytesPerPixel == 3) {
    picture = UnfilledOwnPicture(width, height);
    if (picture.isNull())
      return false;
    target = picture.bits(); // the library's own memory, held by this QImage alone: never copied
  }
  try {
    mover = std::thread([this] { Run(); });
  } catch (const std::system_error &) { // no thread: the helper makes its pages, Finish moves the rows
  }
  return true;
}

void RowMover::Wake() {
  calls.fetch_add(1, std::memory_order_release);
  calls.notify_all();
}

void RowMover::RowsDone(int rows) {
  finished.store(std::min(bytes, stride * rows), std::memory_order_release);
  Wake();
}

void RowMover::MakePages(int64_t &made, int64_t until) {
  while (made < until && !stop.load(std::memory_order_relaxed)) {
    const int64_t step = std::min(target ? piece : makingStep, until - made);
    if (fallocate(pixels, 0, off_t(made), off_t(step)) != 0) {
      made = bytes; // the helper's own writes make what is left
      return;
    }
    made += step;
  }
}

bool RowMover::MoveNextPiece(int64_t finishedBytes) {
  int64_t next = nextPiece.load(std::memory_order_relaxed);
  int64_t begin, end;
  do {
    begin = next * piece;
    end = std::min(begin + piece, bytes);
    if (begin >= bytes || end > finishedBytes)
      return false;
  } while (!nextPiece.compare_exchange_weak(next, next + 1, std::memory_order_relaxed));
  if (!ReadAt(pixels, target + begin, begin, end - begin)) {
    failed = true;
    return true;
  }
  fallocate(pixels, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, off_t(begin), off_t(end - begin));
  return true;
}

void RowMover::Run() {
  int64_t made = 0;
  for (;;) {
    const uint32_t seen = calls.load(std::memory_order_acquire);
    if (stop.load(std::memory_order_relaxed))
      return;
    const int64_t done = finished.load(std::memory_order_acquire);
    if (!target) {
      MakePages(made, bytes);
      return;
    }
    if (done < bytes) // once every row is there, its pages are too
      MakePages(made, std::min(bytes, done + lead));
    while (!stop.load(std::memory_order_relaxed) && MoveNextPiece(done)) {
    }
    if (nextPiece.load(std::memory_order_relaxed) * piece >= bytes)
      return;
    calls.wait(seen, std::memory_order_acquire);
  }
}

QImage RowMover::Finish() {
  RowsDone(int(bytes / std::max<int64_t>(stride, 1)));
  if (target)
    while (MoveNextPiece(bytes)) {
    }
  if (mover.joinable())
    mover.join();
  if (!target || failed)
    return {};
  target = nullptr;
  return std::move(picture);
}

void RowMover::End() {
  stop = true;
  Wake();
  if (mover.joinable())
    mover.join();
  target = nullptr;
  picture = QImage();
}
