#include "support/TestSupport.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace testsupport {

TempDir::TempDir() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "vistrelon-test-XXXXXX").string();
  if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  path_ = tmpl + "/";
}

TempDir::~TempDir() {
  std::error_code ec;
  // Folders made read-only by a test must not stop the clean-up.
  for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
    std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
  std::filesystem::remove_all(path_, ec);
}

ChildProcess::ChildProcess(const std::vector<std::string>& argv) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  pid_ = ::fork();
  if (pid_ == 0) {
    ::dup2(fds[1], 1);
    ::setpgid(0, 0);
    // A test that dies must not leave its peers running.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execvp(args[0], args.data());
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
    const auto nl = buffer_.find('\n');
    if (nl != std::string::npos) {
      line = buffer_.substr(0, nl);
      buffer_.erase(0, nl + 1);
      return true;
    }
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
    const pid_t r = ::waitpid(pid_, &status, WNOHANG);
    if (r == pid_) {
      pid_ = -1;
      if (WIFEXITED(status)) return WEXITSTATUS(status);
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
  if (status == -1 && pid_ > 0) {
    ::kill(pid_, SIGKILL);
    Wait(std::chrono::seconds(5));
  }
  return status;
}

int RunCommand(const std::vector<std::string>& argv, std::string& output,
               std::chrono::milliseconds limit) {
  std::vector<std::string> withShell = {"sh", "-c", "exec \"$@\" 2>&1", "sh"};
  withShell.insert(withShell.end(), argv.begin(), argv.end());
  ChildProcess p(withShell);
  output.clear();
  std::string line;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (p.ReadLine(line, std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now())))
    output += line + "\n";
  return p.Wait(std::chrono::duration_cast<std::chrono::milliseconds>(
      std::max(deadline - std::chrono::steady_clock::now(),
               std::chrono::steady_clock::duration(std::chrono::seconds(1)))));
}

namespace {
std::vector<std::string> SimulatorArgs(const std::vector<std::string>& options) {
  std::vector<std::string> argv = {CAMSIM_PATH, "--port", "0"};
  argv.insert(argv.end(), options.begin(), options.end());
  return argv;
}
}  // namespace

Simulator::Simulator(const std::vector<std::string>& options) : process_(SimulatorArgs(options)) {
  std::string line;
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

int UnusedPort() {
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
  ::close(s);
  return ntohs(a.sin_port);
}

SilentPeer::SilentPeer() {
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
  return std::string(std::istreambuf_iterator<char>(in), {});
}

bool HaveProgram(const std::string& name) {
  std::string out;
  return RunCommand({"sh", "-c", "command -v " + name}, out, std::chrono::seconds(5)) == 0;
}

std::chrono::system_clock::time_point LocalDate(int year, int month, int day, int hour) {
  std::tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_isdst = -1;
  return std::chrono::system_clock::from_time_t(std::mktime(&t));
}

}  // namespace testsupport
