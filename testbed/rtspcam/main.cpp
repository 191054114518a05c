// vistrelon-rtspcam: an RTSP camera on loopback for tests and benchmarks, built on GStreamer's
// RTSP server. Serves a test picture as H.264, H.265 or MJPEG at a chosen size and rate,
// optionally behind basic or digest login; every client gets its own stream, starting with a
// key frame.
#include <glib-unix.h>
#include <gst/gst.h>
#include <gst/rtsp-server/rtsp-server.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

namespace {

// GRef owns one GObject reference, as returned by the getters and constructors used in main and
// OnMediaConfigure; unique_ptr never passes null to it.
struct GObjectDeleter {
  void operator()(gpointer object) const {
    if (object) g_object_unref(object);
  }
};
template <typename T>
using GRef = std::unique_ptr<T, GObjectDeleter>;

// The remaining deleters each call the library's own release function for that kind of object.
struct MainLoopDeleter {
  void operator()(GMainLoop* loop) const { g_main_loop_unref(loop); }
};
struct TokenDeleter {
  void operator()(GstRTSPToken* token) const { gst_rtsp_token_unref(token); }
};
struct GFreeDeleter {
  void operator()(gchar* text) const { g_free(text); }
};

// Filled from the command line; main passes its address to the media-configure handler, so it
// lives as long as main runs the loop.
struct Options {
  int port = 0;  // 0: any free port
  std::string address = "127.0.0.1";
  std::string path = "/cam";
  std::string codec = "h264";  // h264, h265, mjpeg
  int width = 640;
  int height = 480;
  int rate = 10;
  int keyInterval = 0;        // frames between key frames; 0: one per second
  int configInterval = 1;     // seconds between in-band parameter sets; 0: only in the SDP
  int bitrate = 0;            // kbit/s; 0: the encoder's default
  std::string auth = "none";  // none, basic, digest
  std::string user;
  std::string password;
  bool audio = false;
  int speed = 0;                  // pixels per frame the picture moves sideways
  std::string pattern = "smpte";  // videotestsrc's picture
  // The three switch fields work together: a size switch needs both --switch-after and
  // --switch-size, which main enforces.
  int switchAfter = 0;            // seconds; 0: the size never changes
  int switchWidth = 0;
  int switchHeight = 0;
  // A Matroska file of H.264 (or, with --codec h265, H.265) frames served as they are to every
  // client from its start: many cameras at the cost of reading a file.
  std::string file;
  int declareWidth = 0;  // H.264 only: the size every sequence parameter set states instead
  int declareHeight = 0;
};

void Usage() {
  std::fprintf(
      stderr,
      "usage: vistrelon-rtspcam [--address A] [--port N] [--path /cam] [--codec h264|h265|mjpeg]\n"
      "         [--size WxH] [--rate N] [--key-interval FRAMES] [--config-interval SECONDS]\n"
      "         [--bitrate KBITS] [--auth none|basic|digest] [--user U]\n"
      "         [--password P | --password-stdin] [--speed PIXELS] [--audio]\n"
      "         [--pattern smpte|checkers-1|checkers-2|...]\n"
      "         [--switch-size WxH --switch-after S] [--declare-size WxH]\n"
      "         [--file CLIP.mkv]\n"
      "Serves rtsp://ADDRESS:PORT/PATH (127.0.0.1 unless --address): colour bars (or another\n"
      "videotestsrc pattern), moving sideways by --speed pixels per\n"
      "frame (default 0), and a tone with --audio.\n"
      "--config-interval 0 sends the parameter sets only in the session description.\n"
      "--switch-size changes the picture size S seconds after a client starts playing.\n"
      "--file serves the frames of a Matroska file (H.264, or H.265 with --codec h265)\n"
      "as they are, to every client from the file's start, at the file's own pace.\n"
      "--declare-size (h264) rewrites every sequence parameter set to state WxH (multiples\n"
      "of 16) over frames of the real size: a camera declaring a huge picture cheaply.\n"
      "Prints \"listening on PORT\" once it accepts connections.\n");
}

// Both sides must be even and within 16..4096: "640x480" passes, "641x480" and "8x8" do not.
bool ParseSize(const std::string& text, int& width, int& height) {
  return std::sscanf(text.c_str(), "%dx%d", &width, &height) == 2 && width >= 16 && height >= 16 &&
         width <= 4096 && height <= 4096 && width % 2 == 0 && height % 2 == 0;
}

// Builds a gst-launch description. The outer parentheses make it one bin, and the payloaders named
// pay0 and pay1 are the streams the RTSP media factory serves.
std::string Launch(const Options& o) {
  if (!o.file.empty()) {
    // A file is served with its own sizes and pace; any codec other than h265, mjpeg included, is
    // taken as H.264 here.
    const std::string codec = o.codec == "h265" ? "h265" : "h264";
    // config-interval=-1 on parser and payloader sends the parameter sets with every key frame, so
    // each client can start decoding at its first key frame.
    return "( filesrc location=\"" + o.file + "\" ! matroskademux ! " + codec +
           "parse config-interval=-1 ! rtp" + codec + "pay name=pay0 pt=96 config-interval=-1 )";
  }
  const std::string rate = std::to_string(o.rate);
  // The default key interval equals the rate, one key frame per second: --rate 10 gives
  // key-int-max=10.
  const int keys = o.keyInterval > 0 ? o.keyInterval : o.rate;
  // Without in-band parameter sets the encoder writes them only once, before the first frame.
  const std::string headers = o.configInterval == 0 ? " option-string=repeat-headers=0" : "";
  // The rate caps come before the scaler, and the capsfilter named "size" fixes the output size;
  // OnMediaConfigure finds it by that name to switch sizes.
  std::string video =
      "videotestsrc is-live=true pattern=" + o.pattern +
      " horizontal-speed=" + std::to_string(o.speed) + " ! video/x-raw,framerate=" + rate +
      "/1 ! videoscale ! capsfilter name=size caps=video/x-raw,width=" + std::to_string(o.width) +
      ",height=" + std::to_string(o.height) + ",pixel-aspect-ratio=1/1 ! ";
  if (o.codec == "h264") {
    // The encoder is named "enc" so that OnMediaConfigure can put the declared-size probe on its
    // output.
    video +=
        "x264enc name=enc tune=zerolatency speed-preset=ultrafast key-int-max=" +
        std::to_string(keys) +
        (o.bitrate > 0 ? " bitrate=" + std::to_string(o.bitrate) : std::string()) +
        // Start codes, so that the parameter sets can be found and rewritten in place.
        (o.declareWidth > 0 ? " ! video/x-h264,stream-format=byte-stream" : " ! video/x-h264") +
        ",profile=constrained-baseline ! rtph264pay name=pay0 pt=96 "
        "config-interval=" +
        std::to_string(o.configInterval);
  } else if (o.codec == "h265") {
    // Not named, so no probe can be attached; main allows --declare-size only with h264.
    video += "x265enc tune=zerolatency speed-preset=ultrafast key-int-max=" + std::to_string(keys) +
             (o.bitrate > 0 ? " bitrate=" + std::to_string(o.bitrate) : std::string()) +
             " ! rtph265pay name=pay0 pt=96 config-interval=" + std::to_string(o.configInterval);
  } else {
    // jpegenc gets I420 input, and 26 is the static RTP payload type for JPEG; key interval,
    // parameter sets and bitrate play no part here.
    video +=
        "videoconvert ! video/x-raw,format=I420 ! jpegenc quality=80 ! rtpjpegpay name=pay0 "
        "pt=26";
  }
  std::string launch = "( " + video;
  // The audio is a second stream, pay1: 8 kHz mono 16-bit PCM with payload type 97.
  if (o.audio)
    launch +=
        " audiotestsrc is-live=true wave=sine ! audio/x-raw,rate=8000,channels=1 ! "
        "audioconvert ! rtpL16pay name=pay1 pt=97";
  return launch + " )";
}

// A size change some seconds into a client's stream: the scaler's output caps change, the
// encoder starts again with new parameter sets at the next key frame.
struct SizeSwitch {
  // The reference from gst_bin_get_by_name; FreeSizeSwitch releases it.
  GstElement* capsfilter;  // holds a reference
  int width;
  int height;
};

// Runs once on the main loop (it returns G_SOURCE_REMOVE) and replaces the capsfilter's caps with
// the new size; the element keeps its own reference to the caps, so ours is dropped.
gboolean SwitchSize(gpointer data) {
  auto* s = static_cast<SizeSwitch*>(data);
  GstCaps* caps =
      gst_caps_new_simple("video/x-raw", "width", G_TYPE_INT, s->width, "height", G_TYPE_INT,
                          s->height, "pixel-aspect-ratio", GST_TYPE_FRACTION, 1, 1, nullptr);
  g_object_set(s->capsfilter, "caps", caps, nullptr);
  gst_caps_unref(caps);
  return G_SOURCE_REMOVE;
}

// The destroy notify of the timeout, called once the source is removed after SwitchSize has run.
void FreeSizeSwitch(gpointer data) {
  auto* s = static_cast<SizeSwitch*>(data);
  gst_object_unref(s->capsfilter);
  delete s;
}

// ---- A huge declared size over small frames: the sequence parameter sets are rewritten.

// The RBSP of a NAL unit's payload: emulation prevention bytes (00 00 03) removed.
std::vector<std::uint8_t> Unescape(const std::uint8_t* data, std::size_t size) {
  std::vector<std::uint8_t> out;
  int zeros = 0;
  for (std::size_t i = 0; i < size; ++i) {
    if (zeros >= 2 && data[i] == 3) {
      zeros = 0;
      continue;
    }
    zeros = data[i] == 0 ? zeros + 1 : 0;
    out.push_back(data[i]);
  }
  return out;
}

// Inserts a 03 before any byte 00..03 that follows two zeros: 00 00 01 becomes 00 00 03 01, and 00
// 00 00 becomes 00 00 03 00.
std::vector<std::uint8_t> Escape(const std::vector<std::uint8_t>& rbsp) {
  std::vector<std::uint8_t> out;
  int zeros = 0;
  for (std::uint8_t b : rbsp) {
    if (zeros >= 2 && b <= 3) {
      out.push_back(3);
      zeros = 0;
    }
    zeros = b == 0 ? zeros + 1 : 0;
    out.push_back(b);
  }
  return out;
}

// Bits one per byte: an SPS is a few dozen bytes, so plainness wins over speed.
struct Bits {
  std::vector<std::uint8_t> bits;
  std::size_t at = 0;
  // at is the read cursor; ok turns false on the first read past the end and stays false, so
  // parsing can go on and be checked once at the end.
  bool ok = true;
  // n bits, most significant first; past the end it returns 0 and clears ok.
  unsigned U(int n) {
    unsigned v = 0;
    for (int i = 0; i < n; ++i) {
      if (at >= bits.size()) {
        ok = false;
        return 0;
      }
      v = (v << 1) | bits[at++];
    }
    return v;
  }
  // Exponential-Golomb: count zeros up to the first 1, then add the next that many bits to 2^zeros
  // - 1. "00101" has 2 zeros, then "01", giving 3 + 1 = 4. More than 31 zeros clears ok so that
  // the shift cannot overflow.
  unsigned Ue() {
    int zeros = 0;
    while (ok && U(1) == 0) {
      if (++zeros > 31) ok = false;
    }
    return ok ? ((1u << zeros) - 1 + U(zeros)) : 0;
  }
  void PutU(unsigned v, int n) {
    for (int i = n - 1; i >= 0; --i) bits.push_back(static_cast<std::uint8_t>((v >> i) & 1));
  }
  // The inverse of Ue: x = v + 1 written in its length+1 bits after length zeros. v = 4 gives x =
  // 5 ("101") and writes "00101".
  void PutUe(unsigned v) {
    const unsigned x = v + 1;
    int length = 0;
    while ((x >> length) > 1) ++length;
    PutU(0, length);
    PutU(x, length + 1);
  }
};

// The SPS NAL unit (header byte first) stating width x height; unchanged when it cannot be read.
std::vector<std::uint8_t> RewriteSps(const std::uint8_t* nal, std::size_t size, int width,
                                     int height) {
  std::vector<std::uint8_t> original(nal, nal + size);
  // Too short to hold the fields read below; returned unchanged.
  if (size < 4) return original;
  Bits in;
  // The header byte is skipped; the payload is unescaped and expanded into single bits.
  for (std::uint8_t byte : Unescape(nal + 1, size - 1))
    for (int i = 7; i >= 0; --i) in.bits.push_back(static_cast<std::uint8_t>((byte >> i) & 1));
  const unsigned profile = in.U(8);
  in.U(16);  // constraint flags, level
  in.Ue();   // id
  // The high profiles add chroma_format_idc (3 adds a separate-colour-plane flag), the luma and
  // chroma bit depths and the transform-bypass flag before the scaling-matrix flag.
  if (profile == 100 || profile == 110 || profile == 122 || profile == 244 || profile == 44 ||
      profile == 83 || profile == 86 || profile == 118 || profile == 128 || profile == 138 ||
      profile == 139 || profile == 134 || profile == 135) {
    if (in.Ue() == 3) in.U(1);
    in.Ue();
    in.Ue();
    in.U(1);
    if (in.U(1)) return original;  // scaling lists: not written by the encoder used here
  }
  in.Ue();  // log2_max_frame_num_minus4
  // pic_order_cnt_type 0 adds one field; type 1 adds a flag, two signed offsets and a cycle of
  // offsets. Signed values are skipped with Ue because a signed code has the same length; type 2
  // adds nothing.
  const unsigned pocType = in.Ue();
  if (pocType == 0) {
    in.Ue();
  } else if (pocType == 1) {
    in.U(1);
    in.Ue();
    in.Ue();
    const unsigned cycle = in.Ue();
    for (unsigned i = 0; i < cycle && in.ok; ++i) in.Ue();
  }
  in.Ue();  // reference frames
  // The gaps flag; the width and height in macroblocks follow, and sizeAt marks where they begin
  // so they can be replaced.
  in.U(1);
  const std::size_t sizeAt = in.at;
  in.Ue();
  in.Ue();
  // Everything from frame_mbs_only_flag on, cropping included, is copied unchanged, so the real
  // size's crop still applies over the declared size.
  const std::size_t restAt = in.at;
  const unsigned frameMbsOnly = in.U(1);
  // Trailing zero bits are dropped, so stop ends just after the final 1, the stop bit.
  std::size_t stop = in.bits.size();
  while (stop > restAt && in.bits[stop - 1] == 0) --stop;
  // Unchanged when any read ran past the end or no stop bit follows the size fields.
  if (!in.ok || stop <= restAt) return original;
  Bits out;
  out.bits.assign(in.bits.begin(), in.bits.begin() + static_cast<std::ptrdiff_t>(sizeAt));
  // Width in macroblocks minus one: 1920 gives 119. Without frame_mbs_only the height counts
  // 32-row field-pair units, so 1088 gives 33.
  out.PutUe(static_cast<unsigned>(width / 16 - 1));
  out.PutUe(static_cast<unsigned>(height / 16 / (frameMbsOnly ? 1 : 2) - 1));
  // The rest up to and including the stop bit, then zeros to the byte's end.
  out.bits.insert(out.bits.end(), in.bits.begin() + static_cast<std::ptrdiff_t>(restAt),
                  in.bits.begin() + static_cast<std::ptrdiff_t>(stop));
  while (out.bits.size() % 8 != 0) out.bits.push_back(0);
  std::vector<std::uint8_t> rbsp;
  for (std::size_t i = 0; i < out.bits.size(); i += 8) {
    unsigned byte = 0;
    for (std::size_t j = 0; j < 8; ++j) byte = (byte << 1) | out.bits[i + j];
    rbsp.push_back(static_cast<std::uint8_t>(byte));
  }
  // The header byte is kept as it was, and the new payload is escaped again.
  std::vector<std::uint8_t> result{nal[0]};
  const auto escaped = Escape(rbsp);
  result.insert(result.end(), escaped.begin(), escaped.end());
  return result;
}

// An Annex B buffer with every SPS rewritten; start codes as they were.
std::vector<std::uint8_t> RewriteAnnexB(const std::uint8_t* data, std::size_t size, int width,
                                        int height) {
  // After a match, i skips two more bytes, so the loop's ++i lands just past the start code.
  std::vector<std::size_t> starts;  // offsets of the first byte after each start code
  for (std::size_t i = 0; i + 3 <= size; ++i)
    if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1) {
      starts.push_back(i + 3);
      i += 2;
    }
  // Bytes before the first start code are kept; a buffer with no start code is returned as it is.
  std::vector<std::uint8_t> out(data, data + (starts.empty() ? size : starts[0]));
  for (std::size_t k = 0; k < starts.size(); ++k) {
    // The unit runs to the next three-byte start code, or to the buffer's end for the last unit.
    std::size_t end = k + 1 < starts.size() ? starts[k + 1] - 3 : size;
    // A four-byte start code's leading zero belongs to the next unit's start code.
    std::size_t unitEnd = end;
    if (k + 1 < starts.size() && unitEnd > starts[k] && data[unitEnd - 1] == 0) --unitEnd;
    const std::uint8_t* nal = data + starts[k];
    const std::size_t nalSize = unitEnd - starts[k];
    // NAL unit type 7 is a sequence parameter set.
    if (nalSize > 0 && (nal[0] & 0x1F) == 7) {
      const auto sps = RewriteSps(nal, nalSize, width, height);
      out.insert(out.end(), sps.begin(), sps.end());
    } else {
      out.insert(out.end(), nal, nal + nalSize);
    }
    out.insert(out.end(), data + unitEnd, data + end);
    if (k + 1 < starts.size()) out.insert(out.end(), {0, 0, 1});
  }
  return out;
}

