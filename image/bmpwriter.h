// Writing a picture as an uncompressed Windows bitmap.
#pragma once

#include "platform/files.h"

// Writes the image in slot as BMP into sink: the 14-byte file header, the 40-byte
// information header, then the rows bottom-up as blue, green, red (and alpha for a
// 32-bit image), each padded with zero bytes to a multiple of 4. No colour table, no
// masks. The rows reach the sink in batches of up to 1 MiB (one row at least). False when
// the sink refused a write, the batch could not be allocated or the user cancelled (each
// row done is reported as progress); the sink then holds what it took before.
bool WriteBmp(ByteSink &sink, int slot);
