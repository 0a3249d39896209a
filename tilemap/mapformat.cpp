#include "tilemap/mapformat.h"

#include "platform/allocation.h"

#include <QIODevice>
#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <memory>

namespace {

constexpr size_t chunkSize = 64 * 1024; // bytes asked of the device at a time
constexpr size_t wordBytes = 8;         // the quick reader looks at this many bytes at once
constexpr size_t writeBlock = 1 << 20;  // bytes of text handed to the sink at a time
constexpr size_t longestLine = 13;      // "-2147483648" and CR LF

// ---- Writing ----

// "00", "01", .. "99": the decimal text of every number below 100.
constexpr std::array<char, 200> digitPairs = [] {
  std::array<char, 200> pairs{};
  for (int n = 0; n < 100; ++n) {
    pairs[size_t(2 * n)] = char('0' + n / 10);
    pairs[size_t(2 * n + 1)] = char('0' + n % 10);
  }
  return pairs;
}();

constexpr std::array<uint32_t, 10> powersOfTen = {1,      10,      100,      1000,      10000,
                                                  100000, 1000000, 10000000, 100000000, 1000000000};

// How many decimal digits number has; 1 for 0.
int DecimalDigits(uint32_t number) {
  // bit_width * log10(2), rounded down, is the digit count or one less.
  const int fewer = (std::bit_width(number | 1) * 1233) >> 12;
  return fewer + ((number | 1) >= powersOfTen[size_t(fewer)]);
}

// Writes value's line at out: "-" for a negative value, the digits, CR LF. Returns the
// end of the line; out must have room for longestLine bytes.
char *PutLine(char *out, int32_t value) {
  uint32_t magnitude = uint32_t(value);
  if (value < 0) {
    *out++ = '-';
    magnitude = 0u - magnitude;
  }
  char *const end = out + DecimalDigits(magnitude);
  char *at = end;
  for (; magnitude >= 100; magnitude /= 100) {
    at -= 2;
    std::memcpy(at, &digitPairs[2 * (magnitude % 100)], 2);
  }
  if (magnitude >= 10)
    std::memcpy(at - 2, &digitPairs[2 * magnitude], 2);
  else
    at[-1] = char('0' + magnitude);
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

// ---- Reading plain decimal lines eight bytes at a time ----

constexpr uint64_t everyByte = 0x0101010101010101;

// The 8 bytes at text as one word, text[0] in its lowest byte.
uint64_t LoadWord(const char *text) {
  uint64_t word;
  std::memcpy(&word, text, wordBytes);
  if constexpr (std::endian::native == std::endian::big)
    word = __builtin_bswap64(word);
  return word;
}

// How many bytes of word, from its lowest, are decimal digits before the first that is not.
int LeadingDigits(uint64_t word) {
  // A digit is 0x30..0x39: its high half is 3, and adding 6 leaves it 3. Adding 6 may
  // carry into the next byte, but only out of a byte that is no digit, so every byte up
  // to the first that is no digit is judged right.
  const uint64_t highHalves = word & (0xF0 * everyByte);
  const uint64_t highHalvesPlus6 = (word + 0x06 * everyByte) & (0xF0 * everyByte);
  const uint64_t notDigits = (highHalves ^ (0x30 * everyByte)) | (highHalvesPlus6 ^ (0x30 * everyByte));
  return notDigits == 0 ? int(wordBytes) : std::countr_zero(notDigits) / 8;
}

// The number written by the lowest count (1..8) bytes of word, all decimal digits.
uint64_t DigitsValue(uint64_t word, int count) {
  // Shifted to the top, the digits have count zeros before them; then pairs, fours and
  // eights of digits are joined by multiplying.
  uint64_t value = (word << (8 * (int(wordBytes) - count))) & (0x0F * everyByte);
  value = (value * (10 * 256 + 1)) >> 8;
  value = ((value & 0x00FF00FF00FF00FF) * (100 * 65536 + 1)) >> 16;
  return ((value & 0x0000FFFF0000FFFF) * (10000 * 4294967296 + 1)) >> 32;
}

constexpr std::array<uint64_t, 9> wordPowersOfTen = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};

} // namespace

bool WriteMapLines(ByteSink &sink, std::span<const int32_t> values) {
  const OwnedBytes<char> block = AllocateArray<char>(writeBlock);
  if (!block)
    return false;
  char *const start = block.get();
  char *out = start;
  for (const int32_t value : values) {
    if (size_t(out - start) + longestLine > writeBlock) {
      if (!sink.Write(start, size_t(out - start)))
        return false;
      out = start;
    }
    out = PutLine(out, value);
  }
  return out == start || sink.Write(start, size_t(out - start));
}

MapLineReader::MapLineReader(QIODevice &device, MapReading reading)
    : device(device), reading(reading), buffer(AllocateArray<char>(chunkSize + wordBytes)) {
  if (buffer)
    std::fill_n(buffer.get() + chunkSize, wordBytes, '\0');
}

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
// in the buffer: its value, with position moved past the line. Any other line, or one that
// runs past the buffer, leaves position where it was and is left to the byte-by-byte way.
// However many digits there are, the number is the one the byte-by-byte way takes: both
// compute modulo 2^64, whether a digit or eight digits at a time.
[[gnu::always_inline]] inline bool MapLineReader::TakePlainLine(int32_t &value) {
  if (position == filled && !Fill())
    return false;
  const char *at = buffer.get() + position;
  const char *const end = buffer.get() + filled; // the spare bytes after it are no text
  const bool negative = *at == '-';
  at += negative;
  uint64_t magnitude = 0;
  int digits = 0;
  for (int taken = int(wordBytes); taken == int(wordBytes) && at < end; at += taken, digits += taken) {
    taken = std::min(LeadingDigits(LoadWord(at)), int(end - at));
    if (taken == 0)
      break;
    magnitude = magnitude * wordPowersOfTen[size_t(taken)] + DigitsValue(LoadWord(at), taken);
  }
  if (digits == 0 || at == end)
    return false;
  if (*at == '\n')
    at += 1;
  else if (*at == '\r' && end - at >= 2 && at[1] == '\n')
    at += 2;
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
