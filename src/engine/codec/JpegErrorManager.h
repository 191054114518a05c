// libjpeg error handling shared by the decoder and the compressors: a fatal error jumps back
// to the caller's setjmp with the library's message; warnings are not printed (corrupt-data
// warnings are ordinary for camera streams).
#pragma once

// jpeglib.h needs size_t and FILE declared first.
#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

namespace vistrelon {

struct JpegErrorManager {
  jpeg_error_mgr pub;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];

  // Returns the manager to put into the codec object's err field.
  jpeg_error_mgr* Install() {
    jpeg_std_error(&pub);
    pub.error_exit = &OnError;
    pub.emit_message = &OnMessage;
    message[0] = 0;
    return &pub;
  }

 private:
  static void OnError(j_common_ptr info) {
    auto* self = reinterpret_cast<JpegErrorManager*>(info->err);
    (*info->err->format_message)(info, self->message);
    std::longjmp(self->jump, 1);
  }
  static void OnMessage(j_common_ptr, int) {}
};

}  // namespace vistrelon
