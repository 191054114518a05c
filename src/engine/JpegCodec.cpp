/*
 * Wraps libjpeg-turbo to decode JPEG bytes into a B,G,R Image, to encode an Image back to JPEG,
 * and to write a snapshot file. A libjpeg error jumps back through the error manager to the setjmp
 * armed at the start of each call, where its message becomes errorText. The decoder keeps one
 * decompress object for its whole life and aborts it after a failure so the next Decode can reuse
 * it. The encoder creates and destroys its compress object on every call. SaveSnapshot encodes at
 * quality 90 and writes through a temporary file that is then renamed.
 */
#include "engine/JpegCodec.h"

#include <csetjmp>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "engine/JpegErrorManager.h"

namespace vistrelon {

struct JpegDecoder::State {
  jpeg_decompress_struct info{};
  JpegErrorManager error{};
};

JpegDecoder::JpegDecoder() : state_(std::make_unique<State>()) {
  state_->info.err = state_->error.Install();
  jpeg_create_decompress(&state_->info);
}

JpegDecoder::~JpegDecoder() {
  jpeg_destroy_decompress(&state_->info);
}

bool JpegDecoder::Decode(const std::uint8_t* data, std::size_t size, Image& image,
                         std::string& errorText) {
  jpeg_decompress_struct& info = state_->info;
  // This must be armed before any libjpeg call that can fail, because an error longjmps back here
  // with a nonzero result.
  if (setjmp(state_->error.jump)) {
    errorText = state_->error.message;
    jpeg_abort_decompress(&info);
    return false;
  }
  jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
  jpeg_read_header(&info, TRUE);
  // JCS_EXT_BGR makes libjpeg emit the Image's own B,G,R byte order, so no conversion pass is
  // needed.
  info.out_color_space = JCS_EXT_BGR;
  info.dct_method = JDCT_ISLOW;
  info.scale_num = info.scale_denom = 1;
  jpeg_start_decompress(&info);
  image.Allocate(static_cast<int>(info.output_width), static_cast<int>(info.output_height));
  // Reads up to four rows per call and stops at the last row, so a height of 6 is read as 4 rows
  // and then 2.
  while (info.output_scanline < info.output_height) {
    JSAMPROW rows[4];
    int count = 0;
    for (; count < 4 && info.output_scanline + count < info.output_height; ++count)
      rows[count] = image.Row(static_cast<int>(info.output_scanline) + count);
    // The row pointers come from Row, so libjpeg writes each row at its own stride and leaves the
    // row padding untouched.
    jpeg_read_scanlines(&info, rows, static_cast<JDIMENSION>(count));
  }
  jpeg_finish_decompress(&info);
  return true;
}

bool EncodeJpeg(const Image& image, int quality, std::vector<std::uint8_t>& out,
                std::string& errorText) {
  if (image.Empty()) {
    errorText = "There is no picture to encode.";
    return false;
  }
  jpeg_compress_struct info{};
  JpegErrorManager error{};
  unsigned char* buffer = nullptr;
  unsigned long bufferSize = 0;
  info.err = error.Install();
  // On an error, the compress object and any buffer that jpeg_mem_dest allocated are freed; buffer
  // starts as null, so free does nothing if no buffer was made.
  if (setjmp(error.jump)) {
    errorText = error.message;
    jpeg_destroy_compress(&info);
    std::free(buffer);
    return false;
  }
  jpeg_create_compress(&info);
  jpeg_mem_dest(&info, &buffer, &bufferSize);
  info.image_width = static_cast<JDIMENSION>(image.width);
  info.image_height = static_cast<JDIMENSION>(image.height);
  info.input_components = 3;
  info.in_color_space = JCS_EXT_BGR;
  jpeg_set_defaults(&info);
  // TRUE limits the quantisation tables to baseline values.
  jpeg_set_quality(&info, quality, TRUE);
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    // The const_cast is needed only because libjpeg's row type is not const; compression only
    // reads the rows.
    JSAMPROW row = const_cast<JSAMPROW>(image.Row(static_cast<int>(info.next_scanline)));
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  // The bytes are copied out before the libjpeg buffer is freed below.
  out.assign(buffer, buffer + bufferSize);
  jpeg_destroy_compress(&info);
  std::free(buffer);
  return true;
}

bool SaveSnapshot(const Image& image, const std::string& fileName, std::string& errorText) {
  std::vector<std::uint8_t> bytes;
  std::string inner;
  if (!EncodeJpeg(image, 90, bytes, inner)) {
    errorText = "SaveSnapshot exception: " + inner;
    return false;
  }
  // Written beside the target and renamed, so a failed write never leaves half a file.
  const std::string temp = fileName + ".tmp";
  {
    std::ofstream file(temp, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the stream, so a failed write or flush shows in the stream state checked
    // next.
    file.close();
    if (!file) {
      std::error_code ec;
      std::filesystem::remove(temp, ec);
      errorText = "SaveSnapshot exception: The file " + fileName + " could not be written.";
      return false;
    }
  }
  std::error_code ec;
  // The rename puts the finished file in place of any existing fileName.
  std::filesystem::rename(temp, fileName, ec);
  if (ec) {
    std::filesystem::remove(temp, ec);
    errorText = "SaveSnapshot exception: The file " + fileName + " could not be written.";
    return false;
  }
  return true;
}

}  // namespace vistrelon
