// The shapes a whole tile's square can have, for work compiled once for each: a cell
// pitch of 8 or 16 pixels, 9 or 17 with the grid, at 3 or 4 bytes a pixel.
#pragma once

// Calls work.template operator()<pitch, bytesPerPixel>() for the square's shape; false,
// with nothing called, for any other shape.
template <typename Work> bool ForSquareShape(int pitch, int bytesPerPixel, Work &&work) {
  switch (pitch * 10 + bytesPerPixel) {
  case 83:
    work.template operator()<8, 3>();
    return true;
  case 84:
    work.template operator()<8, 4>();
    return true;
  case 93:
    work.template operator()<9, 3>();
    return true;
  case 94:
    work.template operator()<9, 4>();
    return true;
  case 163:
    work.template operator()<16, 3>();
    return true;
  case 164:
    work.template operator()<16, 4>();
    return true;
  case 173:
    work.template operator()<17, 3>();
    return true;
  case 174:
    work.template operator()<17, 4>();
    return true;
  }
  return false;
}
