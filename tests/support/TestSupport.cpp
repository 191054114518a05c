/*
 * Implements the test helpers: scoped temporary folders and environment variables, child processes
 * whose output is read line by line against deadlines, and the peers tests talk to, which are the
 * camera simulator, an ffmpeg MJPEG camera, a reserved loopback port and a peer that never
 * answers. RunCommand, RunWithInput, HaveProgram and SmallDisk all go through ChildProcess,
 * wrapping the command in sh so that stderr joins stdout on the one pipe. Simulator and
 * FfmpegCamera start their process, then wait until it reports or is seen listening before the
 * constructor returns. A global test environment fixes the error log's folder once, before any
 * test runs.
 */
#include "support/TestSupport.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

#include "buildpaths/BuildPaths.h"
#include "services/ErrorLog.h"

namespace testsupport {

TempDir::TempDir() {
  // mkdtemp replaces the trailing XXXXXX in place, which is why the template is a writable
  // std::string.
  std::string tmpl = (std::filesystem::temp_directory_path() / "vistrelon-test-XXXXXX").string();
  if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  // The trailing slash lets callers append names directly, as InHome does with "config".
  path_ = tmpl + "/";
}

TempDir::~TempDir() {
  // Every step uses the error_code overloads so the destructor never throws; a failing step ends
  // the walk, and remove_all still runs.
  std::error_code ec;
  // Folders made read-only by a test must not stop the clean-up.
  for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
    std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
  std::filesystem::remove_all(path_, ec);
}

ScopedEnv::ScopedEnv(const std::string& name, const std::string& value) : name_(name) {
  // A variable set to an empty string differs from an absent one: had_ records which, so the
  // destructor restores or unsets accordingly.
  if (const char* old = std::getenv(name.c_str())) {
    had_ = true;
    old_ = old;
  }
  ::setenv(name.c_str(), value.c_str(), 1);
}

ScopedEnv::~ScopedEnv() {
  if (had_)
    ::setenv(name_.c_str(), old_.c_str(), 1);
  else
    ::unsetenv(name_.c_str());
}

ChildProcess::ChildProcess(const std::vector<std::string>& argv) {
  int fds[2];
  // O_CLOEXEC keeps both pipe ends out of the executed program; the copy dup2 makes on fd 1 lacks
  // that flag, so only standard output stays open to the write end.
  if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  pid_ = ::fork();
  // In the child, output goes to the pipe, the child leads a process group of its own, and it is
  // killed if the test process dies.
  if (pid_ == 0) {
    ::dup2(fds[1], 1);
    ::setpgid(0, 0);
    // A test that dies must not leave its peers running.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execvp(args[0], args.data());
    // Reached only when execvp fails; 127 is the shell's status for a command not found, and _Exit
    // skips the atexit handlers and stream buffers copied by fork.
    std::_Exit(127);
  }
  ::close(fds[1]);
  out_ = fds[0];
}

ChildProcess::~ChildProcess() {
  if (pid_ > 0) Stop(SIGKILL);
  if (out_ >= 0) ::close(out_);
}

bool ChildProcess::ReadLine(std::string& line, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    // Bytes after the first newline stay in buffer_ for the next call; a last line without a
    // newline is not returned once read reports end of file.
    const auto nl = buffer_.find('\n');
    if (nl != std::string::npos) {
      line = buffer_.substr(0, nl);
      buffer_.erase(0, nl + 1);
      return true;
    }
    // The time left is recomputed each round, so several partial reads still end at the one
    // deadline.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd p{out_, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
    char buf[4096];
    const ssize_t n = ::read(out_, buf, sizeof buf);
    if (n <= 0) return false;
    buffer_.append(buf, static_cast<std::size_t>(n));
  }
}

