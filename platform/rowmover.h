// The picture's way out of the helper's shared memory, on a thread of its own while the
// helper decodes: the pages just ahead of the rows being written are made (the system
// clears each page as it is made, and that work then runs on another core), and the rows
// the helper has finished are copied into the program's own memory and their shared
// pages taken out of the memfd. The shared memory then holds only the few MiB between
// the two, and when the helper ends, nearly all of the picture is in place already.
#pragma once

#include <QImage>
#include <atomic>
#include <cstdint>
#include <thread>

class RowMover {
public:
  // Begins for a picture of width x height at bytesPerPixel in the memfd pixels, which is
  // that large already. Rows of three bytes a pixel are moved, into memory had here: false
  // when it could not be had. The rows of a wider picture (narrowed in place at the end)
  // are left where they are, and only their pages are made.
  bool Start(int pixels, int width, int height, int bytesPerPixel);

  // Whether the rows are moved: Finish then gives the picture.
  bool Moving() const { return target != nullptr; }

  // The helper has finished rows 0 .. rows - 1 (rows never goes down).
  void RowsDone(int rows);

  // Every row is finished: moves what is left, this thread helping, and ends the thread.
  // The picture in the program's own memory; a null QImage when a row could not be read.
  QImage Finish();

  // Stops and waits for the thread; what it has moved is dropped.
  void End();

  ~RowMover() { End(); }

private:
  void Run();
  void MakePages(int64_t &made, int64_t until);
  bool MoveNextPiece(int64_t finished);
  void Wake();

  int pixels = -1;
  int64_t bytes = 0, stride = 0, lead = 0;
  QImage picture;            // the rows' place in the program's own memory
  uint8_t *target = nullptr; // its first byte; nullptr when rows are not moved
  std::atomic<int64_t> finished{0};  // bytes of the rows the helper has finished
  std::atomic<int64_t> nextPiece{0}; // the next piece to be moved, by either thread
  std::atomic<uint32_t> calls{0};    // changes whenever the thread has something new to do
  std::atomic<bool> stop{false}, failed{false};
  std::thread mover;
};
