// The command run at each motion event: a real shell script as the command, started without a
// shell, its arguments read back from what it wrote.
#include "recorder/MotionCommand.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "services/AppSettings.h"
#include "services/ErrorLog.h"
#include "services/SettingsStore.h"
#include "services/WallClock.h"
#include "support/TestSupport.h"

namespace vistrelon {
namespace {

class MotionCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::ClearErrorLog();
    TPSysToolsFinalize();
    TPSysToolsInitialize();
  }
  void TearDown() override { TPSysToolsFinalize(); }

  // A script at path with the body; executable.
  std::string Script(const std::string& name, const std::string& body) {
    const std::string path = home_.Path() + name;
    std::ofstream(path) << "#!/bin/sh\n" << body;
    ::chmod(path.c_str(), 0700);
    return path;
  }
  template <typename Condition>
  static bool WaitFor(Condition condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!condition()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
  }
  static std::string Log() { return testsupport::ReadFile(GetErrorLogName()); }

  testsupport::TempDir home_;
  testsupport::ScopedEnv env_{"VISTRELON_HOME", home_.Path()};
};

TEST_F(MotionCommandTest, EachEventRunsTheCommandOnceWithItsThreeArgumentsAsTheyAre) {
  const std::string out = home_.Path() + "args.txt";
  // One line per argument, each run after the other.
  const std::string script = Script("notify.sh", "for a in \"$@\"; do printf '%s\\n' \"$a\" >> '" +
                                                     out + "'; done\necho -- >> '" + out + "'\n");
  MotionCommand command({script, 10});
  EXPECT_TRUE(command.Enabled());
  // 2024-03-05 14:00:01.9 UTC.
  const std::int64_t start = 1709647201900;
  const std::string odd = "Gate; rm -rf / $(id) `x` 'q' \"d\" * \\ & | > <";
  std::string error;
  ASSERT_TRUE(command.Run("Front door", start, "/rec/A B/16-00-01.jpg", error)) << error;
  ASSERT_TRUE(WaitFor([&] { return command.Running() == 0; }));
  ASSERT_TRUE(command.Run(odd, start + 60000, "/rec/$HOME/x.jpg", error)) << error;
  ASSERT_TRUE(WaitFor([&] { return command.Running() == 0; }));
  const std::string expected =
      "Front door\n" + LocalTimeText(start, "%Y-%m-%dT%H:%M:%S") + "\n/rec/A B/16-00-01.jpg\n--\n" +
      odd + "\n" + LocalTimeText(start + 60000, "%Y-%m-%dT%H:%M:%S") + "\n/rec/$HOME/x.jpg\n--\n";
  EXPECT_EQ(testsupport::ReadFile(out), expected);
  EXPECT_EQ(Log().find("MotionCommand"), std::string::npos) << Log();
}

TEST_F(MotionCommandTest, AHangingCommandIsEndedAtItsLimitAndTheCallerNeverWaits) {
  const std::string pidFile = home_.Path() + "child.pid";
  // It starts a child of its own that hangs too: the whole group ends.
  const std::string script = Script("hang.sh", "sleep 1000 &\necho $! > '" + pidFile + "'\nwait\n");
  MotionCommand command({script, 1});
  std::string error;
  const auto before = std::chrono::steady_clock::now();
  ASSERT_TRUE(command.Run("Gate", WallClockMs(), "/x.jpg", error)) << error;
  // Back at once: the command hangs for 1000 s.
  EXPECT_EQ(command.Running(), 1);
  ASSERT_TRUE(WaitFor([&] { return command.Running() == 0; }));
  EXPECT_GE(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(900));
  EXPECT_NE(Log().find("MotionCommand: \"" + script + "\" ran longer than 1 s and was ended"),
            std::string::npos)
      << Log();
  const std::string pid = testsupport::ReadFile(pidFile);
  ASSERT_FALSE(pid.empty());
  // The grandchild went with the group (a zombie until init reaps it counts as gone too).
  EXPECT_TRUE(WaitFor([&] {
    const std::string stat =
        testsupport::ReadFile("/proc/" + std::to_string(std::stoi(pid)) + "/stat");
    return stat.empty() || stat.find(") Z ") != std::string::npos;
  }));
}

TEST_F(MotionCommandTest, FailuresAreLogged) {
  struct Case {
    std::string command;
    std::string logged;
    bool starts;
  } cases[] = {
      {home_.Path() + "no-such-program",
       "MotionCommand: cannot start \"" + home_.Path() + "no-such-program\" for Gate: ", false},
      {Script("fails.sh", "exit 3\n"), "\" ended with status 3", true},
      {Script("killed.sh", "kill -TERM $$\n"), "\" was ended by signal 15", true},
  };
  for (const auto& c : cases) {
    MotionCommand command({c.command, 10});
    std::string error;
    EXPECT_EQ(command.Run("Gate", WallClockMs(), "/x.jpg", error), c.starts) << c.command;
    if (!c.starts) {
      EXPECT_EQ(error.rfind("MotionCommand exception: cannot start", 0), 0u) << error;
    }
    EXPECT_TRUE(WaitFor([&] { return Log().find(c.logged) != std::string::npos; }))
        << c.command << "\n"
        << Log();
  }
  // No command set: nothing runs, nothing fails.
  MotionCommand none({"", 10});
  std::string error;
  EXPECT_FALSE(none.Enabled());
  EXPECT_TRUE(none.Run("Gate", WallClockMs(), "/x.jpg", error));
  EXPECT_EQ(none.Running(), 0);
}

TEST_F(MotionCommandTest, SettingsComeFromTheMotionSection) {
  EXPECT_EQ(ReadMotionCommandSettings().command, "");
  EXPECT_EQ(ReadMotionCommandSettings().limitSeconds, 10);
  WriteSetting("Motion", "Command", " /usr/local/bin/notify ");
  WriteSetting("Motion", "CommandSeconds", "30");
  EXPECT_EQ(ReadMotionCommandSettings().command, "/usr/local/bin/notify");
  EXPECT_EQ(ReadMotionCommandSettings().limitSeconds, 30);
  for (const char* bad : {"0", "3601", "ten", "-5"}) {
    WriteSetting("Motion", "CommandSeconds", bad);
    EXPECT_EQ(ReadMotionCommandSettings().limitSeconds, 10) << bad;
  }
}

}  // namespace
}  // namespace vistrelon