int ChildProcess::Wait(std::chrono::milliseconds limit) {
  if (pid_ <= 0) return -1;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    int status = 0;
    rusage usage{};
    // WNOHANG checks without blocking, so the loop retries every 10 ms until the deadline; wait4
    // also fills the child's resource usage, whose ru_maxrss is in KiB on Linux.
    const pid_t r = ::wait4(pid_, &status, WNOHANG, &usage);
    if (r == pid_) {
      pid_ = -1;
      peakKiB_ = usage.ru_maxrss;
      if (WIFEXITED(status)) return WEXITSTATUS(status);
      // A death by signal is reported as 128 plus the signal, as shells do: SIGKILL (9) gives 137.
      return 128 + WTERMSIG(status);
    }
    if (std::chrono::steady_clock::now() >= deadline) return -1;
    ::usleep(10000);
  }
}

int ChildProcess::Stop(int signal, std::chrono::milliseconds limit) {
  if (pid_ <= 0) return -1;
  ::kill(pid_, signal);
  const int status = Wait(limit);
  // When the signal was ignored or too slow, SIGKILL follows so the child is still reaped, but the
  // caller gets -1.
  if (status == -1 && pid_ > 0) {
    ::kill(pid_, SIGKILL);
    Wait(std::chrono::seconds(5));
  }
  return status;
}

int RunCommand(const std::vector<std::string>& argv, std::string& output,
               std::chrono::milliseconds limit, long* peakKiB) {
  // sh gets "sh" as $0 and argv as $@; exec replaces the shell with the command after 2>&1 joins
  // stderr to the pipe, so {"ls","x"} runs as exec ls x 2>&1.
  std::vector<std::string> withShell = {"sh", "-c", "exec \"$@\" 2>&1", "sh"};
  withShell.insert(withShell.end(), argv.begin(), argv.end());
  ChildProcess p(withShell);
  output.clear();
  std::string line;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (p.ReadLine(line, std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now())))
    output += line + "\n";
  // Wait gets at least one second even when the deadline has passed, so a command that just closed
  // its output can still be reaped; if it still runs, -1 comes back and p's destructor kills it.
  const int status = p.Wait(std::chrono::duration_cast<std::chrono::milliseconds>(
      std::max(deadline - std::chrono::steady_clock::now(),
               std::chrono::steady_clock::duration(std::chrono::seconds(1)))));
  if (peakKiB) *peakKiB = p.PeakKiB();
  return status;
}

std::vector<std::string> InHome(const std::string& home, const std::vector<std::string>& command) {
  // home is expected to end with "/", as TempDir::Path does, so XDG_CONFIG_HOME becomes the
  // folder's config subfolder.
  std::vector<std::string> argv = {"env", "VISTRELON_HOME=" + home, "HOME=" + home,
                                   "XDG_CONFIG_HOME=" + home + "config"};
  argv.insert(argv.end(), command.begin(), command.end());
  return argv;
}

int RunWithInput(const std::vector<std::string>& command, const std::string& input,
                 std::string& output) {
  // The input becomes sh's $0, so printf writes it exactly, without a newline, and its bytes stay
  // data rather than shell text; the command follows as $@.
  std::vector<std::string> argv = {"sh", "-c", "printf '%s' \"$0\" | \"$@\"", input};
  argv.insert(argv.end(), command.begin(), command.end());
  return RunCommand(argv, output);
}

SmallDisk::SmallDisk(const std::string& folder, const std::string& size) : folder_(folder) {
  std::string out;
  // A nonzero exit, as for a user without root, leaves mounted_ false, and the destructor then
  // does nothing.
  mounted_ = RunCommand({"mount", "-t", "tmpfs", "-o", "size=" + size, "tmpfs", folder}, out) == 0;
}

SmallDisk::~SmallDisk() {
  if (!mounted_) return;
  std::string out;
  RunCommand({"umount", folder_}, out);
}

