#include "tilemap/mapformat.h"

#include "platform/allocation.h"

#include <QIODevice>
#include <algorithm>
#include <charconv>
#include <cstring>
#include <memory>

namespace {

constexpr size_t chunkSize = 64 * 1024; // bytes asked of the device at a time
constexpr size_t writeBlock = 1 << 20;  // bytes of text handed to the sink at a time
constexpr size_t longestLine = 13;      // "-2147483648" and CR LF

// Writes value's line at out: "-" for a negative value, the digits, CR LF. Returns the
// end of the line; out must have room for longestLine bytes.
char *PutLine(char *out, int32_t value) {
  char *const end = std::to_chars(out, out + longestLine, value).ptr;
  end[0] = '\r';
  end[1] = '\n';
  return end + 2;
}

// ---- Reading a byte at a time ----

enum LinePart { Leading, AfterSign, Digits, Rest };

int DigitValue(uint8_t byte, int base) {
  int digit = base; // does not fit
  if (byte >= '0' && byte <= '9')
    digit = byte - '0';
  else if (byte >= 'A' && byte <= 'F')
    digit = byte - 'A' + 10;
  else if (byte >= 'a' && byte <= 'f')
    digit = byte - 'a' + 10;
  return digit < base ? digit : -1;
}

bool IsLineEnd(uint8_t byte) { return byte == '\r' || byte == '\n' || byte == '\0'; }

// Reads one line's value a byte at a time, so the line itself is never stored.
class ValueParser {
public:
  void Take(uint8_t byte) {
    switch (part) {
    case Leading:
      if (byte == ' ' || byte == '\t')
        return;
      if (byte == '-' || byte == '+') {
        negative = byte == '-';
        part = AfterSign;
        return;
      }
      [[fallthrough]];
    case AfterSign:
      part = Digits;
      if (byte == '$' || byte == '%') {
        base = byte == '$' ? 16 : 2;
        return;
      }
      [[fallthrough]];
    case Digits:
      if (const int digit = DigitValue(byte, base); digit >= 0)
        magnitude = magnitude * unsigned(base) + unsigned(digit); // wraps past 64 bits
      else
        part = Rest;
      return;
    case Rest:
      return;
    }
  }

  // The low 32 bits of the 64-bit number, as a signed value.
  int32_t Value() const { return int32_t(uint32_t(negative ? 0 - magnitude : magnitude)); }

private:
  LinePart part = Leading;
  bool negative = false;
  int base = 10;
  uint64_t magnitude = 0;
};

} // namespace

MapLineWriter::MapLineWriter(ByteSink &sink) : sink(sink), block(AllocateArray<char>(writeBlock)), out(block.get()) {}

bool MapLineWriter::Add(std::span<const int32_t> values) {
  if (!block)
    return false;
  char *const start = block.get();
  for (const int32_t value : values) {
    if (size_t(out - start) + longestLine > writeBlock) {
      if (!sink.Write(start, size_t(out - start)))
        return false;
      out = start;
    }
    out = PutLine(out, value);
  }
  return true;
}

bool MapLineWriter::Finish() {
  if (!block)
    return false;
  char *const start = block.get();
  const bool written = out == start || sink.Write(start, size_t(out - start));
  out = start;
  return written;
}

bool WriteMapLines(ByteSink &sink, std::span<const int32_t> values) {
  MapLineWriter writer(sink);
  return writer.Add(values) && writer.Finish();
}

MapLineReader::MapLineReader(QIODevice &device, MapReading reading)
    : device(device), reading(reading), buffer(AllocateArray<char>(chunkSize)) {}

bool MapLineReader::Fill() {
  if (ended || !buffer)
    return false;
  const qint64 got = device.read(buffer.get(), qint64(chunkSize));
  if (got <= 0) {
    ended = true; // a failed read counts as the end of the file
    return false;
  }
  position = 0;
  filled = size_t(got);
  return true;
}

bool MapLineReader::PeekByte(uint8_t &byte) {
  if (position == filled && !Fill())
    return false;
  byte = uint8_t(buffer[position]);
  return true;
}

bool MapLineReader::TakeByte(uint8_t &byte) {
  if (!PeekByte(byte))
    return false;
  ++position;
  return true;
}

// A line of an optional "-", at least one decimal digit and LF or CR LF that lies wholly
// in the buffer: its value, with position moved past the line. Any other line, one that
// runs past the buffer, or one whose number does not fit 64 bits (the byte-by-byte way
// wraps it around) leaves position where it was and is left to the byte-by-byte way.
[[gnu::always_inline]] inline bool MapLineReader::TakePlainLine(int32_t &value) {
  if (position == filled && !Fill())
    return false;
  const char *at = buffer.get() + position;
  const char *const end = buffer.get() + filled;
  const bool negative = *at == '-';
  at += negative;
  uint64_t magnitude = 0;
  const auto [digitsEnd, error] = std::from_chars(at, end, magnitude); // unsigned: no sign, no blank taken
  if (error != std::errc() || digitsEnd == end)
    return false;
  if (*digitsEnd == '\n')
    at = digitsEnd + 1;
  else if (*digitsEnd == '\r' && end - digitsEnd >= 2 && digitsEnd[1] == '\n')
    at = digitsEnd + 2;
  else
    return false;
  position = size_t(at - buffer.get());
  value = int32_t(uint32_t(negative ? 0 - magnitude : magnitude));
  return true;
}

int32_t MapLineReader::TakeLineByteByByte() {
  ValueParser parser;
  uint8_t byte = 0;
  while (TakeByte(byte) && !IsLineEnd(byte))
    parser.Take(byte);
  if (byte == '\r' && PeekByte(byte) && byte == '\n')
    ++position;
  return parser.Value();
}

int32_t MapLineReader::NextValue() {
  int32_t value = 0;
  NextValues(&value, 1);
  return value;
}

void MapLineReader::NextValues(int32_t *values, size_t count) {
  for (size_t k = 0; k < count; ++k)
    if (reading != MapReading::PlainLinesQuickly || !TakePlainLine(values[k]))
      values[k] = TakeLineByteByByte();
}

bool MapLineReader::AtEnd() {
  uint8_t byte = 0;
  return !PeekByte(byte);
}
