// vistrelon-cli update-models [URL]: the camera model update of the main window's Tools menu.
#include <cstdio>
#include <string>

#include "cli/Commands.h"
#include "cli/DataSession.h"
#include "shared/CameraModelUpdate.h"

namespace cli {

int UpdateModels(const Args& args) {
  if (args.size() > 1 || (args.size() == 1 && args[0].rfind("--", 0) == 0)) {
    std::fprintf(stderr, "vistrelon-cli update-models: takes at most one URL\n%s", UsageText());
    return 2;
  }
  DataSession session;
  std::string text;
  if (!session.Open(text)) return Fail(text);
  if (!vistrelon::RunCameraModelUpdate(args.empty() ? std::string() : args[0], text))
    return Fail(text);
  std::printf("%s\n", text.c_str());
  return 0;
}

}  // namespace cli