struct DeclaredSize {
  int width;
  int height;
};

// A probe on the encoder's output. Every buffer is copied with the SPS rewritten, timestamps and
// flags are taken over from the original, and the probe drops its reference to the original buffer
// before replacing it in info.
GstPadProbeReturn OnEncodedBuffer(GstPad*, GstPadProbeInfo* info, gpointer data) {
  const auto* size = static_cast<const DeclaredSize*>(data);
  GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
  GstMapInfo map;
  if (!buffer || !gst_buffer_map(buffer, &map, GST_MAP_READ)) return GST_PAD_PROBE_OK;
  const auto rewritten = RewriteAnnexB(map.data, map.size, size->width, size->height);
  gst_buffer_unmap(buffer, &map);
  GstBuffer* replaced = gst_buffer_new_memdup(rewritten.data(), rewritten.size());
  gst_buffer_copy_into(replaced, buffer, GST_BUFFER_COPY_METADATA, 0, -1);
  gst_buffer_unref(buffer);
  GST_PAD_PROBE_INFO_DATA(info) = replaced;
  return GST_PAD_PROBE_OK;
}

void FreeDeclaredSize(gpointer data) {
  delete static_cast<DeclaredSize*>(data);
}

// Called for each new media. The factory is not shared, so each client has its own pipeline and
// its own probe and timer. Elements are found by the names Launch gave them and are missing in
// --file mode.
void OnMediaConfigure(GstRTSPMediaFactory*, GstRTSPMedia* media, gpointer data) {
  const auto* o = static_cast<const Options*>(data);
  GRef<GstElement> bin(gst_rtsp_media_get_element(media));
  if (o->declareWidth > 0) {
    GRef<GstElement> encoder(gst_bin_get_by_name(GST_BIN(bin.get()), "enc"));
    GRef<GstPad> pad(encoder ? gst_element_get_static_pad(encoder.get(), "src") : nullptr);
    // The probe gets its own DeclaredSize, freed when the probe is removed.
    if (pad)
      gst_pad_add_probe(pad.get(), GST_PAD_PROBE_TYPE_BUFFER, OnEncodedBuffer,
                        new DeclaredSize{o->declareWidth, o->declareHeight}, FreeDeclaredSize);
  }
  if (o->switchAfter <= 0) return;
  // The reference returned here moves into the SizeSwitch and is released by FreeSizeSwitch.
  GstElement* capsfilter = gst_bin_get_by_name(GST_BIN(bin.get()), "size");
  if (!capsfilter) return;
  // The timer runs on the default main context and starts counting when the media is configured.
  g_timeout_add_seconds_full(G_PRIORITY_DEFAULT, static_cast<guint>(o->switchAfter), SwitchSize,
                             new SizeSwitch{capsfilter, o->switchWidth, o->switchHeight},
                             FreeSizeSwitch);
}

