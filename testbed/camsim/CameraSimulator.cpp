/*
 * Serves an HTTP test camera with cpp-httplib: an MJPEG stream, single pictures, PTZ and preset
 * commands, a state report and a restart switch. A producer thread renders into latest_ only while
 * a client asked within the last two seconds. It bumps seq_ and wakes waiters on frameReady_, and
 * the stream and picture handlers wait on that number. Picture handlers pass CameraRequest and
 * then Authorized, under one mutex that guards the counters, the maps and the latest frame. Start
 * binds and launches both threads.
 */
#include "camsim/CameraSimulator.h"

#include <httplib.h>

#include <chrono>
#include <cmath>
#include <random>
#include <vector>

#include "camsim/FrameSequence.h"
#include "camsim/Md5.h"
#include "engine/base/Image.h"
#include "engine/codec/JpegCodec.h"

namespace camsim {

namespace {

const char* kBoundary = "camsimboundary";

// Each character takes the low four bits of a per-thread generator seeded from random_device; the
// constructor uses 32 of them as the digest nonce.
std::string RandomHex(std::size_t n) {
  static thread_local std::mt19937_64 rng{std::random_device{}()};
  static const char* hex = "0123456789abcdef";
  std::string s;
  for (std::size_t i = 0; i < n; ++i) s += hex[rng() & 15];
  return s;
}

// bits counts the buffered bits less the eight owed for the next byte: starting at −8, four
// characters add 24 bits and emit three bytes. Decoding stops at the first character outside the
// alphabet, such as "=" padding.
std::string Base64Decode(const std::string& in) {
  std::string out;
  int val = 0, bits = -8;
  for (unsigned char c : in) {
    int d;
    if (c >= 'A' && c <= 'Z')
      d = c - 'A';
    else if (c >= 'a' && c <= 'z')
      d = c - 'a' + 26;
    else if (c >= '0' && c <= '9')
      d = c - '0' + 52;
    else if (c == '+')
      d = 62;
    else if (c == '/')
      d = 63;
    else
      break;
    val = (val << 6) | d;
    bits += 6;
    if (bits >= 0) {
      out += static_cast<char>((val >> bits) & 0xFF);
      bits -= 8;
    }
  }
  return out;
}

// Value of key="..." or key=token in a digest Authorization header.
std::string DigestField(const std::string& header, const std::string& key) {
  std::size_t pos = 0;
  while ((pos = header.find(key + "=", pos)) != std::string::npos) {
    // A key counts only at the start or after a space or comma, so looking up "nonce" skips the
    // "nonce=" inside "cnonce=".
    if (pos > 0 && header[pos - 1] != ' ' && header[pos - 1] != ',') {
      pos += key.size();
      continue;
    }
    pos += key.size() + 1;
    // A quoted value ends at the next quote, or runs to the end if none follows; an unquoted one
    // ends at a comma or space.
    if (pos < header.size() && header[pos] == '"') {
      const auto end = header.find('"', pos + 1);
      return header.substr(pos + 1, end == std::string::npos ? std::string::npos : end - pos - 1);
    }
    const auto end = header.find_first_of(", ", pos);
    return header.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
  }
  return {};
}

// A minimal EXIF block (TIFF header, empty IFD0, IFD1 pointing at a JPEG thumbnail).
std::string ExifApp1(const std::string& thumbnail) {
  std::string tiff = std::string("II*\0", 4);
  auto put16 = [&](std::uint16_t v) {
    tiff += static_cast<char>(v & 0xFF);
    tiff += static_cast<char>(v >> 8);
  };
  auto put32 = [&](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) tiff += static_cast<char>((v >> (8 * i)) & 0xFF);
  };
  put32(8);   // IFD0 offset
  put16(0);   // IFD0: no entries
  put32(14);  // IFD1 offset
  // Each IFD1 entry is 12 bytes: tag, type 4, count 1 and a 32-bit value. The first entry holds
  // the thumbnail's offset and the second its length.
  put16(2);   // IFD1: two entries
  // 14 (start of IFD1) + 2 (its entry count) + 2 × 12 (entries) + 4 (next-IFD offset, written as 0
  // below) = 44, counted from the TIFF header, where the thumbnail begins.
  const std::uint32_t thumbOffset = 14 + 2 + 2 * 12 + 4;
  put16(0x0201);
  put16(4);
  put32(1);
  put32(thumbOffset);
  put16(0x0202);
  put16(4);
  put32(1);
  put32(static_cast<std::uint32_t>(thumbnail.size()));
  put32(0);
  tiff += thumbnail;
  const std::string payload = std::string("Exif\0\0", 6) + tiff;
  // The segment length counts its own two length bytes but not the marker.
  const std::size_t length = payload.size() + 2;
  std::string seg = "\xFF\xE1";
  seg += static_cast<char>((length >> 8) & 0xFF);
  seg += static_cast<char>(length & 0xFF);
  return seg + payload;
}

void RenderScene(vistrelon::Image& img, std::uint64_t frame, int pan, int tilt, int zoomPct) {
  // A zoom of 200 gives scale 0.5, so each output pixel steps half as far through the pattern and
  // the squares look twice as large; zoom is floored at 10.
  const double scale = 100.0 / std::max(10, zoomPct);
  const int bar = static_cast<int>((frame * 8) % static_cast<std::uint64_t>(img.width));
  for (int y = 0; y < img.height; ++y) {
    std::uint8_t* row = img.Row(y);
    const int wy = static_cast<int>((y - img.height / 2) * scale) + img.height / 2 + tilt;
    for (int x = 0; x < img.width; ++x) {
      const int wx = static_cast<int>((x - img.width / 2) * scale) + img.width / 2 + pan;
      // A checkerboard of coloured squares shows pan, tilt and zoom; the bar shows motion.
      const int cx = (wx >= 0 ? wx : wx - 63) / 64, cy = (wy >= 0 ? wy : wy - 63) / 64;
      const bool dark = ((cx + cy) & 1) != 0;
      std::uint8_t b = static_cast<std::uint8_t>(dark ? 40 + (cx * 37 & 127) : 200);
      std::uint8_t g = static_cast<std::uint8_t>(dark ? 60 + (cy * 53 & 127) : 200);
      std::uint8_t r = static_cast<std::uint8_t>(dark ? 80 : 220 - (cx * 29 & 63));
      if (x >= bar && x < bar + 12) b = g = r = 255;
      row[3 * x] = b;
      row[3 * x + 1] = g;
      row[3 * x + 2] = r;
    }
  }
  // The frame number as a row of binary blocks along the bottom edge.
  const int block = std::max(2, img.width / 40);
  // There are 16 bits, lowest on the left, and each block is one pixel narrower than its step so
  // neighbours stay apart. At 640 wide a block is 16 pixels; bits stop early only where 16 blocks
  // do not fit.
  for (int bit = 0; bit < 16 && (bit + 1) * block <= img.width; ++bit) {
    const std::uint8_t v = ((frame >> bit) & 1) ? 255 : 0;
    for (int y = std::max(0, img.height - block); y < img.height; ++y)
      for (int x = bit * block; x < (bit + 1) * block - 1; ++x) {
        std::uint8_t* p = img.Row(y) + 3 * x;
        p[0] = p[1] = p[2] = v;
      }
  }
}

}  // namespace

