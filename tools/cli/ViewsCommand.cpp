// vistrelon-cli views [N]: the camera views of viewer N with their addresses, protocols and
// models, as the viewer reads them.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "cli/Commands.h"
#include "cli/DataSession.h"
#include "data/CameraDb.h"
#include "net/HttpFunctions.h"

namespace cli {

int Views(const Args& args) {
  int viewNumber = 1;
  if (args.size() > 1 ||
      (args.size() == 1 && (args[0].size() != 1 || args[0][0] < '1' || args[0][0] > '5'))) {
    std::fprintf(stderr, "vistrelon-cli views: the viewer number is 1 to 5\n%s", UsageText());
    return 2;
  }
  if (args.size() == 1) viewNumber = args[0][0] - '0';

  DataSession session;
  std::string error;
  if (!session.Open(error)) return Fail(error);
  vistrelon::TCameraViewList list;
  int count = 0;
  if (!vistrelon::Exec_CA_VIEW_Sel_Views(viewNumber, list, count, error)) return Fail(error);

  std::printf("%d view%s in camera viewer %d\n", count, count == 1 ? "" : "s", viewNumber);
  for (int i = 0; i < count && i < static_cast<int>(list.size()); ++i) {
    const auto& v = list[static_cast<std::size_t>(i)];
    // The whole address the viewer connects to, its password masked: a password is never
    // shown.
    std::string url;
    vistrelon::BuildURL(vistrelon::ProtocolFromText(v.Protocol), v.HostName, v.Port, v.UserName,
                        v.Password, v.URLPath, v.ExtraInfo, url);
    std::printf("%2d  %s\n", i + 1, v.Description.c_str());
    std::printf("    %s  (%s)\n", vistrelon::MaskUrlPassword(url).c_str(), v.Protocol.c_str());
    std::string model = v.Camera.Model.empty() ? "(no model)" : v.Camera.Model;
    if (v.Camera.SupportsPTZ == "1") model += "  [pan/tilt/zoom]";
    std::printf("    model: %s%s\n", model.c_str(), v.StretchImage == "1" ? "  stretched" : "");
    std::printf("    key: %s\n", v.ViewGUID.c_str());
  }
  return 0;
}

}  // namespace cli
