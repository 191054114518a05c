/*
 * Tests MAPI_MapiSendMail and EMailTechSupport against a fake xdg-email placed first on PATH,
 * which records its arguments and exits with a chosen status. Subject, body, attachments and
 * recipients become the arguments of one run, in this order: --utf8, --subject, --body, one
 * --attach per file, then the addresses. Wrong counts and addresses that look like options are
 * refused before any program starts. Exit statuses map to error texts. A program still running
 * after the wait counts as sent, and no program on PATH counts as cancelled.
 */
#include "services/MailSender.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "services/ErrorLog.h"
#include "services/RegIni.h"
#include "services/SettingsStore.h"
#include "support/TestSupport.h"

namespace vistrelon {
namespace {

// Puts a recording xdg-email first on PATH: it writes each argument on a line of its own
// (line breaks inside an argument shown as \n) and exits with $XDG_EMAIL_EXIT.
class RecordingMailProgram {
 public:
  // Members are initialized in declaration order, so dir_ exists before its Path() is used here;
  // an unset PATH is treated as empty.
  RecordingMailProgram()
      : path_("PATH", dir_.Path() + ":" + (std::getenv("PATH") ? std::getenv("PATH") : "")),
        exit_("XDG_EMAIL_EXIT", "0") {
    std::ofstream script(dir_.Path() + "xdg-email");
    // sed joins the lines of one argument with a literal "\n", so each argument fills exactly one
    // line of the args file; ">>" appends across calls.
    script
        << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" | sed ':a;N;$!ba;s/\\n/\\\\n/g' "
           ">> \""
        << dir_.Path() << "args\"; done\nexit ${XDG_EMAIL_EXIT:-0}\n";
    script.close();
    ::chmod((dir_.Path() + "xdg-email").c_str(), 0755);
  }
  // A missing args file gives an empty vector, which is how the tests see that no mail program
  // ran.
  std::vector<std::string> Args() const {
    std::ifstream in(dir_.Path() + "args");
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  const std::string& Folder() const { return dir_.Path(); }

 private:
  testsupport::TempDir dir_;
  testsupport::ScopedEnv path_;
  testsupport::ScopedEnv exit_;  // set again by a test for another exit status
};

TEST(MailSender, HandsTheMailToTheMailProgram) {
  RecordingMailProgram mail;
  // Starts true so the test can see the call clear it.
  bool cancelled = true;
  std::string error;
  // The subject with "; rm -rf /" arrives as one argument. The empty first attachment name is
  // dropped, so only one --attach appears.
  ASSERT_TRUE(MAPI_MapiSendMail("Subject; rm -rf /", "Line 1\r\nLine 2",
                                {MakeMailRecipient("Support", "help@example.com")},
                                {"", mail.Folder() + "args"}, true, cancelled, error))
      << error;
  EXPECT_FALSE(cancelled);
  // The body's "\r\n" reaches the program as a single line break, shown as \n, with no carriage
  // return left.
  EXPECT_EQ(mail.Args(), (std::vector<std::string>{"--utf8", "--subject", "Subject; rm -rf /",
                                                   "--body", "Line 1\\nLine 2", "--attach",
                                                   mail.Folder() + "args", "help@example.com"}));
}

TEST(MailSender, CountsAndFailuresGiveTheirTexts) {
  RecordingMailProgram mail;
  bool cancelled = false;
  std::string error;
  EXPECT_FALSE(MAPI_MapiSendMail("s", "b", {}, {}, true, cancelled, error));
  EXPECT_EQ(error, "MAPI_MapiSendMail exception: Invalid recipient count (0, or too many items).");
  EXPECT_TRUE(mail.Args().empty()) << "no mail program opens";
  // 129 recipients are refused with the same text as zero.
  std::vector<TMailRecipient> many(129, MakeMailRecipient("x", "x@example.com"));
  EXPECT_FALSE(MAPI_MapiSendMail("s", "b", many, {}, true, cancelled, error));
  EXPECT_EQ(error, "MAPI_MapiSendMail exception: Invalid recipient count (0, or too many items).");
  std::vector<std::string> files(129, "/etc/hostname");
  // With 20 empty names in front of the 129 files the list is still refused.
  files.insert(files.begin(), 20, "");
  EXPECT_FALSE(MAPI_MapiSendMail("s", "b", {MakeMailRecipient("x", "x@example.com")}, files, true,
                                 cancelled, error));
  EXPECT_EQ(error, "MAPI_MapiSendMail exception: Invalid attachment count (too many items).");
  EXPECT_FALSE(MAPI_MapiSendMail("s", "b", {MakeMailRecipient("x", "--attach=/etc/shadow")}, {},
                                 true, cancelled, error))
      << "an address that looks like an option never reaches the command line";
  // None of the refused calls wrote anything, so the args file still does not exist.
  EXPECT_TRUE(mail.Args().empty());

  struct Case {
    const char* exit;
    bool ok;
    bool cancelled;
    const char* text;
  } cases[] = {
      {"2", false, false, "The specified attachment was not found; no message was sent."},
      {"5", false, false, "The specified attachment could not be opened; no message was sent."},
      {"4", false, false, "One or more unspecified errors occurred; no message was sent."},
      // xdg-email is there, but no mail program to hand the mail to.
      {"3", false, false, "One or more unspecified errors occurred; no message was sent."},
  };
  // The fake reads XDG_EMAIL_EXIT on each run. Statuses 2 and 5 map to the attachment texts, 3 and
  // 4 to the general text, and cancelled stays false throughout.
  for (const auto& c : cases) {
    ::setenv("XDG_EMAIL_EXIT", c.exit, 1);
    // Cleared each pass so that a success can be seen as an empty error.
    error.clear();
    EXPECT_EQ(MAPI_MapiSendMail("s", "b", {MakeMailRecipient("x", "x@example.com")}, {}, true,
                                cancelled, error),
              c.ok)
        << c.exit;
    EXPECT_EQ(cancelled, c.cancelled) << c.exit;
    EXPECT_EQ(error, c.ok ? "" : std::string("MAPI_MapiSendMail exception: ") + c.text);
  }
  // MapiErrorText has its own "MAPI: " wording, separate from the exception texts above.
  EXPECT_EQ(MapiErrorText(4), "MAPI: An unexpected error occurred while attempting to send mail.");
}

TEST(MailSender, AMailProgramStillOpenAfterTheWaitHasTheMail) {
  testsupport::TempDir bin;
  // "exec sleep 30" keeps the mail program running past the wait, which counts as a success, not a
  // cancel.
  std::ofstream(bin.Path() + "xdg-email") << "#!/bin/sh\nexec sleep 30\n";
  ::chmod((bin.Path() + "xdg-email").c_str(), 0755);
  const testsupport::ScopedEnv path("PATH", bin.Path() + ":" + std::getenv("PATH"));
  bool cancelled = true;
  std::string error;
  const bool ok = MAPI_MapiSendMail("s", "b", {MakeMailRecipient("x", "x@example.com")}, {}, true,
                                    cancelled, error);
  EXPECT_TRUE(ok) << error;
  EXPECT_FALSE(cancelled);
}

TEST(MailSender, NoMailProgramCountsAsCancelled) {
  testsupport::TempDir empty;
  // PATH holds only an empty folder, so no xdg-email can be found; that returns true with
  // cancelled set rather than an error.
  const testsupport::ScopedEnv path("PATH", empty.Path());
  bool cancelled = false;
  std::string error;
  const bool ok = MAPI_MapiSendMail("s", "b", {MakeMailRecipient("x", "x@example.com")}, {}, true,
                                    cancelled, error);
  EXPECT_TRUE(ok);
  EXPECT_TRUE(cancelled);
}

TEST(EMailTechSupport, SendsTheReportToTheConfiguredMailboxWithTheErrorLog) {
  testsupport::TempDir home;
  // A fresh home together with ClearErrorLog means no error log exists yet, so the first report
  // goes without an attachment.
  const testsupport::ScopedEnv env("VISTRELON_HOME", home.Path());
  testsupport::ClearErrorLog();
  RecordingMailProgram mail;
  std::string error;
  ASSERT_TRUE(EMailTechSupport(error)) << error;
  auto args = mail.Args();
  // With --utf8 first, args[2] is the subject and args[4] the body.
  ASSERT_GE(args.size(), 6u);
  EXPECT_EQ(args[2], "Vistrelon: Support Issue");
  EXPECT_EQ(args[4].rfind("<Your Comments Here...>\\n\\n", 0), 0u) << args[4];
  EXPECT_NE(args[4].find("test_services"), std::string::npos) << "the module report: " << args[4];
  EXPECT_NE(args[4].find("PLATFORM"), std::string::npos) << args[4];
  // Without a MailTo setting the report goes to kDefaultSupportMailbox.
  EXPECT_EQ(args.back(), kDefaultSupportMailbox);
  EXPECT_EQ(std::count(args.begin(), args.end(), "--attach"), 0) << "no error log yet";

  WriteErrorLog("Something failed");
  RegIni settings(RegIni::Mode::kIni, GetSettingsFileName());
  // After an error is logged and a MailTo value is stored in the settings file, the next report
  // goes to that address with the log attached exactly once.
  Reg_WriteKeyValue(settings, "", "Support", "help@example.org", "MailTo");
  // The earlier recording is removed so that Args() holds only the second run.
  std::remove((mail.Folder() + "args").c_str());
  ASSERT_TRUE(EMailTechSupport(error)) << error;
  args = mail.Args();
  EXPECT_EQ(args.back(), "help@example.org");
  ASSERT_EQ(std::count(args.begin(), args.end(), "--attach"), 1);
  EXPECT_NE(std::find(args.begin(), args.end(), GetErrorLogName()), args.end());
}

}  // namespace
}  // namespace vistrelon