CameraSimulator::CameraSimulator(Options options)
    : options_(std::move(options)), nonce_(RandomHex(32)) {
  // A fixed frame sequence takes precedence, so the motion scene is made only without one.
  if (options_.motionScene && !options_.frames)
    motion_ = std::make_unique<MotionScene>(options_.width, options_.height, options_.motionScript);
}

CameraSimulator::~CameraSimulator() {
  Stop();
}

std::shared_ptr<const std::string> CameraSimulator::Render(std::uint64_t frame) {
  if (options_.frames) return options_.frames->At(frame);
  vistrelon::Image img;
  if (motion_) {
    std::call_once(sceneStarted_, [this] { sceneStart_ = std::chrono::steady_clock::now(); });
    const std::chrono::duration<double> sceneTime = std::chrono::steady_clock::now() - sceneStart_;
    motion_->Render(sceneTime.count(), frame, img);
    std::vector<std::uint8_t> jpeg;
    std::string error;
    vistrelon::EncodeJpeg(img, options_.quality, jpeg, error);
    return std::make_shared<const std::string>(jpeg.begin(), jpeg.end());
  }
  img.Allocate(options_.width, options_.height);
  RenderScene(img, frame, panX.load(), tiltY.load(), zoom.load());
  std::vector<std::uint8_t> jpeg;
  std::string error;
  vistrelon::EncodeJpeg(img, options_.quality, jpeg, error);
  std::string out(jpeg.begin(), jpeg.end());
  if (options_.exif && out.size() > 2) {
    vistrelon::Image thumb;
    // The thumbnail is an eighth of the size, at least 16 × 16, drawn without pan, tilt or zoom.
    thumb.Allocate(std::max(16, options_.width / 8), std::max(16, options_.height / 8));
    RenderScene(thumb, frame, 0, 0, 100);
    std::vector<std::uint8_t> small;
    vistrelon::EncodeJpeg(thumb, 70, small, error);
    // The EXIF segment goes right after the first two bytes, the JPEG start marker, which is why a
    // result of two bytes or fewer gets none.
    out = out.substr(0, 2) + ExifApp1(std::string(small.begin(), small.end())) + out.substr(2);
  }
  return std::make_shared<const std::string>(std::move(out));
}