namespace {
std::vector<std::string> SimulatorArgs(const std::vector<std::string>& options) {
  // Port 0 leaves the choice to the simulator, which reports it on its first line of output.
  std::vector<std::string> argv = {buildpaths::Camsim(), "--port", "0"};
  argv.insert(argv.end(), options.begin(), options.end());
  return argv;
}
}  // namespace

Simulator::Simulator(const std::vector<std::string>& options) : process_(SimulatorArgs(options)) {
  std::string line;
  // "listening on " is 13 characters, so atoi starts at the number: "listening on 40123" gives
  // 40123. When the constructor throws, process_ is already built and its destructor kills the
  // simulator.
  if (process_.ReadLine(line, std::chrono::seconds(10)) && line.rfind("listening on ", 0) == 0)
    port_ = std::atoi(line.c_str() + 13);
  if (port_ <= 0) throw std::runtime_error("the camera simulator did not start");
}

std::string Simulator::Url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

long Simulator::Counter(const std::string& name) const {
  httplib::Client client("127.0.0.1", port_);
  client.set_connection_timeout(5);
  client.set_read_timeout(5);
  const auto res = client.Get("/state");
  if (!res || res->status != 200) return -1;
  // A newline before both key and body lets the first line match and stops a name matching the
  // tail of another: "\nrequests=" does not match a line "badrequests=1".
  const std::string key = "\n" + name + "=";
  const std::string body = "\n" + res->body;
  const auto at = body.find(key);
  if (at == std::string::npos) return -1;
  return std::atol(body.c_str() + at + key.size());
}

bool Simulator::Drop(int seconds) const {
  httplib::Client client("127.0.0.1", port_);
  client.set_connection_timeout(5);
  const auto res = client.Get("/drop?seconds=" + std::to_string(seconds));
  return res && res->status == 200;
}

ReservedPort::ReservedPort() {
  fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd_ < 0) throw std::runtime_error("socket failed");
  // Both options: the simulator binds with SO_REUSEPORT, ffmpeg and GStreamer with SO_REUSEADDR.
  // A port chosen by the kernel for someone else never has a socket on it, so it is never this.
  const int yes = 1;
  ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  ::setsockopt(fd_, SOL_SOCKET, SO_REUSEPORT, &yes, sizeof yes);
  // With sin_port left zero, bind lets the kernel pick a free port, which getsockname then reads
  // back.
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  // A throwing constructor runs no destructor, so the socket is closed here before the throw.
  if (::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
    ::close(fd_);
    throw std::runtime_error("no loopback port to reserve");
  }
  port_ = ntohs(a.sin_port);
}

ReservedPort::~ReservedPort() {
  ::close(fd_);
}

std::string ReservedPort::Url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

bool Listening(int port) {
  std::ifstream tcp("/proc/net/tcp");
  std::string line;
  char wanted[16];
  // /proc/net/tcp shows a local address as hex address, colon, four upper-case hex digits of port:
  // 8080 becomes ":1F90", compared with the last five characters.
  std::snprintf(wanted, sizeof wanted, ":%04X", port);
  std::getline(tcp, line);  // the heading
  while (std::getline(tcp, line)) {
    std::istringstream fields(line);
    std::string slot, local, remote, state;
    fields >> slot >> local >> remote >> state;
    // State 0A is LISTEN; only IPv4 sockets appear in this file.
    if (state == "0A" && local.size() > 5 && local.compare(local.size() - 5, 5, wanted) == 0)
      return true;
  }
  return false;
}

FfmpegCamera::FfmpegCamera(const std::string& size, int rate) : size_(size), rate_(rate) {
  Start();
}

void FfmpegCamera::Start() {
  // -re sends frames at the given rate, and -listen 1 makes ffmpeg itself serve the stream at
  // Url(), on the reserved port.
  process_ = std::make_unique<ChildProcess>(
      std::vector<std::string>{"ffmpeg", "-nostdin", "-v", "error", "-re", "-f", "lavfi", "-i",
                               "testsrc2=size=" + size_ + ":rate=" + std::to_string(rate_), "-c:v",
                               "mjpeg", "-f", "mpjpeg", "-listen", "1", Url()});
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!Listening(port_.Port())) {
    if (std::chrono::steady_clock::now() > deadline)
      throw std::runtime_error("ffmpeg does not listen on " + Url());
    ::usleep(20000);
  }
}

