// The page's own files (HTML, CSS, JavaScript modules, pictures) from one folder: nothing outside
// it is ever read, whatever the path says, and only file types the page uses are sent.
#pragma once

#include <string>

#include "web/WebAnswer.h"

namespace vistrelon::web {

class StaticFiles {
 public:
  // root: the folder of the page's files (share/vistrelon/web).
  explicit StaticFiles(const std::string& root);

  // The folder found beside the program, empty when there is none.
  static std::string FindRoot();

  // The file for a decoded path ("/" is "/index.html"); 404 for anything else.
  WebAnswer Answer(const std::string& path) const;

 private:
  std::string root_;  // canonical, with a trailing "/"; empty when missing
};

}  // namespace vistrelon::web