void CameraSimulator::ProducerLoop() {
  const auto period = std::chrono::duration<double>(1.0 / std::max(0.1, options_.fps));
  auto next = std::chrono::steady_clock::now();
  std::uint64_t frame = 0;
  while (!stopping_) {
    bool wanted;
    {
      std::lock_guard<std::mutex> g(mutex_);
      // Render only while someone watches, so an idle simulator costs nothing.
      wanted = std::chrono::steady_clock::now() - lastDemand_ < std::chrono::seconds(2);
    }
    if (wanted) {
      auto jpeg = Render(frame++);
      {
        std::lock_guard<std::mutex> g(mutex_);
        latest_ = std::move(jpeg);
        ++seq_;
      }
      frameReady_.notify_all();
    }
    const auto now = std::chrono::steady_clock::now();
    // While watched, the next deadline advances one period from the last deadline, not from now,
    // so rendering time does not lower the frame rate. A deadline already past is pulled to now so
    // a late producer does not render a burst to catch up. While idle it rechecks every 20 ms.
    next = wanted ? next + std::chrono::duration_cast<std::chrono::steady_clock::duration>(period)
                  : now;
    if (next < now) next = now;
    std::unique_lock<std::mutex> g(mutex_);
    // The predicate tests only stopping_, so the producer's own notify and Drop's do not cut the
    // wait short.
    frameReady_.wait_until(g, wanted ? next : now + std::chrono::milliseconds(20),
                           [&] { return stopping_.load(); });
  }
}

std::shared_ptr<const std::string> CameraSimulator::CurrentJpeg() {
  std::unique_lock<std::mutex> g(mutex_);
  lastDemand_ = std::chrono::steady_clock::now();
  // Before the producer's first frame, frame 0 is rendered outside the lock; it is stored only if
  // the producer has not published a frame meanwhile.
  if (!latest_) {
    g.unlock();
    auto jpeg = Render(0);
    g.lock();
    if (!latest_) latest_ = jpeg;
  }
  return latest_;
}

