#include "image/failurereason.h"

QString FailureReasonText(DecodeFailure failure) {
  switch (failure) {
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
  }
  return "it cannot be read";
}
