// Helpers for tests that work with real files and real peers.
#pragma once

#include <sys/types.h>

#include <chrono>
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

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  std::string buffer_;
};

// Runs a command to its end; returns the exit status and fills output with stdout+stderr.
int RunCommand(const std::vector<std::string>& argv, std::string& output,
               std::chrono::milliseconds limit = std::chrono::seconds(60));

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

// A port that nothing listens on (bound once, then released).
int UnusedPort();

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

// The whole content of a file; empty when it cannot be read.
std::string ReadFile(const std::string& name);

// True when the program is on PATH.
bool HaveProgram(const std::string& name);

// A local date and time (month 1..12) as a wall-clock time point.
std::chrono::system_clock::time_point LocalDate(int year, int month, int day, int hour = 12);

}  // namespace testsupport
