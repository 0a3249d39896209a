// Telling a picture file that was cut short from a whole one. Qt's BMP and GIF readers
// hand back a full-size picture with the missing part filled in and report no error, so a
// cut file would open and, saved back, lose its missing part for good.
#pragma once

#include <QByteArrayView>
#include <QString>

class ByteWindow;

// False when the bytes are a BMP or GIF file that ends before its picture data does: a
// BMP whose pixel data reaches past the end of the file (uncompressed) or starts beyond it
// (compressed); a GIF that ends inside a block, or before its first frame is whole. A GIF
// whose frames are whole but which lacks only its trailer passes, as other viewers open
// it. True for every other file: the decoders of PNG and JPEG tell a cut themselves.
bool FileLooksComplete(QByteArrayView bytes);

// The same for the regular file at path, read in chunks of bounded size.
// False when the file cannot be read.
bool FileAtPathLooksComplete(const QString &path);

// The same for a file open already, through its window.
bool FileLooksComplete(ByteWindow &file);