std::shared_ptr<const std::string> CameraSimulator::WaitFrame(std::uint64_t& seq) {
  std::unique_lock<std::mutex> g(mutex_);
  lastDemand_ = std::chrono::steady_clock::now();
  // Waits at most 500 ms for a frame other than the caller's seq; on timeout or stop with nothing
  // new it returns null and leaves seq alone, otherwise it advances seq. Each call also counts as
  // demand, so a waiting client keeps the producer rendering.
  frameReady_.wait_for(g, std::chrono::milliseconds(500),
                       [&] { return seq_ != seq || stopping_.load(); });
  if (seq_ == seq) return nullptr;
  seq = seq_;
  return latest_;
}

bool CameraSimulator::CameraRequest(const httplib::Request& req, httplib::Response& res) {
  std::lock_guard<std::mutex> g(mutex_);
  ++requests_;
  // A client's address and port name one TCP connection: keep-alive requests share it.
  const std::string client = req.remote_addr + ":" + std::to_string(req.remote_port);
  // A connection is counted on its first request only. The set is emptied past 100000 entries,
  // after which an old connection can be counted again.
  if (clients_.emplace(client, true).second) ++connections_;
  if (clients_.size() > 100000) clients_.clear();
  if (std::chrono::steady_clock::now() < downUntil_) {
    res.status = 503;
    res.set_content("camera restarting", "text/plain");
    return false;
  }
  return true;
}

void CameraSimulator::Drop(int seconds) {
  {
    std::lock_guard<std::mutex> g(mutex_);
    downUntil_ = std::chrono::steady_clock::now() + std::chrono::seconds(std::max(0, seconds));
  }
  // drops_ is raised after the unlock. Stream answers hand the value they began with to Dropped,
  // and the notify wakes those waiting in WaitFrame so they check again.
  ++drops_;
  frameReady_.notify_all();
}

bool CameraSimulator::Authorized(const httplib::Request& req, httplib::Response& res) {
  if (options_.auth == "none") return true;
  const std::string header = req.get_header_value("Authorization");
  if (options_.auth == "basic") {
    if (header.rfind("Basic ", 0) == 0 &&
        Base64Decode(header.substr(6)) == options_.user + ":" + options_.password)
      return true;
    res.status = 401;
    res.set_header("WWW-Authenticate", "Basic realm=\"camsim\"");
    res.set_content("401 Unauthorized", "text/plain");
    return false;
  }
  // Any auth mode other than "none" and "basic" is digest.
  if (header.rfind("Digest ", 0) == 0) {
    const std::string user = DigestField(header, "username");
    const std::string realm = DigestField(header, "realm");
    const std::string nonce = DigestField(header, "nonce");
    const std::string uri = DigestField(header, "uri");
    const std::string response = DigestField(header, "response");
    const std::string qop = DigestField(header, "qop");
    // HA1 is hashed with the username and realm the client sent; the check below then requires
    // both to be the configured user and "camsim".
    const std::string ha1 = Md5Hex(user + ":" + realm + ":" + options_.password);
    // The server library hands header values over percent-decoded; the client hashed the
    // request target as sent, so hash that when the two name the same resource.
    const bool sameTarget =
        httplib::detail::decode_url(uri, false) == httplib::detail::decode_url(req.target, false);
    const std::string ha2 = Md5Hex(req.method + ":" + req.target);
    std::string expected;
    // Without qop the response is MD5(HA1:nonce:HA2); with qop it also mixes in the client's nc
    // and cnonce. The nonce stays the same for the simulator's whole run.
    if (qop.empty())
      expected = Md5Hex(ha1 + ":" + nonce + ":" + ha2);
    else
      expected = Md5Hex(ha1 + ":" + nonce + ":" + DigestField(header, "nc") + ":" +
                        DigestField(header, "cnonce") + ":" + qop + ":" + ha2);
    if (user == options_.user && realm == "camsim" && nonce == nonce_ && sameTarget &&
        response == expected)
      return true;
  }
  res.status = 401;
  res.set_header("WWW-Authenticate",
                 "Digest realm=\"camsim\", qop=\"auth\", nonce=\"" + nonce_ + "\", algorithm=MD5");
  res.set_content("401 Unauthorized", "text/plain");
  return false;
}

