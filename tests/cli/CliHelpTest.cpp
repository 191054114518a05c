// vistrelon-cli COMMAND --help prints that command's usage on standard output and does nothing
// else.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "buildpaths/BuildPaths.h"
#include "support/TestSupport.h"

namespace {

// Runs the tool in a home of its own; only its standard output is kept.
int Cli(const testsupport::TempDir& home, const std::vector<std::string>& args,
        std::string& output) {
  std::vector<std::string> argv = {"sh",
                                   "-c",
                                   "\"$@\" 2>/dev/null",
                                   "sh",
                                   "env",
                                   "VISTRELON_HOME=" + home.Path(),
                                   buildpaths::Cli()};
  argv.insert(argv.end(), args.begin(), args.end());
  return testsupport::RunCommand(argv, output);
}

const char* const kCommands[] = {"probe",     "views",      "add-view", "update-models", "db",
                                 "record",    "recordings", "recorder", "export",        "discover",
                                 "add-onvif", "rediscover", "events",   "user"};

TEST(CliHelp, EveryCommandPrintsItsOwnUsage) {
  testsupport::TempDir home;
  for (const char* command : kCommands) {
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{command, "--help"},
                                               {command, "-h"},
                                               {"help", command},
                                               {command, "--host", "x", "--help"}}) {
      const std::string call = args[0] + " " + args[1];
      std::string out;
      EXPECT_EQ(Cli(home, args, out), 0) << call;
      EXPECT_EQ(out.rfind(std::string("usage: vistrelon-cli ") + command + " ", 0), 0u)
          << call << ":\n"
          << out;
      EXPECT_NE(out.find(std::string("\n  ") + command + " "), std::string::npos) << out;
      for (const char* other : kCommands) {
        if (std::string(other) == command) continue;
        EXPECT_EQ(out.find(std::string("\n  ") + other + " "), std::string::npos)
            << call << " shows " << other;
      }
    }
  }
  std::string out;
  ASSERT_EQ(Cli(home, {"record", "--help"}, out), 0);
  EXPECT_NE(out.find("URLs take the form"), std::string::npos) << "commands on a URL say its form";
}

TEST(CliHelp, HelpDoesNothingElseAndUnknownCommandsStayErrors) {
  testsupport::TempDir home;
  std::string out;
  ASSERT_EQ(Cli(home, {"add-view", "--description", "Gate", "--host", "h", "--help"}, out), 0);
  EXPECT_FALSE(std::filesystem::exists(home.Path() + "Data")) << "no database was touched";
  EXPECT_EQ(Cli(home, {"help", "nothing"}, out), 2);
  EXPECT_EQ(Cli(home, {"nothing", "--help"}, out), 2);
  ASSERT_EQ(Cli(home, {"--help"}, out), 0);
  for (const char* command : kCommands)
    EXPECT_NE(out.find(std::string("\n  ") + command + " "), std::string::npos) << command;
}

}  // namespace
