// Picture files for the tests of damaged and hostile input, built byte by byte where Qt
// cannot write them (GIF) or would never write them (headers that lie).
#pragma once

#include "app/mainwindow.h"
#include "app/state.h"
#include "platform/imagelib.h"
#include "tests/support/apptest.h"
#include "tilemap/tilemap.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageWriter>
#include <algorithm>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>
#include <zlib.h>

inline void AppendLe16(QByteArray &bytes, uint32_t value) {
  bytes.append(char(value & 0xFF));
  bytes.append(char((value >> 8) & 0xFF));
}

inline void AppendLe32(QByteArray &bytes, uint32_t value) {
  AppendLe16(bytes, value & 0xFFFF);
  AppendLe16(bytes, value >> 16);
}

inline void AppendBe32(QByteArray &bytes, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8)
    bytes.append(char((value >> shift) & 0xFF));
}

// The signature and logical screen of a GIF, width x height, with a table of 4 colours.
inline QByteArray GifHead(int width, int height) {
  QByteArray gif("GIF89a");
  AppendLe16(gif, uint32_t(width));
  AppendLe16(gif, uint32_t(height));
  gif.append(char(0x91)); // global table of 4 colours
  gif.append(char(0));
  gif.append(char(0));
  gif.append(QByteArray("\x00\x00\xFF"
                        "\xFF\x00\x00"
                        "\x00\xFF\x00"
                        "\xFA\xC8\x0A",
                        12));
  return gif;
}

// Appends a frame of width x height at (0, 0) whose LZW data (smallest code size 2) is data,
// in sub-blocks of 255 bytes. With cut, only the first sub-block is written and nothing follows.
inline void AppendGifFrame(QByteArray &gif, int width, int height, const QByteArray &data, bool cut = false) {
  gif.append(QByteArray("\x21\xF9\x04\x00\x0A\x00\x00\x00", 8)); // frame delay, nothing transparent
  gif.append(char(0x2C));
  AppendLe16(gif, 0);
  AppendLe16(gif, 0);
  AppendLe16(gif, uint32_t(width));
  AppendLe16(gif, uint32_t(height));
  gif.append(char(0));
  gif.append(char(2)); // smallest code size
  for (qsizetype at = 0; at < data.size() || (cut && at == 0); at += 255) {
    const QByteArray block = data.mid(at, 255);
    gif.append(char(block.size()));
    gif.append(block);
    if (cut)
      return;
  }
  gif.append(char(0));
}

// Packs codes of the given widths, least significant bit first, as GIF's LZW data is.
class GifCodeWriter {
public:
  void Put(int code, int width) {
    bits |= uint64_t(code) << count;
    for (count += width; count >= 8; count -= 8, bits >>= 8)
      data.append(char(bits & 0xFF));
  }
  QByteArray Finish() {
    if (count > 0)
      data.append(char(bits & 0xFF));
    count = 0;
    return data;
  }

private:
  QByteArray data;
  uint64_t bits = 0;
  int count = 0;
};

// A GIF of one or more frames of palette indices 0..3, screen and frames width x height.
// The coded data sends a clear code before every pixel, so every code stays 3 bits wide.
// With codedBytes >= 0 the first frame's data is cut to that many bytes and nothing follows.
inline QByteArray GifBytes(int width, int height, const std::vector<std::vector<int>> &frames, int codedBytes = -1) {
  QByteArray gif = GifHead(width, height);
  for (const std::vector<int> &indices : frames) {
    GifCodeWriter codes;
    for (int index : indices) {
      codes.Put(4, 3); // clear
      codes.Put(index, 3);
    }
    codes.Put(5, 3); // end of information
    QByteArray data = codes.Finish();
    if (codedBytes >= 0) {
      AppendGifFrame(gif, width, height, data.left(codedBytes), true);
      return gif;
    }
    AppendGifFrame(gif, width, height, data);
  }
  gif.append(char(0x3B));
  return gif;
}

// LZW data of count pixels of palette index `index`, as tightly packed as LZW allows: every
// code stands for the longest run the table holds, one pixel longer than the code before,
// and once the table is full (4096 entries, 12-bit codes) the runs of 4091 pixels go on
// without a clear code. The widths follow the reader, which makes each entry one code later
// than the writer does.
inline QByteArray PlainLzwData(int64_t count, int index) {
  constexpr int clear = 4, end = 5, firstEntry = 6, tableSize = 4096;
  GifCodeWriter codes;
  int width = 3, readerNext = firstEntry, writerNext = firstEntry;
  int64_t longest = 1; // the longest run the writer's table holds
  codes.Put(clear, width);
  for (bool first = true; count > 0; first = false) {
    const int64_t run = std::min(longest, count);
    codes.Put(run == 1 ? index : int(firstEntry + run - 2), width); // entry firstEntry + k: a run of k + 2
    count -= run;
    if (writerNext < tableSize) { // the writer adds the run and the pixel after it
      ++writerNext;
      ++longest;
    }
    if (!first && readerNext < tableSize && ++readerNext == (1 << width) && width < 12)
      ++width;
  }
  codes.Put(end, width);
  return codes.Finish();
}

// A GIF of one frame of width x height pixels of palette index 1, packed as tightly as LZW allows.
inline QByteArray PlainGif(int width, int height) {
  QByteArray gif = GifHead(width, height);
  AppendGifFrame(gif, width, height, PlainLzwData(int64_t(width) * height, 1));
  gif.append(char(0x3B));
  return gif;
}