void CameraSimulator::ServeStream(const httplib::Request& req, httplib::Response& res) {
  // CameraRequest comes first so refused requests are counted too, and a restart window answers
  // 503 before authentication.
  if (!CameraRequest(req, res)) return;
  if (!Authorized(req, res)) return;
  if (options_.status != 0) {
    res.status = options_.status;
    res.set_content("simulated failure", "text/plain");
    return;
  }
  if (options_.stall) {
    // In stall mode the headers go out but no part ever does; the provider holds the connection in
    // 50 ms sleeps until the simulator stops or the sink stops being writable, then ends the
    // answer.
    res.set_content_provider("multipart/x-mixed-replace;boundary=camsimboundary",
                             [this](std::size_t, httplib::DataSink& sink) {
                               while (!stopping_ && sink.is_writable())
                                 std::this_thread::sleep_for(std::chrono::milliseconds(50));
                               return false;
                             });
    return;
  }
  if (options_.garbage) {
    // In garbage mode it sends 4096 bytes of a repeating pattern every 5 ms, with no boundary or
    // JPEG, until a write fails or the simulator stops.
    res.set_content_provider("application/octet-stream",
                             [this](std::size_t, httplib::DataSink& sink) {
                               std::string chunk(4096, 'x');
                               for (std::size_t i = 0; i < chunk.size(); ++i)
                                 chunk[i] = static_cast<char>(i * 7 % 250);
                               std::this_thread::sleep_for(std::chrono::milliseconds(5));
                               return !stopping_ && sink.write(chunk.data(), chunk.size());
                             });
    return;
  }
  // The provider is called again for each part. The shared seq remembers the last frame this
  // answer sent, so each call sends a newer one, and drops is fixed when the answer begins.
  auto seq = std::make_shared<std::uint64_t>(0);
  const std::uint64_t drops = drops_.load();
  // Returning false ends the answer (it has no length: it ends where the connection does).
  res.set_content_provider(std::string("multipart/x-mixed-replace;boundary=") + kBoundary,
                           [this, seq, drops](std::size_t, httplib::DataSink& sink) {
                             std::shared_ptr<const std::string> jpeg;
                             // WaitFrame returns null after 500 ms without a new frame; looping
                             // rechecks stop, the sink and a drop in between.
                             while (!jpeg) {
                               if (stopping_ || !sink.is_writable() || Dropped(drops)) return false;
                               jpeg = WaitFrame(*seq);
                             }
                             if (Dropped(drops)) return false;
                             std::string part = std::string("--") + kBoundary +
                                                "\r\nContent-Type: image/jpeg\r\nContent-Length: " +
                                                std::to_string(jpeg->size()) + "\r\n\r\n";
                             part += *jpeg;
                             part += "\r\n";
                             return sink.write(part.data(), part.size());
                           });
}

void CameraSimulator::ServeImage(const httplib::Request& req, httplib::Response& res) {
  if (options_.stall || options_.garbage) {
    ServeStream(req, res);
    return;
  }
  if (!CameraRequest(req, res)) return;
  if (!Authorized(req, res)) return;
  if (options_.status != 0) {
    res.status = options_.status;
    res.set_content("simulated failure", "text/plain");
    return;
  }
  // Like a real camera, a client gets a new picture per request, at most at the frame rate:
  // each connection waits for a frame newer than the one it got last.
  const std::string client = req.remote_addr + ":" + std::to_string(req.remote_port);
  std::uint64_t seq;
  {
    std::lock_guard<std::mutex> g(mutex_);
    seq = servedSeq_[client];
  }
  auto jpeg = WaitFrame(seq);
  // After 500 ms with nothing newer, the current frame is sent again, or frame 0 is rendered if
  // none exists yet.
  if (!jpeg) jpeg = CurrentJpeg();
  {
    std::lock_guard<std::mutex> g(mutex_);
    servedSeq_[client] = seq;
    if (servedSeq_.size() > 4096) servedSeq_.clear();  // forget connections long gone
  }
  res.set_content(*jpeg, "image/jpeg");
}

