/*
 * Maps four-character codes to factories that build compressors; the single registry is built on
 * first use with the MP42 and MJPG factories. Every lookup normalizes the code through Key, copies
 * the factory under the mutex, and calls it outside the lock.
 */
#include "engine/codec/CompressorRegistry.h"

#include <cctype>

#include "engine/codec/MjpgCompressor.h"
#include "engine/codec/Mp42Compressor.h"

namespace vistrelon {

CompressorRegistry::CompressorRegistry() {
  factories_["MP42"] = [](const CompressorSettings& s) {
    return std::unique_ptr<Compressor>(std::make_unique<Mp42Compressor>(s));
  };
  factories_["MJPG"] = [](const CompressorSettings& s) {
    return std::unique_ptr<Compressor>(std::make_unique<MjpgCompressor>(s));
  };
}

CompressorRegistry& CompressorRegistry::Instance() {
  static CompressorRegistry registry;
  return registry;
}

// Takes the first four characters, padded with spaces and upper-cased: "mjpeg" gives "MJPE", and
// "h26" gives "H26 ".
std::string CompressorRegistry::Key(const std::string& code) {
  std::string key = code.substr(0, 4);
  key.resize(4, ' ');
  for (char& c : key) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return key;
}

void CompressorRegistry::Register(const std::string& code, Factory factory) {
  std::lock_guard<std::mutex> g(mutex_);
  factories_[Key(code)] = std::move(factory);
}

bool CompressorRegistry::Has(const std::string& code) const {
  std::lock_guard<std::mutex> g(mutex_);
  return factories_.count(Key(code)) != 0;
}

std::unique_ptr<Compressor> CompressorRegistry::Create(const std::string& code,
                                                       const CompressorSettings& settings,
                                                       std::string& reason) const {
  Factory factory;
  {
    std::lock_guard<std::mutex> g(mutex_);
    auto it = factories_.find(Key(code));
    // An unknown code returns null without touching reason.
    if (it == factories_.end()) return nullptr;
    factory = it->second;
  }
  try {
    // A throwing factory yields null, with its message in reason.
    return factory(settings);
  } catch (const std::exception& e) {
    reason = e.what();
    return nullptr;
  }
}

}  // namespace vistrelon
