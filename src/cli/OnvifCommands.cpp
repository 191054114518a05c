// vistrelon-cli discover, add-onvif and rediscover: finds ONVIF cameras on the network, adds a
// view of one from its device service address with nothing but its login, and finds the
// cameras of ONVIF views again after their address changed.
#include <cstdio>
#include <iostream>
#include <map>
#include <string>

#include "cli/Commands.h"
#include "cli/DataSession.h"
#include "cli/ViewChecks.h"
#include "cli/ViewLookup.h"
#include "data/camera/CameraDb.h"
#include "data/camera/OnvifViewFields.h"
#include "data/engine/AdsDatabase.h"
#include "net/HttpFunctions.h"
#include "net/OnvifSetup.h"
#include "net/OnvifUrl.h"
#include "net/WsDiscovery.h"
#include "services/Language.h"
#include "services/TextEncoding.h"
#include "services/Utilities.h"
#include "shared/OnvifViewMove.h"

namespace cli {

namespace {

// Prints the message, then the command's usage text, and returns exit status 2 for a usage error.
int Usage(const char* command, const std::string& message) {
  std::fprintf(stderr, "vistrelon-cli %s: %s\n%s", command, message.c_str(),
               CommandUsage(command).c_str());
  return 2;
}

// A device's own text in one column of a tab-separated line: tabs, line ends and other control
// characters become blanks, so that a device cannot break the line.
std::string Column(const std::string& text) {
  // For example, a name "Cam<TAB>1" prints as "Cam 1", and an empty field prints as "-" so that no
  // column is left blank.
  std::string out = text;
  for (char& c : out)
    if (static_cast<unsigned char>(c) < 32 || c == 127) c = ' ';
  return out.empty() ? "-" : out;
}

// A stream address as add-onvif prints it: with the view's login, its password masked.
std::string ShownStream(const std::string& url, const vistrelon::TCameraViewRec& view) {
  vistrelon::OnvifUrl parts;
  // An address that does not split is returned as given, without the view's login.
  if (!vistrelon::OnvifUrl::Split(url, parts)) return url;
  return parts.ComposeWithLogin(vistrelon::Trim(view.UserName), view.Password, true);
}

// The view's main stream address, as the viewer composes it from the view's columns.
std::string MainStream(const vistrelon::TCameraViewRec& view) {
  std::string url;
  // The address is built from the view's stored columns, so the printed stream is the one saved
  // after the move; its password is then masked.
  vistrelon::BuildURL(vistrelon::ProtocolFromText(view.Protocol), view.HostName, view.Port,
                      view.UserName, view.Password, view.URLPath, view.ExtraInfo, url);
  return vistrelon::MaskUrlPassword(url);
}

// Prints one view's result. For a move, it prints the new device address and both stream addresses
// as the view now holds them.
void PrintOutcome(const vistrelon::TCameraViewRec& view, vistrelon::OnvifViewMove outcome) {
  switch (outcome) {
    case vistrelon::OnvifViewMove::kMoved:
      std::printf("%s\tmoved to %s\n", view.Description.c_str(), view.OnvifAddress.c_str());
      std::printf("main stream\t%s\n", MainStream(view).c_str());
      std::printf("second stream\t%s\n", view.SecondStream.empty()
                                             ? "none"
                                             : ShownStream(view.SecondStream, view).c_str());
      break;
    case vistrelon::OnvifViewMove::kNotMoved:
      std::printf("%s\tnot moved: %s\n", view.Description.c_str(), view.OnvifAddress.c_str());
      break;
    case vistrelon::OnvifViewMove::kNotFound:
      std::printf("%s\tnot found\n", view.Description.c_str());
      break;
  }
}

}  // namespace

// Sends a discovery probe, also to each --address given, and prints one line per device that
// answered. No answer at all gives status 1 with a note on standard error, but it is not logged as
// a failure.
int Discover(const Args& args) {
  vistrelon::DiscoveryRequest request;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a != "--seconds" && a != "--address")
      return Usage("discover", "unexpected argument \"" + a + "\"");
    if (i + 1 >= args.size()) return Usage("discover", a + " needs a value");
    const std::string value = args[++i];
    if (a == "--seconds") {
      // A result of 0 is taken as a bad value, since the accepted range is 1 to 60.
      const auto seconds = vistrelon::DecimalInRange(value, 2, 1, 60, 0);
      if (seconds == 0) return Usage("discover", "--seconds is a number from 1 to 60");
      request.duration = std::chrono::seconds(seconds);
    } else {
      // --address may be repeated; each value is added as one more unicast target.
      request.unicastTargets.push_back(value);
    }
  }
  std::vector<vistrelon::DiscoveredDevice> devices;
  std::string error;
  if (!vistrelon::WsDiscovery::Probe(request, devices, error)) return Fail(error);
  for (const auto& d : devices)
    std::printf("%s\t%s\t%s\t%s\n", Column(d.address).c_str(), Column(d.name).c_str(),
                Column(d.maker).c_str(), Column(d.model).c_str());
  // Devices are printed before this check, so an empty list produces only the note on standard
  // error and status 1.
  if (devices.empty()) {
    std::fprintf(stderr, "vistrelon-cli discover: no ONVIF camera answered\n");
    return 1;
  }
  return 0;
}

