// The services and the database a data command needs, started for its lifetime.
#pragma once

#include <string>

#include "data/footage/FootagePlaces.h"

namespace cli {

class DataSession {
 public:
  DataSession();
  ~DataSession();
  DataSession(const DataSession&) = delete;
  DataSession& operator=(const DataSession&) = delete;

  // Opens the database in the application home (created and seeded on first use); false with
  // the failure text, which is also logged.
  bool Open(std::string& errorText);
  // The same on the database of that URL (empty: the data folder's file), whatever the settings
  // name.
  bool OpenAt(const std::string& databaseUrl, std::string& errorText);
  // Where this machine finds each recorder's files; what cannot be read of it is said on standard
  // error and left out.
  vistrelon::FootagePlaces Places() const;

 private:
  bool open_ = false;
};

// Prints the failure to standard error and appends it to the error log; returns 1.
int Fail(const std::string& text);

}  // namespace cli
