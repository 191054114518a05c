/*
 * Finds the decoder for a stream's codec, copies the stream's parameters into a fresh context,
 * applies the options and opens it; each of these failures is reported in the result rather than
 * thrown.
 */
#include "engine/codec/VideoDecoder.h"

#include <new>

namespace vistrelon {

VideoDecoder OpenVideoDecoder(const AVCodecParameters& parameters,
                              const VideoDecoderOptions& options) {
  VideoDecoder result;
  const AVCodec* decoder = avcodec_find_decoder(parameters.codec_id);
  if (!decoder) {
    result.failure = VideoDecoder::Failure::NoDecoder;
    return result;
  }
  CodecContextPtr context(avcodec_alloc_context3(decoder));
  if (!context) throw std::bad_alloc();
  result.error = avcodec_parameters_to_context(context.get(), &parameters);
  // The context is freed when it goes out of scope here, so the result's context stays null.
  if (result.error < 0) {
    result.failure = VideoDecoder::Failure::Parameters;
    return result;
  }
  if (options.packetTimeBase.num > 0) context->pkt_timebase = options.packetTimeBase;
  if (options.threadType != 0) context->thread_type = options.threadType;
  // Always applied, unlike the other options: 1 by default.
  context->thread_count = options.threadCount;
  if (options.maxPixels > 0) context->max_pixels = options.maxPixels;
  result.error = avcodec_open2(context.get(), decoder, nullptr);
  if (result.error < 0) {
    result.failure = VideoDecoder::Failure::Open;
    return result;
  }
  result.context = std::move(context);
  return result;
}

}  // namespace vistrelon
