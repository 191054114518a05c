// vistrelon-cli views [N | --all]: the camera views of viewer N, or every view, with their
// addresses, second streams, protocols, models and recording modes.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "cli/Commands.h"
#include "cli/DataSession.h"
#include "data/camera/CameraDb.h"
#include "net/HttpFunctions.h"
#include "net/OnvifUrl.h"
#include "services/Utilities.h"

namespace cli {

namespace {

// Prints one view as indented lines under its number and description. all adds the enabled flag
// and the viewer list, which the per-viewer listing leaves out because that select only returns
// enabled views shown in that viewer.
void PrintView(int number, const vistrelon::TCameraViewRec& v, bool all) {
  // The whole address the viewer connects to, its password masked: a password is never shown.
  std::string url;
  // BuildURL puts the password into url, so the URL is printed only through MaskUrlPassword.
  vistrelon::BuildURL(vistrelon::ProtocolFromText(v.Protocol), v.HostName, v.Port, v.UserName,
                      v.Password, v.URLPath, v.ExtraInfo, url);
  std::printf("%2d  %s\n", number, v.Description.c_str());
  std::printf("    %s  (%s)\n", vistrelon::MaskUrlPassword(url).c_str(), v.Protocol.c_str());
  if (!v.SecondStream.empty()) {
    // Stored without a login: shown with the view's, which the tile uses for it too.
    vistrelon::OnvifUrl second;
    // A second stream that cannot be split is shown as stored.
    const std::string shown =
        vistrelon::OnvifUrl::Split(v.SecondStream, second)
            ? second.ComposeWithLogin(vistrelon::Trim(v.UserName), v.Password, true)
            : v.SecondStream;
    std::printf("    second stream: %s\n", shown.c_str());
  }
  std::string model = v.Camera.Model.empty() ? "(no model)" : v.Camera.Model;
  if (v.Camera.SupportsPTZ == "1") model += "  [pan/tilt/zoom]";
  std::printf("    model: %s%s\n", model.c_str(), v.StretchImage == "1" ? "  stretched" : "");
  if (all) {
    std::string viewers;
    // The viewer number is the flag's place plus one: flags on for viewers 2 and 4 give "in viewer
    // 2, 4".
    for (const auto* flag : {&v.DisplayInView1, &v.DisplayInView2, &v.DisplayInView3,
                             &v.DisplayInView4, &v.DisplayInView5})
      if (*flag == vistrelon::kFlagOn)
        viewers += (viewers.empty() ? "" : ", ") + std::to_string(flag - &v.DisplayInView1 + 1);
    // The temporary from "in viewer " + viewers lives until the end of the full printf expression,
    // so its c_str stays valid for the call.
    std::printf("    %s, %s\n", v.Enabled == vistrelon::kFlagOn ? "enabled" : "not enabled",
                viewers.empty() ? "in no viewer" : ("in viewer " + viewers).c_str());
  }
  // An empty or unreadable KeepDays gives 0, and 0 prints no retention.
  const int days = vistrelon::KeepDaysOf(v.KeepDays);
  std::printf("    record: %s%s\n", v.RecordMode.c_str(),
              days > 0 ? (", kept " + std::to_string(days) + " days").c_str() : "");
  std::printf("    key: %s\n", v.ViewGUID.c_str());
}

}  // namespace

int Views(const Args& args) {
  // Takes no argument (viewer 1), one digit from 1 to 5, or --all. "6", "12", "--ALL" or two
  // arguments print the usage and return 2.
  const bool all = args.size() == 1 && args[0] == "--all";
  int viewNumber = 1;
  if (args.size() > 1 ||
      (args.size() == 1 && !all && (args[0].size() != 1 || args[0][0] < '1' || args[0][0] > '5'))) {
    std::fprintf(stderr, "vistrelon-cli views: the viewer number is 1 to 5, or --all\n%s",
                 UsageText());
    return 2;
  }
  if (args.size() == 1 && !all) viewNumber = args[0][0] - '0';

  DataSession session;
  std::string error;
  // The session must be open before any select.
  if (!session.Open(error)) return Fail(error);
  if (all) {
    std::vector<vistrelon::TCameraViewRec> views;
    if (!vistrelon::SelectAllCameraViews(views, error)) return Fail(error);
    std::printf("%zu view%s in all\n", views.size(), views.size() == 1 ? "" : "s");
    for (std::size_t i = 0; i < views.size(); ++i)
      PrintView(static_cast<int>(i + 1), views[i], true);
    return 0;
  }
  vistrelon::TCameraViewList list;
  int count = 0;
  if (!vistrelon::Exec_CA_VIEW_Sel_Views(viewNumber, list, count, error)) return Fail(error);
  std::printf("%d view%s in camera viewer %d\n", count, count == 1 ? "" : "s", viewNumber);
  // The loop is bounded by both count and the list size, so a count larger than the list never
  // indexes past it.
  for (int i = 0; i < count && i < static_cast<int>(list.size()); ++i)
    PrintView(i + 1, list[static_cast<std::size_t>(i)], false);
  return 0;
}

}  // namespace cli