int AddOnvif(const Args& args) {
  std::map<std::string, std::string> values;
  bool passwordFromStdin = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--password-stdin") {
      passwordFromStdin = true;
      continue;
    }
    // Both "--password VALUE" and "--password=VALUE" are refused with a usage error rather than
    // ignored.
    if (a == "--password" || a.rfind("--password=", 0) == 0)
      return Usage("add-onvif",
                   "the password is read from standard input (--password-stdin), never taken "
                   "from the command line");
    if (a != "--address" && a != "--description" && a != "--user")
      return Usage("add-onvif", "unexpected argument \"" + a + "\"");
    if (i + 1 >= args.size()) return Usage("add-onvif", a + " needs a value");
    // A repeated option keeps its last value.
    values[a] = args[++i];
  }
  if (!values.count("--address")) return Usage("add-onvif", "--address is needed");
  if (!values.count("--description")) return Usage("add-onvif", "--description is needed");
  std::string password;
  if (passwordFromStdin) {
    // Only the first line of standard input is read. A CR left by a CRLF line end is dropped, so
    // it does not become part of the password.
    std::getline(std::cin, password);
    if (!password.empty() && password.back() == '\r') password.pop_back();
  }

  // The session starts the services here, but the database is opened only after the device has
  // been read and the view has passed its checks. A bad address, an unreachable device or a bad
  // description therefore leaves the database untouched.
  DataSession session;
  std::string address, reason;
  if (!vistrelon::ParseOnvifAddress(values["--address"], address, reason))
    return InvalidInput(reason);
  // A parse that succeeds can still give an empty address, and that case is refused on its own.
  if (address.empty()) return InvalidInput("the device service address is empty");
  const std::string user = vistrelon::Trim(values["--user"]);

  vistrelon::OnvifSetup setup;
  std::string error;
  // The device is contacted here with the login given; every failure from here on is printed and
  // logged by Fail.
  if (!setup.Read(address, user, password, error)) return Fail("AddOnvif exception: " + error);

  const auto& streams = setup.Streams();
  vistrelon::TCameraViewRec view;
  // The main stream is always set; the second is passed as empty when the device reports no second
  // stream.
  if (!vistrelon::SetOnvifStreams(streams.Main().uri,
                                  streams.HasSecond() ? streams.Second().uri : "", view, error))
    return Fail("AddOnvif exception: " + error);
  view.Description = vistrelon::Trim(values["--description"]);
  view.UserName = user;
  view.Password = password;
  // The new view is enabled, stretches its image, and is shown in the first display only; the
  // flags are stored as the text "1" or "0".
  view.Enabled = view.DisplayInView1 = view.StretchImage = "1";
  view.DisplayInView2 = view.DisplayInView3 = view.DisplayInView4 = view.DisplayInView5 = "0";
  view.OnvifAddress = address;
  view.OnvifEndpoint = setup.Endpoint();

  // Both checks run before Open, so input that would be refused never opens the database.
  if (const std::string problem = DescriptionProblem(view); !problem.empty())
    return InvalidInput(problem);
  if (const std::string tooLong = ColumnLengthProblem(view); !tooLong.empty())
    return InvalidInput(tooLong);
  if (!session.Open(error)) return Fail(error);
  // Every view added this way is tied to the placeholder camera model, whose key is looked up by
  // name.
  if (!vistrelon::FindCameraModelKey(vistrelon::kPlaceholderModel, view.CameraGUID, error))
    return Fail("AddOnvif exception: " + error);
  view.ViewGUID = vistrelon::ADS_NewGUID();
  if (!vistrelon::Exec_CA_VIEW_Ins_URL(view, error)) return Fail(error);
  vistrelon::OnvifUrl main, second;
  // The printed streams are the device's URIs rebuilt with the login typed here, with the password
  // masked.
  vistrelon::OnvifUrl::Split(streams.Main().uri, main);
  std::printf("main stream\t%s\t%dx%d\n", main.ComposeWithLogin(user, password, true).c_str(),
              streams.Main().width, streams.Main().height);
  // The second line follows what SetOnvifStreams stored in the view, so a second URI that does not
  // split also prints as "none".
  if (!view.SecondStream.empty() && vistrelon::OnvifUrl::Split(view.SecondStream, second))
    std::printf("second stream\t%s\t%dx%d\n", second.ComposeWithLogin(user, password, true).c_str(),
                streams.Second().width, streams.Second().height);
  else
    std::printf("second stream\tnone\n");
  std::printf("added view \"%s\" (key %s)\n", view.Description.c_str(), view.ViewGUID.c_str());
  return 0;
}