SilentPeer::SilentPeer() {
  // The socket listens with a backlog of 16 and never accepts, so the kernel completes connections
  // that then receive no bytes.
  fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
  ::listen(fd_, 16);
  socklen_t len = sizeof a;
  ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
  port_ = ntohs(a.sin_port);
}

SilentPeer::~SilentPeer() {
  ::close(fd_);
}

std::string ReadFile(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  // A file that fails to open reads as an empty string.
  return std::string(std::istreambuf_iterator<char>(in), {});
}

namespace {
// Registered during static initialization, so its SetUp runs once before the program's first test.
class ErrorLogHome : public ::testing::Environment {
 public:
  void SetUp() override {
    folder_ = std::make_unique<TempDir>();
    // VISTRELON_HOME points at the folder only during this call, which fixes the log's name; the
    // folder itself lasts until TearDown.
    const ScopedEnv home("VISTRELON_HOME", folder_->Path());
    vistrelon::GetErrorLogName();
  }
  void TearDown() override { folder_.reset(); }

 private:
  std::unique_ptr<TempDir> folder_;
};
// gtest takes ownership of the environment; the pointer is kept only so the call runs at start-up.
[[maybe_unused]] ::testing::Environment* const kErrorLogHome =
    ::testing::AddGlobalTestEnvironment(new ErrorLogHome);
}  // namespace

void ClearErrorLog() {
  std::error_code ec;
  // With the error_code overload, an absent log is no failure.
  std::filesystem::remove(vistrelon::GetErrorLogName(), ec);
}

bool PeersRequired() {
  const char* value = std::getenv("VISTRELON_REQUIRE_PEERS");
  // Only exactly "1" counts; "0", "true" or an unset variable do not.
  return value && std::string(value) == "1";
}

std::string ProgramForAnyUser(const std::string& program, const std::string& folder) {
  namespace fs = std::filesystem;
  const fs::path built(program);
  const fs::path bin = fs::path(folder) / "bin";
  fs::create_directories(bin);
  const fs::path copy = bin / built.filename();
  fs::copy_file(built, copy, fs::copy_options::overwrite_existing);
  const fs::path share = built.parent_path() / "share" / "vistrelon";
  if (fs::is_directory(share)) {
    const fs::path shareCopy = fs::path(folder) / "share" / "vistrelon";
    fs::create_directories(shareCopy);
    fs::copy(share, shareCopy, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  }
  // Equals mode 0755.
  constexpr auto kAll = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                        fs::perms::others_read | fs::perms::others_exec;
  fs::permissions(folder, kAll);
  // Directories and the copied program get 0755 so anyone may enter and run them; other files only
  // gain read for group and others and keep their other bits. These calls throw on failure.
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    if (entry.is_directory() || entry.path() == copy)
      fs::permissions(entry.path(), kAll);
    else
      fs::permissions(entry.path(), fs::perms::others_read | fs::perms::group_read,
                      fs::perm_options::add);
  return copy.string();
}

bool HaveProgram(const std::string& name) {
  std::string out;
  // command -v exits 0 only when the shell finds the name.
  return RunCommand({"sh", "-c", "command -v " + name}, out, std::chrono::seconds(5)) == 0;
}

std::chrono::system_clock::time_point LocalDate(int year, int month, int day, int hour) {
  std::tm t{};
  // tm counts years from 1900 and months from 0: month 3 becomes tm_mon 2.
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  // -1 lets mktime decide whether daylight saving applies at that local time.
  t.tm_isdst = -1;
  return std::chrono::system_clock::from_time_t(std::mktime(&t));
}

}  // namespace testsupport
