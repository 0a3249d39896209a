// The image library: pictures addressed by small numbers ("slots").
//
// An image is width x height pixels at a depth of 24 bits (bytes red, green, blue)
// or 32 bits (red, green, blue, alpha); rows run top to bottom. No side exceeds
// maxImageSide. Creating an image in an occupied slot frees what was there.
#pragma once

#include <cstdint>
#include <memory>

class QImage;

constexpr int maxImageSide = 32767;

// Makes a width x height image at depth 24 or 32, every pixel fillColour (alpha 255).
// False, and the slot left empty, when a side is not 1..maxImageSide or memory runs out.
bool CreateImage(int slot, int width, int height, int depth, int32_t fillColour);

// The same without filling: every byte is undefined until the caller writes it, which
// it must do for every pixel. For work that writes the whole result anyway.
bool CreateUnfilledImage(int slot, int width, int height, int depth);

// Makes target an exact copy of source (size, depth, every channel).
bool CopyImage(int target, int source);

// Makes target a width x height image at source's depth holding source's pixels from
// (x, y), every channel; what lies beyond source's edges is opaque black.
bool GrabImage(int target, int source, int x, int y, int width, int height);

// Copies red, green and blue of every pixel of source onto target with source's top
// left at (x, y), clipped to target. Target alpha stays as it was; source alpha is ignored.
void DrawImage(int target, int source, int x, int y);

// Copies the red, green and blue of count pixels between rows of 3 or 4 bytes per pixel;
// a 32-bit target keeps its alpha.
void CopyColours(uint8_t *target, int targetBytesPerPixel, const uint8_t *source, int sourceBytesPerPixel, int count);

// Fills a rectangle of target with colour, clipped; alpha stays as it was.
void DrawBox(int target, int x, int y, int width, int height, int32_t colour);

// Hands source's image to target (freeing target's), leaving source empty. No pixel is copied.
void MoveImage(int target, int source);

// Puts a decoded picture into a slot; it must be Format_RGB888 or Format_RGBA8888. Its
// pixels move into the image library's own memory, in large pages where the system offers
// them, and its old memory (shared memory too) goes back piece by piece as they move, so
// no more than one picture is ever held; a picture whose bytes another QImage shares is
// kept where it is. The picture's bytes must be its own or handed over with it (as the
// decoding helper's are): they are given back.
void AdoptImage(int slot, QImage &&image);

// A 24-bit picture of width x height in the image library's own memory, its bytes not yet
// written, for a caller that fills every row before AdoptImage takes it as it is (no copy).
// A null QImage when a side is out of range or the memory could not be had.
QImage UnfilledOwnPicture(int width, int height);

// Copies count pixels of 3 or 4 bytes into 32-bit pixels of the same red, green and
// blue, every alpha 255. Source and target must not overlap.
void CopyOpaque(uint8_t *target, const uint8_t *source, int sourceBytesPerPixel, int count);

// Turning the picture in a slot into one of another shape, row by row, within the
// picture's own memory where that can be done: for work that writes every byte of the
// new shape's rows. Rows of the new shape lie width x 4 bytes apart at 32 bits.
struct Relaying {
  const uint8_t *source = nullptr; // row 0 of the picture as it is
  int64_t sourceStride = 0;        // bytes from one of its rows to the next
  uint8_t *target = nullptr;       // row 0 of the new shape
  int64_t targetStride = 0;
  bool inPlace = false;   // target and source share memory
  void *buffer = nullptr; // the image library's own
  int64_t released = 0;   // bytes of the old picture given back so far
};

// Copies a row of the new shape into place past the caches, for work that writes a large
// run of memory it will not read again soon; the rows are complete once EndRelaying or
// EndStreaming is called.
void StreamRow(uint8_t *target, const uint8_t *source, size_t bytes);
void EndStreaming();

// Bytes from one row to the next in a picture of the new shape.
int64_t RelaidBytesPerLine(int width, int depth);

// Gets the memory for making slot's picture width x height at depth: when inPlaceSafe
// (the caller can write the new rows over the old ones in some order without losing a
// row it still needs) and the picture's memory is its own alone, that memory, grown
// where the new shape needs more; otherwise a new buffer beside the picture. False, and
// the picture unchanged, when a side is not 1..maxImageSide or memory ran out. Until
// EndRelaying the slot keeps showing the old shape over memory that is being rewritten.
bool BeginRelaying(int slot, int width, int height, int depth, bool inPlaceSafe, Relaying &relaying);

// For a buffer beside the picture: the picture's rows before row are read and no longer
// needed, and their memory can go back to the system.
void ReleaseRelaidRows(int slot, Relaying &relaying, int row);

// The slot holds the new shape from now on; memory it no longer needs goes back.
void EndRelaying(int slot, const Relaying &relaying, int width, int height, int depth);

void FreeImage(int slot);
void FreeAllImages();
bool ImageExists(int slot);
int ImageWidth(int slot);  // 0 when the slot is empty
int ImageHeight(int slot); // 0 when the slot is empty
int ImageDepth(int slot);  // 24 or 32; 0 when the slot is empty

// Direct access to the bytes of row y (0 <= y < height) of an existing image. No slot
// image is ever shared with another QImage, so writing through a row never copies it.
uint8_t *ImageRow(int slot, int y);
const uint8_t *ImageRowConst(int slot, int y);
int64_t ImageBytesPerLine(int slot);

// A number at or above firstFreeImageNumber that holds no image, for temporaries.
constexpr int firstFreeImageNumber = 1000;
int AllocateImageNumber();

// Shared, read-only hold on the image in a slot; it stays valid after the slot is
// replaced, so a view can keep showing the picture it was given. Work that changes the
// picture within its own memory (relaying, moving tiles) changes what the hold shows.
std::shared_ptr<const QImage> ImageHandle(int slot);
