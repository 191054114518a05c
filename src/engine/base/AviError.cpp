/*
 * Turns the AVI writer's and library's result codes into English texts, and builds the exception
 * whose message joins a code's text with the system's reason.
 */
#include "engine/base/AviError.h"

namespace vistrelon {

std::string AVIErrorText(std::uint32_t code) {
  switch (code) {
    case AVIERR_OK:
      return "The operation completed successfully.";
    case AVIERR_FILEEXISTS:
      return "The AVI file exists and may not be overwritten.";
    case AVIERR_UNSUPPORTED:
      return "Compression is not supported for this type of data (not audio or video data).";
    case AVIERR_BADFORMAT:
      return "The file / stream could not be read, indicating a corrupt file / stream or an "
             "unrecognized format.";
    case AVIERR_MEMORY:
      return "There is not enough memory to complete the operation.";
    case AVIERR_INTERNAL:
      return "An internal error occurred.";
    case AVIERR_FILEREAD:
      return "A disk error occurred while reading the file.";
    case AVIERR_FILEOPEN:
      return "A disk error occurred while opening the file.";
    case AVIERR_NOCOMPRESSOR:
      return "A suitable compressor cannot be found.";
    // AVIERR_BADEXTENSION, AVIERR_BADPARAM, AVIERR_FILEWRITE and AVIERR_NODATA have no text of
    // their own and end here.
    default:
      return "An unknown AVI error occurred.";
  }
}

// A reason makes the message two lines, the code's text then the reason after "\r\n"; an empty
// reason leaves the text alone.
AviError::AviError(std::uint32_t code, const std::string& reason)
    : std::runtime_error(reason.empty() ? AVIErrorText(code)
                                        : AVIErrorText(code) + "\r\n" + reason),
      code_(code) {}

}  // namespace vistrelon