// The GIF with the sides of its logical screen, or of its first frame, replaced.
// GifBytes and PlainGif put the first image descriptor after the screen (13 bytes),
// the table (12) and a control extension (8).
inline QByteArray GifWithSides(QByteArray gif, bool screen, int width, int height) {
  const qsizetype at = screen ? 6 : 13 + 12 + 8 + 5;
  gif[at] = char(width & 0xFF);
  gif[at + 1] = char(width >> 8);
  gif[at + 2] = char(height & 0xFF);
  gif[at + 3] = char(height >> 8);
  return gif;
}

// The palette indices of a 6 x 5 picture without symmetry.
inline std::vector<int> LetterIndices() {
  return {1, 1, 1, 1, 0, 0, 1, 0, 0, 0, 0, 2, 1, 1, 1, 0, 0, 0, 1, 0, 0, 0, 3, 0, 1, 0, 0, 0, 0, 2};
}

// picture encoded by Qt's writer for format ("PNG", "BMP", "JPEG"); quality -1 is the
// writer's default, optimised asks for Huffman tables made for the picture.
inline QByteArray Encoded(const QImage &picture, const char *format, bool progressive = false, int quality = -1,
                          bool optimised = false) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, format);
  writer.setProgressiveScanWrite(progressive);
  writer.setQuality(quality);
  writer.setOptimizedWrite(optimised);
  writer.write(picture);
  return bytes;
}

inline QByteArray PngChunk(const char *type, const QByteArray &data) {
  QByteArray chunk;
  AppendBe32(chunk, uint32_t(data.size()));
  const QByteArray body = QByteArray(type, 4) + data;
  chunk.append(body);
  AppendBe32(chunk, uint32_t(crc32(0, reinterpret_cast<const Bytef *>(body.constData()), uInt(body.size()))));
  return chunk;
}

// A well-formed PNG whose header claims width x height (8-bit RGB) but whose image data
// holds only one compressed row of zeros.
inline QByteArray PngClaiming(uint32_t width, uint32_t height) {
  QByteArray header;
  AppendBe32(header, width);
  AppendBe32(header, height);
  header.append(QByteArray("\x08\x02\x00\x00\x00", 5));
  const QByteArray row(qsizetype(width) * 3 + 1, '\0');
  uLongf size = compressBound(uLong(row.size()));
  QByteArray packed(qsizetype(size), '\0');
  compress2(reinterpret_cast<Bytef *>(packed.data()), &size, reinterpret_cast<const Bytef *>(row.constData()),
            uLong(row.size()), 9);
  packed.truncate(qsizetype(size));
  return QByteArray("\x89PNG\r\n\x1a\n", 8) + PngChunk("IHDR", header) + PngChunk("IDAT", packed) +
         PngChunk("IEND", QByteArray());
}

// An uncompressed BMP header (file and info header, no palette) with the given fields,
// followed by dataBytes zero bytes of pixel data.
inline QByteArray BmpWithHeader(int32_t width, int32_t height, uint16_t bitCount, uint32_t offset, int dataBytes,
                                uint32_t compression = 0) {
  QByteArray bmp("BM");
  AppendLe32(bmp, uint32_t(54 + dataBytes));
  AppendLe32(bmp, 0);
  AppendLe32(bmp, offset);
  AppendLe32(bmp, 40);
  AppendLe32(bmp, uint32_t(width));
  AppendLe32(bmp, uint32_t(height));
  AppendLe16(bmp, 1);
  AppendLe16(bmp, bitCount);
  AppendLe32(bmp, compression);
  AppendLe32(bmp, uint32_t(dataBytes));
  AppendLe32(bmp, 2835);
  AppendLe32(bmp, 2835);
  AppendLe32(bmp, 0);
  AppendLe32(bmp, 0);
  bmp.append(QByteArray(dataBytes, '\0'));
  return bmp;
}

// The JPEG with the sides in its frame header replaced by width x height.
inline QByteArray JpegClaiming(QByteArray jpeg, int width, int height) {
  for (qsizetype at = 2; at + 9 < jpeg.size(); ++at)
    if (uint8_t(jpeg[at]) == 0xFF && (uint8_t(jpeg[at + 1]) == 0xC0 || uint8_t(jpeg[at + 1]) == 0xC2)) {
      jpeg[at + 5] = char(height >> 8);
      jpeg[at + 6] = char(height & 0xFF);
      jpeg[at + 7] = char(width >> 8);
      jpeg[at + 8] = char(width & 0xFF);
      break;
    }
  return jpeg;
}

// How far the helper with process id pid has read its file (the position of its
// descriptor 3), -1 when unknown.
inline long HelperPosition(int pid) {
  std::ifstream info("/proc/" + std::to_string(pid) + "/fdinfo/3");
  std::string key;
  long position = -1;
  while (info >> key)
    if (key == "pos:") {
      info >> position;
      break;
    }
  return position;
}

// A worked-on 48 x 40 picture: 8 x 8 tiles with two of them exchanged in the map.
inline void StartWorkedPicture() {
  OpenPicture(PatternPicture(48, 40));
  tileSize = 8;
  InitTileMap();
  std::swap(TileCell(0, 0), TileCell(3, 2));
  remapped = 1;
  UpdateControls(); // the tile-mode box shows 8 x 8, as after choosing it
}