// Returns G_SOURCE_CONTINUE so the handler stays in place for a later signal; quitting a loop
// twice does no harm.
gboolean Quit(gpointer loop) {
  g_main_loop_quit(static_cast<GMainLoop*>(loop));
  return G_SOURCE_CONTINUE;
}

}  // namespace

int main(int argc, char** argv) {
  // gst_init comes first because it removes GStreamer's own options from argv before the loop
  // reads it.
  gst_init(&argc, &argv);
  Options o;
  bool passwordFromStdin = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) {
        Usage();
        std::exit(2);
      }
      return argv[++i];
    };
    if (a == "--port") {
      o.port = std::atoi(value().c_str());
    } else if (a == "--address") {
      o.address = value();
    } else if (a == "--path") {
      o.path = value();
      // "cam" becomes "/cam", and an empty path becomes "/".
      if (o.path.empty() || o.path[0] != '/') o.path = "/" + o.path;
    } else if (a == "--codec") {
      o.codec = value();
    } else if (a == "--size") {
      if (!ParseSize(value(), o.width, o.height)) {
        // value() has advanced i, so argv[i] is the rejected size text.
        std::fprintf(stderr, "vistrelon-rtspcam: bad size %s\n", argv[i]);
        return 2;
      }
    } else if (a == "--rate") {
      o.rate = std::atoi(value().c_str());
    } else if (a == "--key-interval") {
      o.keyInterval = std::atoi(value().c_str());
    } else if (a == "--config-interval") {
      o.configInterval = std::atoi(value().c_str());
    } else if (a == "--bitrate") {
      o.bitrate = std::atoi(value().c_str());
    } else if (a == "--auth") {
      o.auth = value();
    } else if (a == "--user") {
      o.user = value();
    } else if (a == "--password") {
      o.password = value();
    } else if (a == "--password-stdin") {
      passwordFromStdin = true;
    } else if (a == "--pattern") {
      o.pattern = value();
      // A name goes into the pipeline text: nothing but letters, digits and '-'.
      if (o.pattern.empty() || o.pattern.find_first_not_of(
                                   "abcdefghijklmnopqrstuvwxyz0123456789-") != std::string::npos) {
        std::fprintf(stderr, "vistrelon-rtspcam: bad pattern %s\n", argv[i]);
        return 2;
      }
    } else if (a == "--speed") {
      o.speed = std::atoi(value().c_str());
    } else if (a == "--audio") {
      o.audio = true;
    } else if (a == "--switch-size") {
      if (!ParseSize(value(), o.switchWidth, o.switchHeight)) {
        std::fprintf(stderr, "vistrelon-rtspcam: bad size %s\n", argv[i]);
        return 2;
      }
    } else if (a == "--declare-size") {
      const std::string size = value();
      if (std::sscanf(size.c_str(), "%dx%d", &o.declareWidth, &o.declareHeight) != 2 ||
          o.declareWidth < 16 || o.declareHeight < 16 || o.declareWidth > 65520 ||
          o.declareHeight > 65520 || o.declareWidth % 16 != 0 || o.declareHeight % 16 != 0) {
        std::fprintf(stderr, "vistrelon-rtspcam: bad size %s\n", size.c_str());
        return 2;
      }
    } else if (a == "--switch-after") {
      o.switchAfter = std::atoi(value().c_str());
    } else if (a == "--file") {
      o.file = value();
      if (o.file.find_first_of("\"\\") != std::string::npos) {
        std::fprintf(stderr,
                     "vistrelon-rtspcam: --file takes a path without quotes or backslashes\n");
        return 2;
      }
    } else {
      Usage();
      return 2;
    }
  }
  // One line from stdin; at end of input the password is empty.
  if (passwordFromStdin && !std::getline(std::cin, o.password)) o.password.clear();
  // Checked after the loop because the options may come in any order; a size switch needs
  // --switch-size, and a declared size needs h264.
  if ((o.codec != "h264" && o.codec != "h265" && o.codec != "mjpeg") || o.rate < 1 ||
      o.rate > 120 || o.port < 0 || o.port > 65535 ||
      (o.auth != "none" && o.auth != "basic" && o.auth != "digest") ||
      (o.switchAfter > 0 && o.switchWidth == 0) || (o.declareWidth > 0 && o.codec != "h264")) {
    Usage();
    return 2;
  }

  GRef<GstRTSPServer> server(gst_rtsp_server_new());
  gst_rtsp_server_set_address(server.get(), o.address.c_str());
  // Port "0" lets the server choose; the chosen port is read back when the listening line is
  // printed.
  gst_rtsp_server_set_service(server.get(), std::to_string(o.port).c_str());

  GRef<GstRTSPMediaFactory> factory(gst_rtsp_media_factory_new());
  gst_rtsp_media_factory_set_launch(factory.get(), Launch(o).c_str());
  // Not shared: each client builds its own pipeline, so each stream starts with a key frame and,
  // with --file, from the file's start.
  gst_rtsp_media_factory_set_shared(factory.get(), FALSE);
  g_signal_connect(factory.get(), "media-configure", G_CALLBACK(OnMediaConfigure), &o);

  if (o.auth != "none") {
    GRef<GstRTSPAuth> auth(gst_rtsp_auth_new());
    std::unique_ptr<GstRTSPToken, TokenDeleter> token(
        gst_rtsp_token_new(GST_RTSP_TOKEN_MEDIA_FACTORY_ROLE, G_TYPE_STRING, "viewer", nullptr));
    if (o.auth == "digest") {
      gst_rtsp_auth_set_supported_methods(auth.get(), GST_RTSP_AUTH_DIGEST);
      gst_rtsp_auth_add_digest(auth.get(), o.user.c_str(), o.password.c_str(), token.get());
    } else {
      gst_rtsp_auth_set_supported_methods(auth.get(), GST_RTSP_AUTH_BASIC);
      // The basic credentials text, freed by the deleter once add_basic has used it.
      std::unique_ptr<gchar, GFreeDeleter> basic(
          gst_rtsp_auth_make_basic(o.user.c_str(), o.password.c_str()));
      gst_rtsp_auth_add_basic(auth.get(), basic.get(), token.get());
    }
    gst_rtsp_server_set_auth(server.get(), auth.get());
    gst_rtsp_media_factory_add_role(factory.get(), "viewer", GST_RTSP_PERM_MEDIA_FACTORY_ACCESS,
                                    G_TYPE_BOOLEAN, TRUE, GST_RTSP_PERM_MEDIA_FACTORY_CONSTRUCT,
                                    G_TYPE_BOOLEAN, TRUE, nullptr);
  }

  GRef<GstRTSPMountPoints> mounts(gst_rtsp_server_get_mount_points(server.get()));
  // The mount points take their own reference to the factory.
  gst_rtsp_mount_points_add_factory(mounts.get(), o.path.c_str(),
                                    GST_RTSP_MEDIA_FACTORY(g_object_ref(factory.get())));

  std::unique_ptr<GMainLoop, MainLoopDeleter> loop(g_main_loop_new(nullptr, FALSE));
  // attach returns source id 0 when the server cannot create its listening socket.
  if (gst_rtsp_server_attach(server.get(), nullptr) == 0) {
    std::fprintf(stderr, "vistrelon-rtspcam: cannot listen on %s:%d\n", o.address.c_str(), o.port);
    return 1;
  }
  // The handlers run on the main loop, so Quit never runs inside a signal handler.
  g_unix_signal_add(SIGINT, Quit, loop.get());
  g_unix_signal_add(SIGTERM, Quit, loop.get());
  std::printf("listening on %d\n", gst_rtsp_server_get_bound_port(server.get()));
  std::fflush(stdout);
  // Runs until Quit; on return the smart pointers release loop, mounts, factory and server in
  // reverse order.
  g_main_loop_run(loop.get());
  return 0;
}
