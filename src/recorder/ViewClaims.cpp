/*
 * Decides which views this recorder may take, through lock files or a shared registry. The
 * registry exists only for a nonempty URL. Registry, LeaseValid, Beat and Register dereference it
 * unchecked, so they rely on Shared() being true; GiveUp and Unregister check it themselves.
 */
#include "recorder/ViewClaims.h"

#include <unistd.h>

#include <utility>

#include "engine/thread/ThreadCheck.h"
#include "recorder/RecorderLog.h"
#include "recorder/Rescan.h"

namespace recorder {

ViewClaims::ViewClaims(const RecorderContext& context, std::string registryUrl,
                       vistrelon::RegistryTimes times)
    : context_(context), registryUrl_(std::move(registryUrl)), heartbeatEvery_(times.heartbeat) {
  // With no registry, Shared() is false and claims go through lock files.
  if (!registryUrl_.empty()) registry_ = std::make_unique<vistrelon::RecorderRegistry>(times);
}

bool ViewClaims::Shared() const {
  VISTRELON_ASSERT_OWNER_THREAD(context_.owner);
  return registry_ != nullptr;
}

vistrelon::RecorderRegistry& ViewClaims::Registry() {
  VISTRELON_ASSERT_OWNER_THREAD(context_.owner);
  return *registry_;
}

bool ViewClaims::TakeLock(const std::string& key, ViewLock& lock) {
  VISTRELON_ASSERT_OWNER_THREAD(context_.owner);
  std::string errorText;
  if (lock.TryTake(LockFolder(), key, errorText)) return true;
  // Another recorder records it; a failure to make the lock is worth a line.
  if (!errorText.empty()) Log(errorText);
  return false;
}

bool ViewClaims::LeaseValid() const {
  VISTRELON_ASSERT_OWNER_THREAD(context_.owner);
  return registry_->LeaseValid();
}

bool ViewClaims::BeatDue() const {
  VISTRELON_ASSERT_OWNER_THREAD(context_.owner);
  // lastBeat_ starts at the clock's epoch, so the first beat is due at once.
  return std::chrono::steady_clock::now() - lastBeat_ >= heartbeatEvery_;
}

bool ViewClaims::Beat() {
  VISTRELON_ASSERT_OWNER_THREAD(context_.owner);
  // Stamped before the attempt, so a failing beat waits a full interval before the next try.
  lastBeat_ = std::chrono::steady_clock::now();
  if (!registry_->Registered()) return false;
  std::string errorText;
  if (registry_->Heartbeat(errorText)) {
    problem_.clear();
    return true;
  }
  Problem(errorText);
  // The connection is there: the lease runs on until a beat gets through or it runs out.
  return registry_->Registered();
}

bool ViewClaims::Register() {
  VISTRELON_ASSERT_OWNER_THREAD(context_.owner);
  char host[256] = {0};
  // One byte is kept for the terminator, and the host is sent empty when it cannot be read.
  if (::gethostname(host, sizeof host - 1) != 0) host[0] = 0;
  std::string errorText;
  if (!registry_->Register(registryUrl_, context_.name, host, errorText)) {
    Problem(errorText);
    return false;
  }
  problem_.clear();
  Log("registered in the database as " + context_.name);
  return true;
}

void ViewClaims::GiveUp(const std::string& key) {
  VISTRELON_ASSERT_OWNER_THREAD(context_.owner);
  std::string errorText;
  if (registry_ && !registry_->GiveUp(key, errorText)) Log(errorText);
}

void ViewClaims::Unregister() {
  VISTRELON_ASSERT_OWNER_THREAD(context_.owner);
  std::string errorText;
  if (registry_ && !registry_->Unregister(errorText)) Log(errorText);
}

void ViewClaims::Problem(const std::string& text) {
  // Only a text unlike the last one logged is written. Successes clear problem_, so a recurrence
  // is logged again.
  if (text != problem_) Log(text);
  problem_ = text;
}

}  // namespace recorder
