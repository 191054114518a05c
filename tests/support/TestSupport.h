// Helpers for tests that work with real files and real peers.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace testsupport {

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& Path() const { return path_; }  // with a trailing "/"
 private:
  std::string path_;
};

// An environment variable set for a scope; its earlier value (or its absence) comes back after.
class ScopedEnv {
 public:
  ScopedEnv(const std::string& name, const std::string& value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  bool had_ = false;
  std::string old_;
};

// A child process with its standard output on a pipe; killed and reaped when destroyed.
class ChildProcess {
 public:
  explicit ChildProcess(const std::vector<std::string>& argv);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool Running() const { return pid_ > 0; }
  pid_t Pid() const { return pid_; }
  // One line of standard output, without its newline; false at end or after the time limit.
  bool ReadLine(std::string& line, std::chrono::milliseconds limit);
  // Sends the signal and waits for the exit status (-1 when it did not end in time).
  int Stop(int signal, std::chrono::milliseconds limit = std::chrono::seconds(10));
  // Waits for the process to end on its own; returns its exit status or -1.
  int Wait(std::chrono::milliseconds limit);
  // The most memory the process held (resident KiB), once it has ended; -1 before.
  long PeakKiB() const { return peakKiB_; }

 private:
  pid_t pid_ = -1;
  long peakKiB_ = -1;
  int out_ = -1;
  std::string buffer_;
};

// A sanitizer's shadow memory and quarantine make a process hold far more than it would: tight
// memory bounds hold only in builds without one.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool kTightMemoryBoundsHold = false;
#else
inline constexpr bool kTightMemoryBoundsHold = true;
#endif

// Runs a command to its end; returns the exit status and fills output with stdout+stderr, and
// peakKiB, when given, with the most memory the command held (resident KiB).
int RunCommand(const std::vector<std::string>& argv, std::string& output,
               std::chrono::milliseconds limit = std::chrono::seconds(60), long* peakKiB = nullptr);

// A command line run in a home of its own (VISTRELON_HOME, HOME and XDG_CONFIG_HOME in the
// folder home): a developer's settings must not change what a test sees.
std::vector<std::string> InHome(const std::string& home, const std::vector<std::string>& command);
// Runs a command with `input` on its standard input (as a password is given to the tool).
int RunWithInput(const std::vector<std::string>& command, const std::string& input,
                 std::string& output);

// A small file system (tmpfs) mounted on an existing empty folder for the object's life, to run
// out of disk space on purpose; mounting needs root, so Mounted() says whether it worked.
class SmallDisk {
 public:
  SmallDisk(const std::string& folder, const std::string& size);
  ~SmallDisk();
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;
  bool Mounted() const { return mounted_; }

 private:
  std::string folder_;
  bool mounted_ = false;
};

// The camera simulator on a free loopback port.
class Simulator {
 public:
  explicit Simulator(const std::vector<std::string>& options = {});
  int Port() const { return port_; }
  std::string Url(const std::string& path = "/video.mjpg") const;
  // A number of its /state page: "connections" or "requests" of the picture addresses; -1
  // when the simulator does not answer.
  long Counter(const std::string& name) const;
  // /drop: ends every picture answer under way, then answers 503 for the seconds.
  bool Drop(int seconds = 0) const;

 private:
  ChildProcess process_;
  int port_ = -1;
};

// A loopback port held for the whole test: nothing listens on it, so connections are refused,
// and no other program is given it, however long a camera of the test's own is away. The test's
// own cameras (the simulator, ffmpeg, the RTSP test camera) may still bind and listen on it: the
// socket shares the port with sockets of the same user that ask for it by number.
class ReservedPort {
 public:
  ReservedPort();
  ~ReservedPort();
  ReservedPort(const ReservedPort&) = delete;
  ReservedPort& operator=(const ReservedPort&) = delete;
  int Port() const { return port_; }
  std::string Text() const { return std::to_string(port_); }
  // http://127.0.0.1:PORT and the path.
  std::string Url(const std::string& path) const;

 private:
  int fd_ = -1;
  int port_ = 0;
};

// True when something listens on the loopback TCP port (read from /proc/net/tcp, without
// connecting: a one-client server such as ffmpeg's would take the connection as its client).
bool Listening(int port);

// ffmpeg as an MJPEG camera: its test picture, multipart over HTTP, to one client, on a port of
// the test's own. It can be stopped and started again on the same port.
class FfmpegCamera {
 public:
  // Started and listening (throws when it does not listen within 20 s).
  FfmpegCamera(const std::string& size, int rate);
  std::string Url() const { return port_.Url("/video.mjpg"); }
  void Stop() { process_.reset(); }
  void Start();

 private:
  ReservedPort port_;
  std::string size_;
  int rate_;
  std::unique_ptr<ChildProcess> process_;
};

// A peer on loopback that accepts connections (the kernel completes them) and never answers.
class SilentPeer {
 public:
  SilentPeer();
  ~SilentPeer();
  SilentPeer(const SilentPeer&) = delete;
  SilentPeer& operator=(const SilentPeer&) = delete;
  int Port() const { return port_; }

 private:
  int fd_ = -1;
  int port_ = 0;
};

// True when VISTRELON_REQUIRE_PEERS=1: every peer a test needs (the RTSP test camera, ffmpeg,
// poppler's tools, the PostgreSQL server) must be there; CI sets it so that no part of the suite
// goes unrun.
bool PeersRequired();

// The error log's name is fixed at its first use in a process. Every test program fixes it, before
// its first test, in a folder that lives as long as the process, so that no test depends on
// which test ran first. ClearErrorLog empties it for a test that reads it.
void ClearErrorLog();

// The whole content of a file; empty when it cannot be read.
std::string ReadFile(const std::string& name);

// True when the program is on PATH.
bool HaveProgram(const std::string& name);

// A copy of one of this build's programs in folder/bin/, with the files it reads beside it
// (share/vistrelon/), which any user may run: the build's own copy is out of another user's
// reach when the clone lies in a folder only its owner may enter. Returns the copy's path.
std::string ProgramForAnyUser(const std::string& program, const std::string& folder);

// A local date and time (month 1..12) as a wall-clock time point.
std::chrono::system_clock::time_point LocalDate(int year, int month, int day, int hour = 12);

}  // namespace testsupport

// Skips the test when a peer it needs is missing, or fails it when peers are required.
#define SKIP_WITHOUT_PEER(available, what)                                                    \
  do {                                                                                        \
    if (!(available)) {                                                                       \
      if (::testsupport::PeersRequired()) FAIL() << (what) << " (VISTRELON_REQUIRE_PEERS=1)"; \
      GTEST_SKIP() << (what);                                                                 \
    }                                                                                         \
  } while (false)