namespace {
struct Preset {
  const char* name;
  int pan, tilt, zoom;
};
// The camera's stored positions, listed in the "name=value" layout under a title line.
const Preset kPresets[] = {{"Home", 0, 0, 100},
                           {"Front Door", -192, 64, 160},
                           {"Yard", 256, -96, 100},
                           {"Gate", -320, -128, 200}};
}  // namespace

void CameraSimulator::ServePtz(const httplib::Request& req, httplib::Response& res) {
  if (!Authorized(req, res)) return;
  const int step = 32;
  bool ok = true;
  // Only one parameter acts, checked in the order pan, tilt, zoom, move.
  if (req.has_param("pan")) {
    const std::string v = req.get_param_value("pan");
    if (v == "left")
      panX -= step;
    else if (v == "right")
      panX += step;
    else
      ok = false;
  } else if (req.has_param("tilt")) {
    const std::string v = req.get_param_value("tilt");
    if (v == "up")
      tiltY -= step;
    else if (v == "down")
      tiltY += step;
    else
      ok = false;
  } else if (req.has_param("zoom")) {
    // Zoom steps by 5/4 in and 4/5 out, integer-truncated within 100..400: zooming in from 100
    // gives 125, 156, 195, 243, 303, 378, then 400; zooming out from 125 gives 100.
    const std::string v = req.get_param_value("zoom");
    if (v == "in")
      zoom = std::min(400, zoom.load() * 5 / 4);
    else if (v == "out")
      zoom = std::max(100, zoom.load() * 4 / 5);
    else
      ok = false;
  } else if (req.has_param("move")) {
    const std::string v = req.get_param_value("move");
    // "left" or "right" anywhere sets the horizontal step and a leading "up" or "down" sets the
    // vertical one, so "upleft" moves 32 both ways; "home" resets pan, tilt and zoom.
    const int dx = v.find("left") != std::string::npos    ? -step
                   : v.find("right") != std::string::npos ? step
                                                          : 0;
    const int dy = v.rfind("up", 0) == 0 ? -step : v.rfind("down", 0) == 0 ? step : 0;
    if (v == "home") {
      panX = 0;
      tiltY = 0;
      zoom = 100;
    } else if (dx != 0 || dy != 0) {
      panX += dx;
      tiltY += dy;
    } else {
      ok = false;
    }
  } else {
    ok = false;
  }
  {
    std::lock_guard<std::mutex> g(mutex_);
    // Every command is recorded for /state, rejected ones included.
    commands_.push_back(req.target);
  }
  res.status = ok ? 200 : 400;
  res.set_content(ok ? "OK\r\n" : "Unknown command\r\n", "text/plain");
}

void CameraSimulator::ServePreset(const httplib::Request& req, httplib::Response& res) {
  if (!Authorized(req, res)) return;
  {
    std::lock_guard<std::mutex> g(mutex_);
    commands_.push_back(req.target);
  }
  if (req.has_param("list")) {
    std::string body = "Vistrelon camera simulator presets\r\n";
    int n = 1;
    for (const auto& p : kPresets) body += "preset" + std::to_string(n++) + "=" + p.name + "\r\n";
    res.set_content(body, "text/plain");
    return;
  }
  // Without goto the name is empty, matches no preset and gets 404.
  const std::string name = req.get_param_value("goto");
  for (const auto& p : kPresets) {
    if (name == p.name) {
      panX = p.pan;
      tiltY = p.tilt;
      zoom = p.zoom;
      res.set_content("OK\r\n", "text/plain");
      return;
    }
  }
  res.status = 404;
  res.set_content("No such preset\r\n", "text/plain");
}

