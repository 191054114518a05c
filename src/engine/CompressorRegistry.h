// The video compressors the AVI writer can use, keyed by four-character code. A code is
// looked up without regard to case ("mp42" finds the "MP42" compressor), as codec codes are.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "engine/codec/Compressor.h"

namespace vistrelon {

class CompressorRegistry {
 public:
  using Factory = std::function<std::unique_ptr<Compressor>(const CompressorSettings&)>;

  // The process's registry with the built-in compressors "MP42" and "MJPG".
  static CompressorRegistry& Instance();

  void Register(const std::string& code, Factory factory);
  bool Has(const std::string& code) const;
  // Null when no compressor has the code or it cannot work with these settings (the writer
  // then stores frames uncompressed); reason says why in the second case.
  std::unique_ptr<Compressor> Create(const std::string& code, const CompressorSettings& settings,
                                     std::string& reason) const;

 private:
  CompressorRegistry();
  static std::string Key(const std::string& code);
  mutable std::mutex mutex_;
  std::map<std::string, Factory> factories_;
};

}  // namespace vistrelon
