// Version information of the program's modules and the module block of the support mail.
// Executables and shared libraries here carry no version resources: the executable's strings
// are compiled in, the libraries in use report their own versions at run time, and any layer
// (the window layer for Qt, for instance) can register the strings of a library it uses.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace vistrelon {

// The string names of a version resource, in the order of the module block.
using VersionStrings = std::map<std::string, std::string>;

// Registers the strings of a module file (a full path). A later registration replaces them.
void RegisterModuleVersion(const std::string& fileName, const VersionStrings& strings);
// Registers the strings of the shared library that holds `address` (a function or object of
// it); false when the address lies in no loaded file.
bool RegisterModuleVersionOf(const void* address, const VersionStrings& strings);

// The version-information reader: bound to one module file at a time.
class VersionInfo {
 public:
  // Binds to the file; empty name: bound to none. Throws std::runtime_error when the file does
  // not exist.
  void SetFileName(const std::string& fileName);
  const std::string& FileName() const { return fileName_; }
  // A string of the bound module; empty when absent.
  std::string GetString(const std::string& name) const;

 private:
  std::string fileName_;
  VersionStrings strings_;
};

// Binds the process-wide reader to no file and then to the file.
// "GetModuleVersionInfo exception: " + message.
bool GetModuleVersionInfo(const std::string& fileName, std::string& errorText);
// A string of a module's resource; "GetModuleKeyValue exception: " + the inner text.
bool GetModuleKeyValue(const std::string& fileName, const std::string& key, std::string& errorText,
                       std::string& value);
std::string GetModuleKeyValue(const std::string& fileName, const std::string& key);
// "FileVersion" of the module the reader is bound to; empty on any failure.
std::string GetModuleBuild();

// The executable followed by the libraries in use, as full paths.
std::vector<std::string> LoadedModuleFileNames();

// The module block: one block per file, one empty line between blocks, the platform
// description last; no line break at either end.
void GetModuleVersionInfoStrings(const std::vector<std::string>& fileNames, std::string& text);

// Two lines joined by CR LF from the kernel's uname; empty when that fails.
std::string DescribePlatform();

}  // namespace vistrelon