int CameraSimulator::Start() {
  server_ = std::make_unique<httplib::Server>();
  server_->Get("/video.mjpg",
               [this](const httplib::Request& q, httplib::Response& r) { ServeStream(q, r); });
  server_->Get("/image.jpg",
               [this](const httplib::Request& q, httplib::Response& r) { ServeImage(q, r); });
  // Two tiny images, black then white, in one short answer.
  server_->Get("/ptz", [this](const httplib::Request& q, httplib::Response& r) { ServePtz(q, r); });
  server_->Get("/preset",
               [this](const httplib::Request& q, httplib::Response& r) { ServePreset(q, r); });
  // What the camera was told, for tests: its position and every command received.
  server_->Get("/state", [this](const httplib::Request&, httplib::Response& r) {
    std::string body = "pan=" + std::to_string(panX.load()) +
                       "\ntilt=" + std::to_string(tiltY.load()) +
                       "\nzoom=" + std::to_string(zoom.load()) + "\n";
    std::lock_guard<std::mutex> g(mutex_);
    // Connections and requests of the picture addresses, for tests of reconnection.
    body += "connections=" + std::to_string(connections_) +
            "\nrequests=" + std::to_string(requests_) + "\n";
    for (const auto& c : commands_) body += "command=" + c + "\n";
    r.set_content(body, "text/plain");
  });
  // A camera that restarts: answers under way end, and for the given seconds picture requests
  // are answered 503.
  server_->Get("/drop", [this](const httplib::Request& q, httplib::Response& r) {
    Drop(q.has_param("seconds") ? std::atoi(q.get_param_value("seconds").c_str()) : 0);
    r.set_content("dropped\r\n", "text/plain");
  });
  server_->Get("/pair.jpg", [this](const httplib::Request& q, httplib::Response& r) {
    if (!CameraRequest(q, r)) return;
    if (!Authorized(q, r)) return;
    std::string body;
    // Makes two 8 × 8 pictures, all 0 then all 255, each JPEG-encoded at quality 50 and appended
    // with nothing between them.
    for (int v : {0, 255}) {
      vistrelon::Image img;
      img.Allocate(8, 8);
      std::fill(img.pixels.begin(), img.pixels.end(), static_cast<std::uint8_t>(v));
      std::vector<std::uint8_t> jpeg;
      std::string error;
      vistrelon::EncodeJpeg(img, 50, jpeg, error);
      body.append(jpeg.begin(), jpeg.end());
    }
    r.set_content(body, "image/jpeg");
  });
  // A files folder, when given, is served under "/"; a folder that cannot be mounted makes Start
  // return −1.
  if (!options_.filesDir.empty() && !server_->set_mount_point("/", options_.filesDir)) return -1;
  // Keep-alive allows practically unlimited requests, so a polling client can keep one connection.
  server_->set_keep_alive_max_count(1000000);
  server_->set_tcp_nodelay(true);
  int port = options_.port;
  if (port == 0) {
    // Port 0 lets the system choose, and bind_to_any_port returns the chosen port; a failure of
    // either bind gives −1.
    port = server_->bind_to_any_port(options_.bind.c_str());
  } else if (!server_->bind_to_port(options_.bind.c_str(), port)) {
    port = -1;
  }
  if (port <= 0) return -1;
  // The threads start only after a successful bind, so a failed Start leaves nothing to join.
  producer_ = std::thread([this] { ProducerLoop(); });
  serverThread_ = std::thread([this] { server_->listen_after_bind(); });
  return port;
}

void CameraSimulator::Stop() {
  if (stopping_.exchange(true)) return;
  // Waking waiters first lets WaitFrame and the producer's wait return at once and see stopping_.
  frameReady_.notify_all();
  if (server_) server_->stop();
  if (serverThread_.joinable()) serverThread_.join();
  if (producer_.joinable()) producer_.join();
}

}  // namespace camsim
