/*
 * Compresses each picture, fitted to a fixed size, into a complete baseline JPEG written straight
 * into the caller's vector. The constructor sets up one libjpeg compressor with a destination
 * manager whose three callbacks grow the vector as needed. Compress points that manager at the
 * output, sets a jump target for fatal errors and writes the rows.
 */
#include "engine/codec/MjpgCompressor.h"

#include <csetjmp>
#include <cstdio>

#include "engine/codec/JpegErrorManager.h"

#include "engine/base/AviError.h"
#include "engine/picture/PictureScaler.h"

namespace vistrelon {

namespace {

// Compresses straight into the sample buffer, which keeps its capacity between frames.
struct VectorDestination {
  jpeg_destination_mgr pub;
  std::vector<std::uint8_t>* out;
};

void InitDestination(j_compress_ptr info) {
  auto* d = reinterpret_cast<VectorDestination*>(info->dest);
  // Writing starts at the vector's front, using whatever size it already has but at least 64 KiB.
  if (d->out->size() < 65536) d->out->resize(65536);
  d->pub.next_output_byte = d->out->data();
  d->pub.free_in_buffer = d->out->size();
}

boolean EmptyOutputBuffer(j_compress_ptr info) {
  auto* d = reinterpret_cast<VectorDestination*>(info->dest);
  const std::size_t used = d->out->size();
  // libjpeg calls this only when the buffer is full, so the whole current size is used; doubling,
  // for example 64 KiB to 128 KiB, keeps those bytes and points past them.
  d->out->resize(used * 2);
  d->pub.next_output_byte = d->out->data() + used;
  d->pub.free_in_buffer = d->out->size() - used;
  return TRUE;
}

void TermDestination(j_compress_ptr info) {
  auto* d = reinterpret_cast<VectorDestination*>(info->dest);
  // Cuts off the unwritten tail so the vector holds exactly the JPEG.
  d->out->resize(d->out->size() - d->pub.free_in_buffer);
}

}  // namespace

struct MjpgCompressor::State {
  jpeg_compress_struct info{};
  JpegErrorManager error{};
  VectorDestination dest{};
  PictureScaler scaler;
  int width = 0;
  int height = 0;
  int quality = 50;
  ~State() { jpeg_destroy_compress(&info); }
};

int MjpgCompressor::JpegQualityFor(int quality) {
  // Maps 0..10000 onto libjpeg's 1..100: 5000 gives 50, 50 gives 0 which becomes 1, and
  // out-of-range values count as 5000.
  if (quality < 0 || quality > 10000) quality = 5000;
  return quality / 100 < 1 ? 1 : quality / 100;
}

MjpgCompressor::MjpgCompressor(const CompressorSettings& s) : state_(std::make_unique<State>()) {
  // 65500 is libjpeg's largest picture dimension.
  if (s.width <= 0 || s.height <= 0 || s.width > 65500 || s.height > 65500)
    throw AviError(AVIERR_BADFORMAT);
  state_->width = s.width;
  state_->height = s.height;
  state_->quality = JpegQualityFor(s.quality);
  state_->info.err = state_->error.Install();
  jpeg_create_compress(&state_->info);
  state_->dest.pub.init_destination = &InitDestination;
  state_->dest.pub.empty_output_buffer = &EmptyOutputBuffer;
  state_->dest.pub.term_destination = &TermDestination;
  state_->info.dest = &state_->dest.pub;
}

MjpgCompressor::~MjpgCompressor() = default;

void MjpgCompressor::Compress(const Image& picture, std::vector<std::uint8_t>& out,
                              bool& keyFrame) {
  // Every JPEG frame stands alone, so each is a key frame.
  keyFrame = true;
  const Image& image = state_->scaler.Fit(picture, state_->width, state_->height);
  jpeg_compress_struct& info = state_->info;
  state_->dest.out = &out;
  // Set after dest.out is pointed at out, so a fatal error clears that vector before throwing.
  if (setjmp(state_->error.jump)) {
    jpeg_abort_compress(&info);
    out.clear();
    throw AviError(AVIERR_INTERNAL, state_->error.message);
  }
  info.image_width = static_cast<JDIMENSION>(image.width);
  info.image_height = static_cast<JDIMENSION>(image.height);
  info.input_components = 3;
  info.in_color_space = JCS_EXT_BGR;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, state_->quality, TRUE);
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    JSAMPROW rows[16];
    JDIMENSION n = 0;
    for (; n < 16 && info.next_scanline + n < info.image_height; ++n)
      rows[n] = const_cast<JSAMPROW>(image.Row(static_cast<int>(info.next_scanline + n)));
    jpeg_write_scanlines(&info, rows, n);
  }
  jpeg_finish_compress(&info);
}

}  // namespace vistrelon
