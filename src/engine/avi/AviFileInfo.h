// Reading the camera's name back from a capture file: the name of its first video stream.
#pragma once

#include <string>

namespace vistrelon {

// The name of the first video stream of an AVI file (UTF-8, at most 64 characters; empty
// when the file has none). Fails for a file that is not a complete AVI file (also one cut
// short), that has no video stream, or that is being written, and at once for anything that
// is not a regular file (a FIFO never blocks it).
// Failure text "GetAVIFileStreamName exception: " + fileName + CR LF CR LF + the AVI error text.
bool GetAVIFileStreamName(const std::string& fileName, std::string& streamName,
                          std::string& errorText);

}  // namespace vistrelon
