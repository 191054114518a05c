/*
 * Reports version strings for the executable and for libraries loaded in the process.
 * RegisterModuleVersion stores strings under a file's resolved path. VersionInfo::SetFileName
 * looks a file up in this order: registered strings, then the executable's built-in strings, then
 * a known library matched by file name prefix; otherwise the file gets no strings.
 * GetModuleVersionInfo loads one file into a single shared VersionInfo, and GetModuleBuild reads
 * whatever file was loaded last, so a read must follow the load it belongs to.
 * LoadedModuleFileNames picks the files to report, and GetModuleVersionInfoStrings formats them
 * into a CRLF text.
 */
#include "services/VersionInfo.h"

#include <dlfcn.h>
#include <link.h>
#include <sys/utsname.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <stdexcept>

#include "services/AppPaths.h"
#include "services/Utilities.h"

#ifndef VISTRELON_VERSION
// Used when the build defines no version; it fills both version strings of the executable.
#define VISTRELON_VERSION "0.0.0"
#endif

namespace vistrelon {

namespace {

// Guards only the registration map.
std::mutex g_mutex;

std::map<std::string, VersionStrings>& Registered() {
  // A function-local static exists from its first use, whatever the order of static
  // initialization.
  static std::map<std::string, VersionStrings> modules;
  return modules;
}

std::string RealPath(const std::string& fileName) {
  std::error_code ec;
  // weakly_canonical resolves symbolic links and "." or ".." parts as far as the path exists. A
  // library reached through a symlinked name therefore matches the key it was registered under. On
  // error the name is used as given.
  auto p = std::filesystem::weakly_canonical(fileName, ec);
  return ec ? fileName : p.string();
}

std::string ExecutablePath() {
  std::error_code ec;
  // /proc/self/exe links to the running program; the result is empty when the link cannot be read.
  auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : p.string();
}

VersionStrings ExecutableStrings(const std::string& path) {
  const std::string name = std::filesystem::path(path).filename().string();
  // InternalName is the file name without its extension, and OriginalFilename is the full file
  // name.
  return {{"ProductVersion", VISTRELON_VERSION},
          {"FileVersion", VISTRELON_VERSION},
          {"CompanyName", "Halvorane"},
          {"ProductName", "Vistrelon"},
          {"FileDescription", "Vistrelon network camera viewer"},
          {"InternalName", std::filesystem::path(path).stem().string()},
          {"OriginalFilename", name},
          {"LegalCopyright", "Copyright (C) Halvorane"}};
}

// Libraries whose version the program reports when they are loaded, and how each tells it.
struct KnownLibrary {
  const char* prefix;  // start of the file name
  const char* productName;
  // Returns the version the loaded library reports, or an empty text.
  std::string (*version)();
};

std::string CurlVersion() {
  using Fn = const char* (*)();
  // RTLD_DEFAULT finds the symbol only when the library is already loaded in the process, so
  // nothing is loaded just to ask; without the symbol the text is empty.
  auto fn = reinterpret_cast<Fn>(::dlsym(RTLD_DEFAULT, "curl_version"));
  if (!fn) return {};
  std::string v = fn();  // "libcurl/7.88.1 OpenSSL/..."
  const auto slash = v.find('/');
  // Keeps the text between the first "/" and the first space; without a slash the whole text is
  // returned.
  return slash == std::string::npos ? v : v.substr(slash + 1, v.find(' ') - slash - 1);
}

std::string SqliteVersion() {
  using Fn = const char* (*)();
  auto fn = reinterpret_cast<Fn>(::dlsym(RTLD_DEFAULT, "sqlite3_libversion"));
  return fn ? std::string(fn()) : std::string();
}

std::string AvcodecVersion() {
  using Fn = unsigned (*)();
  auto fn = reinterpret_cast<Fn>(::dlsym(RTLD_DEFAULT, "avcodec_version"));
  if (!fn) return {};
  const unsigned v = fn();
  // The packed value holds major, minor and micro in its high, middle and low byte groups;
  // 0x010203 gives "1.2.3".
  return std::to_string(v >> 16) + "." + std::to_string((v >> 8) & 0xFF) + "." +
         std::to_string(v & 0xFF);
}

// libjpeg-turbo has no version call in its libjpeg interface: the library file's own version
// (libjpeg.so.62.3.0) is what the running process can tell.
std::string NoVersionCall() {
  // An empty version makes SetFileName use the soname version instead.
  return {};
}

// Entries are tried in this order against the file name's start, and the first match wins.
const KnownLibrary kKnown[] = {
    {"libcurl", "libcurl", &CurlVersion},
    {"libsqlite3", "SQLite", &SqliteVersion},
    {"libjpeg", "libjpeg-turbo", &NoVersionCall},
    {"libavcodec", "FFmpeg libavcodec", &AvcodecVersion},
};

// "libjpeg.so.62.3.0" -> "62.3.0"
std::string SonameVersion(const std::string& realPath) {
  const std::string name = std::filesystem::path(realPath).filename().string();
  const auto so = name.find(".so.");
  // Empty when the name has no ".so." part, as in a plain "libx.so".
  return so == std::string::npos ? std::string() : name.substr(so + 4);
}

int CollectLibrary(dl_phdr_info* info, std::size_t, void* data) {
  auto* files = static_cast<std::vector<std::string>*>(data);
  // The main program's entry has an empty name and is skipped; returning 0 keeps the iteration
  // going over every loaded object.
  if (info->dlpi_name && *info->dlpi_name) files->push_back(info->dlpi_name);
  return 0;
}

std::string DirectoryPart(const std::string& fileName) {
  const auto slash = fileName.find_last_of('/');
  // Keeps the trailing "/"; a bare name gives an empty text.
  return slash == std::string::npos ? std::string() : fileName.substr(0, slash + 1);
}

std::string NamePart(const std::string& fileName) {
  const auto slash = fileName.find_last_of('/');
  return slash == std::string::npos ? fileName : fileName.substr(slash + 1);
}

VersionInfo& ProcessVersionInfo() {
  // The one instance shared by GetModuleVersionInfo and the readers; each load replaces its
  // contents.
  static VersionInfo info;
  return info;
}

}  // namespace

void RegisterModuleVersion(const std::string& fileName, const VersionStrings& strings) {
  std::lock_guard lock(g_mutex);
  // Keyed by resolved path; registering the same file again replaces its strings.
  Registered()[RealPath(fileName)] = strings;
}

bool RegisterModuleVersionOf(const void* address, const VersionStrings& strings) {
  Dl_info info{};
  // dladdr names the loaded object that contains the address. The result is false when the address
  // lies in no object or the object has no file name.
  if (!::dladdr(address, &info) || !info.dli_fname || !*info.dli_fname) return false;
  RegisterModuleVersion(info.dli_fname, strings);
  return true;
}

void VersionInfo::SetFileName(const std::string& fileName) {
  // Cleared first, so a blank name or a throw leaves no strings from the previous file.
  fileName_.clear();
  strings_.clear();
  if (Trim(fileName).empty()) return;
  std::error_code ec;
  // A missing file throws with the text of ENOENT, and fileName_ stays empty.
  if (!std::filesystem::exists(fileName, ec))
    throw std::runtime_error(std::make_error_code(std::errc::no_such_file_or_directory).message());
  const std::string real = RealPath(fileName);
  // The name is kept as given, while all lookups below use the resolved path.
  fileName_ = fileName;
  {
    std::lock_guard lock(g_mutex);
    // Registered strings take precedence over the built-in and known-library strings.
    const auto it = Registered().find(real);
    if (it != Registered().end()) {
      strings_ = it->second;
      return;
    }
  }
  // Compared on resolved paths, so a symlinked start-up name still matches.
  if (real == RealPath(ExecutablePath())) {
    strings_ = ExecutableStrings(real);
    return;
  }
  const std::string name = NamePart(real);
  for (const auto& lib : kKnown) {
    if (name.rfind(lib.prefix, 0) != 0) continue;
    const std::string fileVersion = SonameVersion(real);
    // The library's own report is preferred, with the soname number as the fallback.
    std::string productVersion = lib.version();
    if (productVersion.empty()) productVersion = fileVersion;
    strings_ = {{"ProductVersion", productVersion},
                {"FileVersion", fileVersion},
                {"ProductName", lib.productName},
                {"FileDescription", lib.productName},
                {"InternalName", name},
                {"OriginalFilename", name}};
    return;
  }
  // Any other existing file: a module without version strings.
}

// A key that is not present reads as empty; so does every key of a file without strings.
std::string VersionInfo::GetString(const std::string& name) const {
  const auto it = strings_.find(name);
  return it == strings_.end() ? std::string() : it->second;
}

bool GetModuleVersionInfo(const std::string& fileName, std::string& errorText) {
  errorText.clear();
  try {
    // If the second call throws, the shared object is left with no file and no strings.
    ProcessVersionInfo().SetFileName("");
    ProcessVersionInfo().SetFileName(fileName);
    return true;
  } catch (const std::exception& e) {
    errorText = std::string("GetModuleVersionInfo exception: ") + e.what();
    return false;
  }
}

// Loads the file into the shared VersionInfo and then reads one key. On failure the value stays
// empty, and the inner text is wrapped with this function's own prefix.
bool GetModuleKeyValue(const std::string& fileName, const std::string& key, std::string& errorText,
                       std::string& value) {
  errorText.clear();
  value.clear();
  std::string inner;
  if (!GetModuleVersionInfo(fileName, inner)) {
    errorText = "GetModuleKeyValue exception: " + inner;
    return false;
  }
  value = ProcessVersionInfo().GetString(key);
  return true;
}

// Failures are discarded and show only as an empty value.
std::string GetModuleKeyValue(const std::string& fileName, const std::string& key) {
  std::string error, value;
  GetModuleKeyValue(fileName, key, error, value);
  return value;
}

// Reads the file version of whatever file was loaded last, so it depends on an earlier
// GetModuleVersionInfo or GetModuleKeyValue call.
std::string GetModuleBuild() {
  return ProcessVersionInfo().GetString("FileVersion");
}

// The executable comes first, when /proc/self/exe can be read. After it comes each loaded library
// that is registered or has a known prefix, under the name it was loaded by.
std::vector<std::string> LoadedModuleFileNames() {
  std::vector<std::string> result;
  const std::string exe = ExecutablePath();
  if (!exe.empty()) result.push_back(exe);
  std::vector<std::string> loaded;
  ::dl_iterate_phdr(&CollectLibrary, &loaded);
  std::map<std::string, VersionStrings> registered;
  {
    std::lock_guard lock(g_mutex);
    // The map is copied under the lock, so the path resolving below runs without holding it.
    registered = Registered();
  }
  for (const auto& file : loaded) {
    const std::string real = RealPath(file);
    const std::string name = NamePart(real);
    bool wanted = registered.count(real) > 0;
    for (const auto& lib : kKnown) wanted = wanted || name.rfind(lib.prefix, 0) == 0;
    if (wanted) result.push_back(file);
  }
  return result;
}

void GetModuleVersionInfoStrings(const std::vector<std::string>& fileNames, std::string& text) {
  text.clear();
  try {
    static const std::pair<const char*, const char*> kLines[] = {
        {"Product Version: ", "ProductVersion"},
        {"Product Build: ", "FileVersion"},
        {"Edition: ", "Edition"},
        {"Company Name: ", "CompanyName"},
        {"Product Name: ", "ProductName"},
        {"File Description: ", "FileDescription"},
        {"Internal Name: ", "InternalName"},
        {"Original File Name: ", "OriginalFilename"},
        {"Legal Copyright: ", "LegalCopyright"},
        {"Legal Trademark: ", "LegalTrademarks"},
        {"Comments: ", "Comments"}};
    for (const auto& fileName : fileNames) {
      // Each module's block starts after a line break; the leading one is trimmed at the end.
      text += "\r\n";
      std::string error;
      // A failing file gets one line with the error and its name, and the report continues with
      // the next file.
      if (!GetModuleVersionInfo(fileName, error)) {
        text += "----- " + error + " " + fileName + "\r\n";
        continue;
      }
      // A blank name loads without error but produces no block.
      if (Trim(fileName).empty()) continue;
      text += "----- MODULE: " + NamePart(fileName) + "\r\n";
      text += "Path: " + DirectoryPart(fileName) + "\r\n";
      for (const auto& [label, key] : kLines)
        text += std::string(label) + ProcessVersionInfo().GetString(key) + "\r\n";
    }
    // The platform line ends the report. An exception stops the module blocks and appends its own
    // text instead.
    text += "\r\n----- " + DescribePlatform() + "\r\n";
  } catch (const std::exception& e) {
    text += std::string("GetModuleVersionInfoStrings exception: ") + e.what();
  }
  // Trim white space and control characters at both ends.
  const auto isBlank = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
  // Every byte up to and including space counts as blank, CR and LF among them, so the text loses
  // its leading and trailing line ends.
  std::size_t b = 0, e = text.size();
  while (b < e && isBlank(text[b])) ++b;
  while (e > b && isBlank(text[e - 1])) --e;
  text = text.substr(b, e - b);
}

std::string DescribePlatform() {
  utsname u{};
  // When uname fails the description is empty, and the report then ends with "-----".
  if (::uname(&u) != 0) return {};
  return std::string("PLATFORM: ") + u.sysname + " on " + u.machine + "\r\n" + u.sysname + " " +
         u.release + ", build " + u.version;
}

}  // namespace vistrelon
