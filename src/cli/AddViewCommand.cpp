// vistrelon-cli add-view: inserts a camera view with the checks of the record editor. The
// password comes only from standard input, so it never shows in a process list or a history.
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <iterator>
#include <map>
#include <string>

#include "cli/Commands.h"
#include "cli/DataSession.h"
#include "cli/ViewChecks.h"
#include "data/camera/CameraDb.h"
#include "data/engine/AdsDatabase.h"
#include "net/HostField.h"
#include "net/HttpFunctions.h"
#include "recorder/Rescan.h"
#include "services/Language.h"
#include "services/TextEncoding.h"
#include "services/Utilities.h"

namespace cli {

namespace {

int Usage(const std::string& message) {
  std::fprintf(stderr, "vistrelon-cli add-view: %s\n%s", message.c_str(), UsageText());
  return 2;
}

// A number in 1..65535, else the protocol's default port.
std::string NormalizePort(const std::string& text, const std::string& protocol) {
  const std::string fallback =
      std::to_string(vistrelon::DefaultPort(vistrelon::ProtocolFromText(protocol)));
  const std::string t = vistrelon::Trim(text);
  // DecimalInRange is given 0 as its fallback, and 0 lies outside 1..65535, so 0 marks an empty,
  // non-numeric or out-of-range port. For example, "70000" or "" with protocol http gives the http
  // default, which the usage text gives as 80.
  const auto value = vistrelon::DecimalInRange(t, 5, 1, 65535, 0);
  if (value == 0) return fallback;
  return std::to_string(value);
}

std::string WithPrefix(const std::string& text, char prefix) {
  std::string t = vistrelon::Trim(text);
  // The text is trimmed first, and the prefix is added only to non-empty text that lacks it. So
  // "cgi/x" becomes "/cgi/x", "/cgi/x" stays as it is, and an empty field stays empty.
  if (!t.empty() && t[0] != prefix) t.insert(t.begin(), prefix);
  return t;
}

}  // namespace

// Every argument check runs before the database is touched. Argument errors go through Usage and
// content errors through InvalidInput; only then is the session opened, the model looked up and
// the row inserted. On success it prints the description and the new key and returns 0.
int AddView(const Args& args) {
  // These three start at "1", so a view is enabled, shown in camera viewer 1 and stretched unless
  // its option says 0.
  std::map<std::string, std::string> values = {
      {"--enabled", "1"}, {"--view1", "1"}, {"--stretch", "1"}};
  bool passwordFromStdin = false;
  const char* kValued[] = {"--description", "--host",          "--port",        "--path",
                           "--extra",       "--user",          "--model",       "--enabled",
                           "--view1",       "--stretch",       "--protocol",    "--record",
                           "--keep-days",   "--second-stream", "--sensitivity", "--min-area",
                           "--zones",       "--pre-record",    "--post-record", "--recorder"};
  // Every option but --password-stdin takes the next argument as its value, and a repeated option
  // keeps its last value.
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--password-stdin") {
      passwordFromStdin = true;
      continue;
    }
    // Refused whether written as two arguments or as --password=..., so a password never enters
    // the map.
    if (a == "--password" || a.rfind("--password=", 0) == 0)
      return Usage(
          "the password is read from standard input (--password-stdin), never taken "
          "from the command line");
    bool known = false;
    for (const char* option : kValued) known = known || a == option;
    if (!known) return Usage("unexpected argument \"" + a + "\"");
    if (i + 1 >= args.size()) return Usage(a + " needs a value");
    values[a] = args[++i];
  }
  // Compared exactly, without trimming: "1" passes, while " 1" or "true" is refused. values[flag]
  // always exists here because of the defaults.
  for (const char* flag : {"--enabled", "--view1", "--stretch"})
    if (values[flag] != "0" && values[flag] != "1") return Usage(std::string(flag) + " is 0 or 1");
  if (!values.count("--description")) return Usage("--description is needed");
  if (values.count("--recorder") && !recorder::ValidRecorderName(values["--recorder"]))
    return Usage(
        "--recorder takes a recorder's name: 1 to 64 printable characters without "
        "blanks, not \"" +
        values["--recorder"] + "\"");
  if (!values.count("--host")) return Usage("--host is needed");
  std::string protocol = vistrelon::kProtocolHttp;
  // A blank --protocol is refused rather than left at http. ParseProtocol writes the canonical
  // name into protocol, which is later compared with a protocol written in the host.
  if (values.count("--protocol") && (vistrelon::Trim(values["--protocol"]).empty() ||
                                     !vistrelon::ParseProtocol(values["--protocol"], protocol)))
    return Usage("--protocol is http or rtsp, not \"" + values["--protocol"] + "\"");
  std::string recordMode = vistrelon::kRecordOff, keepDays = "0";
  if (values.count("--record") && !vistrelon::ParseRecordMode(values["--record"], recordMode))
    return Usage("--record is continuous, motion or off, not \"" + values["--record"] + "\"");
  if (values.count("--keep-days") && !vistrelon::ParseKeepDays(values["--keep-days"], keepDays))
    return Usage("--keep-days is a number of days from 0 (no limit) to 99999, not \"" +
                 values["--keep-days"] + "\"");
  // A scratch record for the five motion fields. Each given option is parsed through its member
  // pointer straight into its field; a field whose option is absent keeps what TCameraViewRec
  // starts with.
  vistrelon::TCameraViewRec motion;
  const struct {
    const char* option;
    bool (*parse)(const std::string&, std::string&);
    std::string vistrelon::TCameraViewRec::*field;
    const char* what;
  } motionOptions[] = {
      {"--sensitivity", vistrelon::ParseMotionSensitivity,
       &vistrelon::TCameraViewRec::MotionSensitivity, "a whole number from 1 to 10"},
      {"--min-area", vistrelon::ParseMotionMinArea, &vistrelon::TCameraViewRec::MotionMinArea,
       "a per cent from 0 to 100 with at most two decimals"},
      {"--zones", vistrelon::ParseMotionZones, &vistrelon::TCameraViewRec::MotionZones,
       "144 characters 0 or 1, one per cell of the 16 x 9 grid row by row"},
      {"--pre-record", vistrelon::ParsePreRecordSeconds,
       &vistrelon::TCameraViewRec::PreRecordSeconds, "a number of seconds from 0 to 60"},
      {"--post-record", vistrelon::ParsePostRecordSeconds,
       &vistrelon::TCameraViewRec::PostRecordSeconds, "a number of seconds from 0 to 3600"},
  };
  for (const auto& m : motionOptions)
    if (values.count(m.option) && !m.parse(values[m.option], motion.*m.field))
      return Usage(std::string(m.option) + " is " + m.what + ", not \"" + values[m.option] + "\"");
  // A host written as a URL is taken apart into the view's fields, as in the record editor;
  // a part given both ways must agree.
  vistrelon::HostField field;
  std::string hostProblem;
  // Reported once the texts of the user's language are loaded, below.
  const bool hostSplit = vistrelon::SplitHostField(values["--host"], field, hostProblem);
  // When the host cannot be split, the trimmed text is kept as the host. hostProblem is reported
  // only after the session starts.
  if (!hostSplit) field.host = vistrelon::Trim(values["--host"]);
  if (!field.protocol.empty()) {
    if (values.count("--protocol") && field.protocol != protocol)
      return Usage("the host says " + field.protocol + " but --protocol says " + protocol);
    protocol = field.protocol;
  }
  // For the user, inHost is hasUser rather than a non-empty name, so a user part present in the
  // host counts even when it is empty.
  const struct {
    const char* option;
    bool inHost;
    std::string value;
  } parts[] = {{"--port", !field.port.empty(), field.port},
               {"--path", !field.path.empty(), field.path},
               {"--extra", !field.query.empty(), field.query},
               {"--user", field.hasUser, field.user}};
  for (const auto& part : parts) {
    if (!part.inHost) continue;
    // An option given both ways must equal the host's part after trimming. part.option + 2 drops
    // the "--", giving e.g. the host says port "8080" but --port says "80".
    if (values.count(part.option) && vistrelon::Trim(values[part.option]) != part.value)
      return Usage("the host says " + std::string(part.option + 2) + " \"" + part.value +
                   "\" but " + part.option + " says \"" + values[part.option] + "\"");
    // Written back so that NormalizePort, WithPrefix and Trim below treat the host's part as if it
    // had been given as an option.
    values[part.option] = part.value;
  }
  if (field.hasPassword && passwordFromStdin)
    return Usage("the host holds a password and --password-stdin gives another");

  std::string password;
  if (passwordFromStdin) {
    // The first line of standard input, without its line end.
    std::getline(std::cin, password);
    // Strips the carriage return of a Windows line end. Empty input gives an empty password, which
    // is stored.
    if (!password.empty() && password.back() == '\r') password.pop_back();
  } else if (field.hasPassword) {
    // Taken into the password field, never the host; it was on the command line, though.
    password = field.password;
    // Only a warning: the view is still added with that password.
    std::fprintf(stderr,
                 "vistrelon-cli add-view: the password of --host was visible to every user of "
                 "this machine; --password-stdin keeps it off the command line\n");
  }

  vistrelon::TCameraViewRec view;
  view.Description = vistrelon::Trim(values["--description"]);
  view.HostName = field.host;
  // values[...] inserts an empty string for an option never given. So an absent --port gives the
  // default port, and absent --path, --extra, --user and --recorder give empty fields.
  view.Port = NormalizePort(values["--port"], protocol);
  view.Protocol = protocol;
  view.RecordMode = recordMode;
  view.KeepDays = keepDays;
  view.MotionSensitivity = motion.MotionSensitivity;
  view.MotionMinArea = motion.MotionMinArea;
  view.MotionZones = motion.MotionZones;
  view.PreRecordSeconds = motion.PreRecordSeconds;
  view.PostRecordSeconds = motion.PostRecordSeconds;
  view.Recorder = values["--recorder"];
  view.URLPath = WithPrefix(values["--path"], '/');
  view.ExtraInfo = WithPrefix(values["--extra"], '?');
  view.UserName = vistrelon::Trim(values["--user"]);
  view.Password = password;
  view.Enabled = values["--enabled"];
  view.DisplayInView1 = values["--view1"];
  view.StretchImage = values["--stretch"];
  // Only viewer 1 is set by option.
  view.DisplayInView2 = view.DisplayInView3 = view.DisplayInView4 = view.DisplayInView5 = "0";
  std::string secondStreamProblem;
  const bool secondStreamRead = vistrelon::ParseSecondStream(
      values["--second-stream"], view.SecondStream, secondStreamProblem);

  // Session first: the texts of the checks follow the user's language.
  DataSession session;
  // These checks run in this order, all before Open below, so invalid input never opens the
  // database. Only the first problem found is reported.
  if (const std::string problem = DescriptionProblem(view); !problem.empty())
    return InvalidInput(problem);
  if (!hostSplit) return InvalidInput(hostProblem);
  if (view.HostName.empty()) return InvalidInput("the host is empty");
  if (!secondStreamRead) return InvalidInput(secondStreamProblem);
  if (const std::string tooLong = ColumnLengthProblem(view); !tooLong.empty())
    return InvalidInput(tooLong);

  std::string error;
  if (!session.Open(error)) return Fail(error);
  // The model by name, without regard to case, as the editor's pick list finds it; no name:
  // the placeholder model.
  const std::string modelName =
      values.count("--model") ? vistrelon::Trim(values["--model"]) : vistrelon::kPlaceholderModel;
  if (!vistrelon::FindCameraModelKey(modelName, view.CameraGUID, error))
    return Fail("AddView exception: " + error);
  // A named model that is not found is an input error. Without --model the placeholder lookup is
  // not checked, so an empty model key would be inserted.
  if (view.CameraGUID.empty() && values.count("--model"))
    return InvalidInput("there is no camera model \"" + modelName + "\"");

  // A fresh key on each run, so running the same command twice adds two views.
  view.ViewGUID = vistrelon::ADS_NewGUID();
  if (!vistrelon::Exec_CA_VIEW_Ins_URL(view, error)) return Fail(error);
  std::printf("added view \"%s\" (key %s)\n", view.Description.c_str(), view.ViewGUID.c_str());
  return 0;
}

}  // namespace cli
