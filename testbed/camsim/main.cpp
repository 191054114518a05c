// vistrelon-camsim: a simulated network camera on loopback.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "camsim/CameraSimulator.h"
#include "camsim/FrameSequence.h"
#include "camsim/MakeFrames.h"

namespace {
// Written only by OnSignal and read by the wait loop in main every 100 ms; volatile sig_atomic_t
// makes that write from a signal handler and the read on the main thread well defined.
volatile std::sig_atomic_t g_stop = 0;
// Installed for SIGINT and SIGTERM. It only raises the flag, so the simulator is stopped on the
// main thread once the wait loop notices, not inside the handler.
void OnSignal(int) {
  g_stop = 1;
}

// Printed for an unknown option, for an option given without its value, for --help or -h, and for
// an --auth value other than none, basic or digest.
void Usage() {
  std::fprintf(stderr,
               "usage: vistrelon-camsim [--port N] [--bind ADDR] [--size WxH] [--fps N]\n"
               "         [--quality Q] [--auth none|basic|digest] [--user U] [--password P]\n"
               "         [--status CODE] [--stall] [--garbage] [--exif] [--files DIR]\n"
               "         [--frames FILE|DIR] [--scene motion --script SCRIPT]\n"
               "       vistrelon-camsim make-frames FILE [--size WxH] [--count N] [--quality Q]\n"
               "Serves /video.mjpg (multipart MJPEG) and /image.jpg (one JPEG per request);\n"
               "with --files, also every file of DIR by its name (404 for a missing one);\n"
               "with --frames, the JPEGs of FILE (one after another) or DIR's .jpg files in a\n"
               "loop instead of its own picture. make-frames writes camera-like pictures.\n"
               "--scene motion: a still, noisy street scene for motion detection (use it with\n"
               "--size 1920x1080), its time counted from the first picture asked for; SCRIPT\n"
               "says what happens, items separated by \";\":\n"
               "  cross=START-END[@Y],...  a figure crosses from left to right during these\n"
               "                           seconds, its middle at Y of the height (0.7)\n"
               "  bright=SECONDS[*GAIN]    the whole picture brightens (1.4 times)\n"
               "  night=SECONDS            the noise grows to 3 times over the next 10 s\n"
               "  loop=SECONDS             the script starts again after this long\n"
               "  e.g. --script \"cross=10-14,40-43;bright=60;night=80;loop=120\"\n"
               "Steering: /ptz?pan=left|right, /ptz?tilt=up|down, /ptz?zoom=in|out,\n"
               "/ptz?move=home|up|down|left|right|upleft|upright|downleft|downright,\n"
               "/preset?list, /preset?goto=NAME; /state shows the position, the commands\n"
               "and how many connections and requests the pictures had. /drop?seconds=N ends\n"
               "every picture answer under way and answers 503 for N seconds.\n"
               "Prints \"listening on PORT\" once it accepts connections.\n");
}

// --frames FILE|DIR: the pictures to serve in a loop.
bool LoadFrames(const std::string& path, camsim::Options& o) {
  // The sequence is shared: the Options hold it and hand it on to the simulator. On failure the
  // reason is printed and main exits with status 2.
  auto frames = std::make_shared<camsim::FrameSequence>();
  std::string error;
  if (!frames->Load(path, error)) {
    std::fprintf(stderr, "vistrelon-camsim: %s\n", error.c_str());
    return false;
  }
  o.frames = std::move(frames);
  return true;
}
}  // namespace

int main(int argc, char** argv) {
  // With "make-frames" first, the rest of the command line goes to the subcommand with argv
  // shifted by one, so the subcommand sees "make-frames" as its argv[0].
  if (argc > 1 && std::string(argv[1]) == "make-frames")
    return camsim::MakeFramesMain(argc - 1, argv + 1);
  camsim::Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // Takes the next argument as this option's value by advancing i, so the outer loop skips it;
    // an option given last without a value prints the usage and exits with status 2.
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) {
        Usage();
        std::exit(2);
      }
      return argv[++i];
    };
    if (a == "--port")
      o.port = std::atoi(value().c_str());
    else if (a == "--bind")
      o.bind = value();
    else if (a == "--size") {
      // Both numbers are required and each must lie in 8..8192: "1920x1080" passes, while "1920"
      // or "4x4" end the program with status 2.
      const std::string s = value();
      if (std::sscanf(s.c_str(), "%dx%d", &o.width, &o.height) != 2 || o.width < 8 ||
          o.height < 8 || o.width > 8192 || o.height > 8192) {
        std::fprintf(stderr, "vistrelon-camsim: bad size %s\n", s.c_str());
        return 2;
      }
    } else if (a == "--fps")
      o.fps = std::atof(value().c_str());
    else if (a == "--quality")
      o.quality = std::atoi(value().c_str());
    else if (a == "--auth")
      o.auth = value();
    else if (a == "--user")
      o.user = value();
    else if (a == "--password")
      o.password = value();
    else if (a == "--status")
      o.status = std::atoi(value().c_str());
    else if (a == "--stall")
      o.stall = true;
    else if (a == "--garbage")
      o.garbage = true;
    else if (a == "--exif")
      o.exif = true;
    else if (a == "--files")
      o.filesDir = value();
    else if (a == "--scene") {
      // The value is consumed in any case; anything but "motion" ends the program with status 2.
      if (value() != "motion") {
        std::fprintf(stderr, "vistrelon-camsim: the only scene is \"motion\"\n");
        return 2;
      }
      o.motionScene = true;
    } else if (a == "--script") {
      std::string error;
      // The script is parsed at once into o.motionScript, so a bad script ends the program before
      // anything listens.
      if (!camsim::MotionScript::Parse(value(), o.motionScript, error)) {
        std::fprintf(stderr, "vistrelon-camsim: %s\n", error.c_str());
        return 2;
      }
    } else if (a == "--frames") {
      // The frames are loaded while the options are read; a later --frames replaces the sequence
      // of an earlier one.
      if (!LoadFrames(value(), o)) return 2;
    } else {
      Usage();
      // Any unrecognised argument ends parsing: --help and -h exit 0 after the usage, everything
      // else exits 2.
      return a == "--help" || a == "-h" ? 0 : 2;
    }
  }
  // Checked only after the loop because --auth may appear anywhere on the command line.
  if (o.auth != "none" && o.auth != "basic" && o.auth != "digest") {
    Usage();
    return 2;
  }
  // Installed before Start, so a signal that arrives while the simulator starts is kept in the
  // flag and ends the wait loop at once.
  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);
  camsim::CameraSimulator sim(o);
  // The printed port is the one Start returns, not o.port; zero or a negative value counts as
  // failure.
  const int port = sim.Start();
  if (port <= 0) {
    std::fprintf(stderr, "vistrelon-camsim: cannot listen on %s:%d\n", o.bind.c_str(), o.port);
    return 1;
  }
  // Flushed because stdout to a pipe is fully buffered; a test waiting for this line would
  // otherwise not see it.
  std::printf("listening on %d\n", port);
  std::fflush(stdout);
  while (!g_stop) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  // Reached only after SIGINT or SIGTERM has set the flag.
  sim.Stop();
  return 0;
}
