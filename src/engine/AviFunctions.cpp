/*
 * Creates AVI capture files and fills them with video frames. Each function takes the file and
 * stream handles by reference and reports failure as false with an error text instead of an
 * exception. AVI_FileCreateStream sets up a stream for raw pictures: it is compressed when the
 * compressor registry yields a compressor for the codec, and uncompressed otherwise.
 * AVI_FileCreateEncodedStream sets up a stream for frames the camera already encoded. Frames are
 * then added with a caller-held frame index that each successful write advances; AVI_Flush commits
 * what was written, and AVI_Release drops the stream and closes the file.
 */
#include "engine/avi/AviFunctions.h"

#include <sys/stat.h>

#include <cctype>

#include "engine/codec/CompressorRegistry.h"
#include "engine/avi/StreamNameText.h"

namespace vistrelon {

namespace {

// Returns the text from the last dot on, upper-cased. It returns empty when there is no dot or the
// last dot sits in a directory name: "clip.avi" gives ".AVI", while "/tmp/cam.1/clip" gives empty.
std::string UpperExtension(const std::string& fileName) {
  const auto slash = fileName.find_last_of('/');
  const auto dot = fileName.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  std::string ext = fileName.substr(dot);
  for (char& c : ext) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return ext;
}

// The checks every new capture file passes before it is created.
void CheckNewFile(const std::string& fileName, int rate, int scale) {
  struct stat st {};
  // lstat does not follow links, so even a dangling link counts as existing; an existing path is
  // never overwritten.
  if (::lstat(fileName.c_str(), &st) == 0) throw AviError(AVIERR_FILEEXISTS);
  if (UpperExtension(fileName) != ".AVI") throw AviError(AVIERR_BADEXTENSION);
  // Rate and scale go unsigned into the stream header, so both must be positive.
  if (rate <= 0 || scale <= 0) throw AviError(AVIERR_BADPARAM);
}

}  // namespace

bool AVI_FileCreateStream(const std::string& fileName, const Image& picture, AVIFileRef& aviFile,
                          AVIStreamRef& aviStream, bool& compressed, std::string& errorText,
                          const std::string& streamName, const std::string& codec, int quality,
                          int rate, int scale) {
  // Outputs are cleared first. aviFile is set before the picture is checked, so a later failure
  // leaves it holding the file for the caller to release.
  aviFile.reset();
  aviStream.reset();
  compressed = false;
  errorText.clear();
  try {
    CheckNewFile(fileName, rate, scale);
    aviFile = std::make_shared<AviFile>(fileName);

    if (!IsReadablePicture(picture)) throw std::runtime_error("There is no picture to capture.");
    // The decoded size of one frame, row stride times height in 32 bits; it serves as both the
    // suggested buffer size and the format's image size.
    const std::uint32_t imageSize = static_cast<std::uint32_t>(Image::StrideFor(picture.width)) *
                                    static_cast<std::uint32_t>(picture.height);
    AviStreamInfo info;
    // No codec gives handler 0; otherwise the handler takes up to four characters of the codec,
    // padded with spaces.
    info.handler = codec.empty() ? 0 : FourCCFromText(codec);
    info.rate = static_cast<std::uint32_t>(rate);
    info.scale = static_cast<std::uint32_t>(scale);
    info.quality = static_cast<std::uint32_t>(quality);
    info.suggestedBufferSize = imageSize;
    info.width = picture.width;
    info.height = picture.height;
    info.name = CutStreamName(streamName);
    aviFile->SetStream(info);

    std::unique_ptr<Compressor> compressor;
    if (!codec.empty()) {
      CompressorSettings settings;
      settings.width = picture.width;
      settings.height = picture.height;
      settings.quality = quality;
      // The key-frame setting takes the rate value, for example 25 at rate 25.
      settings.keyFrameEvery = rate;
      settings.rate = rate;
      settings.scale = scale;
      std::string reason;
      // The reason is not used: an unknown code or a failing factory leaves compressor null, and
      // the stream is then uncompressed.
      compressor = CompressorRegistry::Instance().Create(codec, settings, reason);
    }
    AviVideoFormat format;
    format.width = picture.width;
    format.height = picture.height;
    format.bitCount = 24;
    // The format code is read and compressed is set before the move below empties compressor.
    format.compression = compressor ? compressor->FormatCode() : 0;
    format.sizeImage = imageSize;
    compressed = compressor != nullptr;
    aviStream =
        std::make_shared<AviStream>(aviFile, picture.width, picture.height, std::move(compressor));
    aviFile->SetFormat(format);
    return true;
  } catch (const std::exception& e) {
    errorText = std::string("AVI_FileCreateStream exception: ") + e.what();
    return false;
  }
}

bool AVI_FileCreateEncodedStream(const std::string& fileName, const std::string& codec, int width,
                                 int height, AVIFileRef& aviFile, AVIStreamRef& aviStream,
                                 std::string& errorText, const std::string& streamName, int rate,
                                 int scale) {
  aviFile.reset();
  aviStream.reset();
  errorText.clear();
  try {
    // Only these three codes are accepted, and they are checked before the file is looked at.
    // Failures carry the same "AVI_FileCreateStream exception:" prefix as the raw-picture variant.
    if (codec != "H264" && codec != "HEVC" && codec != "MJPG") throw AviError(AVIERR_UNSUPPORTED);
    CheckNewFile(fileName, rate, scale);
    // Each side must be 1 to 65535.
    if (width <= 0 || height <= 0 || width > 0xFFFF || height > 0xFFFF)
      throw AviError(AVIERR_BADPARAM);
    aviFile = std::make_shared<AviFile>(fileName);
    const std::uint32_t fourCC = FourCCFromText(codec);
    // What the frames would take decoded; players size their first read buffer by it.
    const std::uint32_t imageSize =
        static_cast<std::uint32_t>(Image::StrideFor(width)) * static_cast<std::uint32_t>(height);
    AviStreamInfo info;
    info.handler = fourCC;
    info.rate = static_cast<std::uint32_t>(rate);
    info.scale = static_cast<std::uint32_t>(scale);
    info.quality = 0xFFFFFFFFu;  // the camera's own: unknown
    info.suggestedBufferSize = imageSize;
    info.width = width;
    info.height = height;
    info.name = CutStreamName(streamName);
    aviFile->SetStream(info);
    AviVideoFormat format;
    format.width = width;
    format.height = height;
    format.bitCount = 24;
    format.compression = fourCC;
    format.sizeImage = imageSize;
    // The stream gets the code instead of a compressor, so frames are stored as given.
    aviStream = std::make_shared<AviStream>(aviFile, width, height, fourCC);
    aviFile->SetFormat(format);
    return true;
  } catch (const std::exception& e) {
    errorText = std::string("AVI_FileCreateStream exception: ") + e.what();
    return false;
  }
}

bool AVI_AddEncodedFrame(const AVIStreamRef& aviStream, const std::uint8_t* data, std::size_t size,
                         bool keyFrame, std::int32_t& frameIndex, std::int32_t& bytesWritten,
                         std::string& errorText) {
  bytesWritten = 0;
  errorText.clear();
  try {
    if (!aviStream) throw AviError(AVIERR_BADPARAM);
    // An empty frame is a success that writes nothing and leaves frameIndex unchanged.
    if (size == 0) return true;
    bytesWritten =
        static_cast<std::int32_t>(aviStream->WriteEncoded(frameIndex, data, size, keyFrame));
    // The index advances only after the write returns; when the write throws, the next frame is
    // written at the same position.
    ++frameIndex;
    return true;
  } catch (const std::exception& e) {
    errorText = std::string("AVI_AddEncodedFrame exception: ") + e.what();
    return false;
  }
}

bool AVI_AddFrame(const AVIStreamRef& aviStream, const Image& picture, std::int32_t& frameIndex,
                  std::int32_t& bytesWritten, std::string& errorText) {
  bytesWritten = 0;
  errorText.clear();
  try {
    // An unreadable picture is skipped as a success before the stream is checked, so even a null
    // stream returns true here.
    if (!IsReadablePicture(picture)) return true;
    if (!aviStream) throw AviError(AVIERR_BADPARAM);
    bytesWritten = static_cast<std::int32_t>(aviStream->Write(frameIndex, picture));
    ++frameIndex;
    return true;
  } catch (const std::exception& e) {
    errorText = std::string("AVI_AddFrame exception: ") + e.what();
    return false;
  }
}

bool AVI_Flush(const AVIFileRef& aviFile, std::string& errorText) {
  try {
    // A null file counts as flushed; errorText is only written on failure.
    if (aviFile) aviFile->Commit();
    return true;
  } catch (const std::exception& e) {
    errorText = std::string("AVI_Flush exception: ") + e.what();
    return false;
  }
}

bool AVI_Release(AVIFileRef& aviFile, AVIStreamRef& aviStream, std::string& errorText) {
  errorText.clear();
  // The stream holds a share of the file; the file is completed when it is closed here,
  // whoever else still holds a share.
  aviStream.reset();
  // Moving the handle out leaves the caller's aviFile null even when Close throws.
  AVIFileRef file = std::move(aviFile);
  aviFile.reset();
  try {
    if (file) file->Close();
    return true;
  } catch (const std::exception& e) {
    errorText = std::string("AVI_Release exception: ") + e.what();
    return false;
  }
}

}  // namespace vistrelon
