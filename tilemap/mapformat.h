// The text of a map file, apart from any file: one decimal tile number per line,
// every line ended by CR LF, no header and no byte-order mark.
#pragma once

#include "platform/allocation.h"
#include "platform/files.h"

#include <cstdint>
#include <span>

class QIODevice;

// Writes values as lines, each "-" before a negative value, no leading zeros, then CR LF,
// batch after batch. The text reaches the sink in blocks of up to 1 MiB.
class MapLineWriter {
public:
  explicit MapLineWriter(ByteSink &sink);
  // False when the block could not be allocated.
  bool Ready() const { return block != nullptr; }
  // False once the sink refused a byte.
  bool Add(std::span<const int32_t> values);
  // Hands the rest to the sink. False as Add.
  bool Finish();

private:
  ByteSink &sink;
  OwnedBytes<char> block;
  char *out = nullptr;
};

// Every value as its own line, through one MapLineWriter.
bool WriteMapLines(ByteSink &sink, std::span<const int32_t> values);

// How MapLineReader takes its lines. Both give the same values for every input; the
// byte-by-byte way is the reference the quick way is checked against.
enum class MapReading {
  PlainLinesQuickly, // a line of an optional "-", decimal digits and LF or CR LF straight from the buffer
  ByteByByte,        // every line through the full rules, one byte at a time
};

// Reads the values of a map file one line at a time, holding a fixed amount of memory
// however long a line or the file is.
//
// A line ends at CR, LF, CR LF (one end) or NUL. Its value: blanks and tabs skipped, an
// optional "-" or "+", then decimal digits, or hexadecimal digits after "$", or binary
// digits after "%", up to the first character that does not fit; no digits give 0. The
// number is taken with 64 bits and kept modulo 2^32 as a signed 32-bit value. Every
// non-ASCII character (a byte-order mark too) is one that does not fit.
class MapLineReader {
public:
  explicit MapLineReader(QIODevice &device, MapReading reading = MapReading::PlainLinesQuickly);

  // False when the reader could not get its buffer: every value is then 0, and the
  // caller should not take them.
  bool Ready() const { return buffer != nullptr; }

  // The value of the next line; past the end of the input, that of an empty line: 0.
  int32_t NextValue();
  // The values of the next count lines into values, as count calls of NextValue give them.
  void NextValues(int32_t *values, size_t count);
  // True when no byte of the input is left: every line has been taken.
  bool AtEnd();

private:
  bool Fill(); // false at the end of the input, or when reading fails
  bool TakeByte(uint8_t &byte);
  bool PeekByte(uint8_t &byte);
  bool TakePlainLine(int32_t &value);
  int32_t TakeLineByteByByte();

  QIODevice &device;
  const MapReading reading;
  OwnedBytes<char> buffer; // a read's bytes, then a few spare bytes that are never text
  size_t position = 0;
  size_t filled = 0;
  bool ended = false;
};
