// A network camera on loopback for tests, benchmarks and first runs: serves a moving test
// picture as a multipart MJPEG stream and as one JPEG per request, with switches for the
// ways real cameras misbehave.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "camsim/MotionScene.h"

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace camsim {

class FrameSequence;

struct Options {
  std::string bind = "127.0.0.1";
  int port = 0;  // 0: any free port
  int width = 640;
  int height = 480;
  double fps = 10.0;
  int quality = 80;
  std::string auth = "none";  // none, basic, digest
  std::string user = "admin";
  std::string password = "secret";
  int status = 0;        // answer every camera request with this status when not 0
  bool stall = false;    // send the headers, then nothing
  bool garbage = false;  // a body without any JPEG marker
  bool exif = false;     // images carry an EXIF thumbnail
  std::string filesDir;  // when set, files of this folder are served by name as well
  // When set, these pictures are served in a loop instead of the rendered scene (size,
  // quality, pan, tilt, zoom and the EXIF thumbnail then have no effect).
  std::shared_ptr<const FrameSequence> frames;
  // When set, the scripted scene for motion detection is served instead of the test picture
  // (pan, tilt, zoom and the EXIF thumbnail then have no effect); its time is the time since
  // the first picture anybody asked for: a simulator that falls behind on a busy machine drops
  // pictures, not time, as a camera does.
  bool motionScene = false;
  MotionScript motionScript;
};

class CameraSimulator {
 public:
  explicit CameraSimulator(Options options);
  ~CameraSimulator();

  // Binds and starts serving on a background thread; returns the port, or -1.
  int Start();
  void Stop();

  // The JPEG a request would get now (renders one when the producer is idle).
  std::shared_ptr<const std::string> CurrentJpeg();

 private:
  bool Authorized(const httplib::Request& req, httplib::Response& res);
  void ServeStream(const httplib::Request& req, httplib::Response& res);
  void ServeImage(const httplib::Request& req, httplib::Response& res);
  void ServePtz(const httplib::Request& req, httplib::Response& res);
  void ServePreset(const httplib::Request& req, httplib::Response& res);
  void ProducerLoop();
  std::shared_ptr<const std::string> Render(std::uint64_t frame);
  std::shared_ptr<const std::string> WaitFrame(std::uint64_t& seq);
  // Counts a camera request and its connection; false while the camera is "restarting"
  // after /drop (the request is then answered 503).
  bool CameraRequest(const httplib::Request& req, httplib::Response& res);
  void Drop(int seconds);
  bool Dropped(std::uint64_t since) const { return drops_.load() != since; }

  Options options_;
  std::unique_ptr<MotionScene> motion_;
  std::once_flag sceneStarted_;
  std::chrono::steady_clock::time_point sceneStart_{};
  std::unique_ptr<httplib::Server> server_;
  std::thread serverThread_;
  std::thread producer_;
  std::atomic<bool> stopping_{false};
  std::string nonce_;

  std::mutex mutex_;
  std::condition_variable frameReady_;
  std::shared_ptr<const std::string> latest_;
  std::uint64_t seq_ = 0;
  std::chrono::steady_clock::time_point lastDemand_{};
  std::vector<std::string> commands_;               // PTZ and preset requests, for /state
  std::map<std::string, std::uint64_t> servedSeq_;  // last frame per client connection
  std::atomic<std::uint64_t> drops_{0};             // answers under way end at each drop
  std::chrono::steady_clock::time_point downUntil_{};
  std::map<std::string, bool> clients_;  // client addresses seen on camera requests
  std::uint64_t connections_ = 0;
  std::uint64_t requests_ = 0;

 public:
  // Pan, tilt and zoom of the view into the test scene.
  std::atomic<int> panX{0};
  std::atomic<int> tiltY{0};
  std::atomic<int> zoom{100};  // percent
};

}  // namespace camsim