// With a view named, only that view is searched for again through RediscoverOnvifView. Without
// one, every view with an ONVIF address is matched against a single shared probe by its endpoint
// reference. Status 1 means some view was not found or could not be moved.
int Rediscover(const Args& args) {
  vistrelon::OnvifViewSearch search;
  std::string viewText;
  bool viewGiven = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--seconds" || a == "--address") {
      if (i + 1 >= args.size()) return Usage("rediscover", a + " needs a value");
      const std::string value = args[++i];
      if (a == "--address") {
        search.unicastTargets.push_back(value);
        continue;
      }
      // 0 again marks a value that is not a number from 1 to 60.
      search.seconds = static_cast<int>(vistrelon::DecimalInRange(value, 2, 1, 60, 0));
      if (search.seconds == 0) return Usage("rediscover", "--seconds is a number from 1 to 60");
    } else if (!viewGiven && a.rfind("--", 0) != 0) {
      viewText = a;
      viewGiven = true;
    } else {
      return Usage("rediscover", "unexpected argument \"" + a + "\"");
    }
  }

  DataSession session;
  std::string error;
  if (!session.Open(error)) return Fail(error);
  std::vector<vistrelon::TCameraViewRec> views;
  if (!vistrelon::SelectAllCameraViews(views, error)) return Fail(error);

  if (viewGiven) {
    std::string key, message;
    if (!FindViewKey(views, viewText, key, message)) return InvalidInput(message);
    // FindViewKey gives only the key, so this loop finds the record with that key, comparing with
    // SameText, and moves and prints it in place.
    for (auto& v : views) {
      if (!vistrelon::SameText(v.ViewGUID, key)) continue;
      vistrelon::OnvifViewMove outcome;
      if (!vistrelon::RediscoverOnvifView(v, search, outcome, error)) return Fail(error);
      PrintOutcome(v, outcome);
      // Not found gives status 1; both moved and not moved give 0.
      return outcome == vistrelon::OnvifViewMove::kNotFound ? 1 : 0;
    }
    return InvalidInput("no view has the key " + key);
  }

  // Every ONVIF view: one probe for all of them, then each view's device among the answers.
  std::vector<vistrelon::TCameraViewRec*> onvif;
  // A view whose ONVIF address is blank after trimming is not counted as an ONVIF view.
  for (auto& v : views)
    if (!vistrelon::Trim(v.OnvifAddress).empty()) onvif.push_back(&v);
  if (onvif.empty()) {
    std::fprintf(stderr, "vistrelon-cli rediscover: no view is an ONVIF view\n");
    return 1;
  }
  vistrelon::DiscoveryRequest request;
  // The one shared probe uses the same duration and unicast targets that the single-view path
  // passes in search.
  request.duration = std::chrono::seconds(search.seconds);
  request.unicastTargets = search.unicastTargets;
  std::vector<vistrelon::DiscoveredDevice> devices;
  if (!vistrelon::WsDiscovery::Probe(request, devices, error))
    return Fail("Rediscover exception: " + error);
  int status = 0;
  for (auto* v : onvif) {
    // Answers are matched by endpoint reference, not by address, so a view without a stored
    // endpoint cannot be found among them.
    if (vistrelon::Trim(v->OnvifEndpoint).empty()) {
      std::printf("%s\tnot found: the view keeps no endpoint reference of its device\n",
                  v->Description.c_str());
      status = 1;
      continue;
    }
    const vistrelon::DiscoveredDevice* device = nullptr;
    // When several answers share an endpoint, the last one found is used.
    for (const auto& d : devices)
      if (vistrelon::WsDiscovery::SameEndpoint(d.endpoint, v->OnvifEndpoint)) device = &d;
    vistrelon::OnvifViewMove outcome = vistrelon::OnvifViewMove::kNotFound;
    // The same trimmed address means the device answered where the view already points, so nothing
    // is written.
    if (device && vistrelon::Trim(device->address) == vistrelon::Trim(v->OnvifAddress)) {
      outcome = vistrelon::OnvifViewMove::kNotMoved;
    } else if (device) {
      if (!vistrelon::MoveOnvifView(*v, device->address, error)) {
        // One camera's failure leaves the others to be done.
        std::printf("%s\tnot moved: %s\n", v->Description.c_str(), error.c_str());
        // Fail prints and logs the error as well; its return value is dropped so that the loop
        // goes on to the next view.
        Fail(error);
        status = 1;
        continue;
      }
      outcome = vistrelon::OnvifViewMove::kMoved;
    }
    // A view not found in any answer makes the overall status 1, but the views after it are still
    // printed.
    if (outcome == vistrelon::OnvifViewMove::kNotFound) status = 1;
    PrintOutcome(*v, outcome);
  }
  // The status is 0 only when every ONVIF view was found and then either kept its address or was
  // moved.
  return status;
}

}  // namespace cli
