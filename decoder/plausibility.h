// Telling a picture file whose coded data is far too short for the picture its header
// claims. libjpeg and Qt's GIF reader make up whatever the data does not describe, so a
// file of a few hundred bytes that claims 32767 x 32767 pixels would cost tens of seconds
// and gigabytes before it showed a picture that was never in it.
#pragma once

#include <QByteArrayView>
#include <QString>

class ByteWindow;

// False when the bytes are
// - a Huffman-coded JPEG (baseline, extended, progressive or lossless) whose scans hold
//   fewer bits than the frame has 8 x 8 blocks in its largest component: every block of
//   every component costs at least one bit of DC coding, so no valid file has fewer;
// - a GIF whose first frame has more pixels than its LZW data could give (each code is at
//   least as wide as the first one and gives at most 4096 pixels), or whose logical
//   screen, the size of the picture Qt's reader makes, has a side over maxImageSide.
// True for every other file. Arithmetic-coded JPEGs are left to their reader: they can
// code a plain block in well under a bit.
bool FileCanHoldItsPicture(QByteArrayView bytes);

// The same for the regular file at path, read in chunks of bounded size.
// False when the file cannot be read.
bool FileAtPathCanHoldItsPicture(const QString &path);

// The same for a file open already, through its window.
bool FileCanHoldItsPicture(ByteWindow &file);
