// Which views this recorder may record. On one machine: each view's lock file beside the
// camera database, which the system lets go however the recorder ends. With a PostgreSQL
// database shared by recorders on several machines: the registry of recorders there, where
// this recorder beats to keep its lease and holds the views it took; a database away for a
// while is logged once.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "data/registry/RecorderRegistry.h"
#include "recorder/ViewLock.h"
#include "recorder/ViewRecorder.h"

namespace recorder {

class ViewClaims {
 public:
  // registryUrl: a postgresql:// URL of the database where recorders split the views; empty:
  // lock files. The context outlives the claims (the recorder holds both).
  ViewClaims(const RecorderContext& context, std::string registryUrl,
             vistrelon::RegistryTimes times);

  // Whether the views are shared through the registry; the rest of the registry's calls are
  // made only then.
  bool Shared() const;
  vistrelon::RecorderRegistry& Registry();

  // Lock files: takes the view's lock into lock. False when another recorder holds it, or when
  // the file cannot be made (logged).
  bool TakeLock(const std::string& key, ViewLock& lock);

  // Whether this recorder's lease runs, so that it may still write the views it holds.
  bool LeaseValid() const;
  // Whether the next beat is due.
  bool BeatDue() const;
  // A beat. False when this recorder is no longer registered: its views are to be let go
  // before it registers again.
  bool Beat();
  // Registers again; false when it could not.
  bool Register();
  // Lets the view go (nothing to do with a lock file: the view's recorder holds it).
  void GiveUp(const std::string& key);
  // When the recorder stops.
  void Unregister();

 private:
  // A database away for minutes is one line, not one every beat.
  void Problem(const std::string& text);

  const RecorderContext& context_;
  std::string registryUrl_;
  std::unique_ptr<vistrelon::RecorderRegistry> registry_;
  std::chrono::milliseconds heartbeatEvery_{5000};
  std::chrono::steady_clock::time_point lastBeat_{};
  std::string problem_;  // the last one logged, so that a lasting one is logged once
};

}  // namespace recorder
