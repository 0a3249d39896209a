/*
 * Turns a decode failure into the clause that ends a sentence about why a file could not be read,
 * so callers can put it after their own opening words; each failure with a reason to give returns
 * its own text.
 */
#include "image/failurereason.h"

QString FailureReasonText(DecodeFailure failure) {
  switch (failure) {
  // None, Cancelled and the FailureCount end marker carry no reason of their own, so they break
  // out to the general text after the switch.
  case DecodeFailure::None:
  case DecodeFailure::Cancelled:
  case DecodeFailure::FailureCount:
    break;
  case DecodeFailure::NotFound:
    return "there is no such file";
  case DecodeFailure::NotAFile:
    return "it is a folder or a device, not a file";
  case DecodeFailure::NoPermission:
    return "you have no permission to read it";
  case DecodeFailure::Unreadable:
    return "it cannot be read";
  case DecodeFailure::NotAPicture:
    return "it is not a picture ZIRF reads (BMP, JPEG, PNG or GIF)";
  case DecodeFailure::CutShort:
    return "the file is cut short";
  case DecodeFailure::Damaged:
    return "the file is damaged";
  case DecodeFailure::TooLarge:
    return "the picture is larger than 32767 pixels a side";
  case DecodeFailure::NoMemory:
    return "it needs more memory than is available";
  case DecodeFailure::TooLong:
    return "reading it took too long";
  case DecodeFailure::DecoderFailed:
    return "the picture decoder failed on it";
  case DecodeFailure::DecoderMissing:
    return "the picture decoder (zirf-decode) could not be started";
  case DecodeFailure::NotClosedIn:
    return "the decoder could not be closed in";
  case DecodeFailure::TooManyFiles:
    return "ZIRF has too many files open";
  case DecodeFailure::TooManyPixels:
    return "a BMP or GIF picture may have at most 268435456 pixels (16384 × 16384)";
  case DecodeFailure::BadName:
    return "its name is not valid UTF-8";
  case DecodeFailure::NameTooLong:
    return "its name or path is longer than the system allows";
  }
  // Reached by those three and by any value outside the enumeration, so every input still yields
  // text.
  return "it cannot be read";
}
