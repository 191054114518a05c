// The main window's commands that open the other windows of the program: the camera list as a
// printed report, the footage browser and the support mail.
#include <QAction>
#include <QPrinter>
#include <QRegularExpression>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "MainWindowTestSupport.h"
#include "app/TformMain.h"
#include "app/TformPlayAVIFile.h"
#include "app/TformViewParent.h"
#include "data/camera/CameraDb.h"
#include "framework/TCustomReport.h"
#include "framework/Tlform_VPE.h"
#include "services/AppSettings.h"
#include "services/ErrorLog.h"
#include "services/MailSender.h"
#include "services/RegIni.h"
#include "support/CameraViews.h"
#include "support/GuiTestSupport.h"

namespace vistrelon {
namespace {

using testsupport::RunCommand;

class MainWindowCommandsTest : public testsupport::MainWindowTestBase {
 protected:
  void SetUp() override {
    MainWindowTestBase::SetUp();
    OpenDatabase();
  }
  void TearDown() override {
    // The print test's chooser captures a local path by reference, so it is cleared here, before
    // the base teardown, to keep later tests from calling it after that local is gone.
    Tlform_VPE::SetPrinterChooser(nullptr);
    MainWindowTestBase::TearDown();
  }
};

// Two views, the second disabled and with an empty URL path, so the report has cells with no
// value.
TEST_F(MainWindowCommandsTest, PrintListingPreviewsTheCameraListInLandscapeAndPrintsItToPdf) {
  AddView("Front Door", "1", "192.168.1.20", "80", "/video.mjpg");
  AddView("Garage", "0", "garage-cam", "8080", "");
  TformMain* main = Open();
  ASSERT_TRUE(main->actPrintPrintListing->isEnabled());
  // The command opens the report preview, which is then looked up among the open forms by its
  // report id.
  main->actPrintPrintListing->trigger();
  auto* preview = qobject_cast<Tlform_VPE*>(
      FindFormByParam("Tlform_VPE", "REPORT_ID_STR", "PREVIEW_CAMERA_URLS", true, ";"));
  ASSERT_NE(preview, nullptr);
  EXPECT_EQ(preview->windowTitle(), "Report - Preview Camera URL's");
  EXPECT_EQ(preview->Printer()->pageLayout().orientation(), QPageLayout::Landscape);
  const TCustomReport* report = preview->Report();
  EXPECT_EQ(report->ColumnTitles(),
            QStringList({"Description", "Enabled", "Host Name", "Port", "URL Path", "View In #1",
                         "Protocol", "Recording Mode", "Recording Now"}));
  // Column 1 holds the Enabled flag, which the report centres like the grid does.
  EXPECT_EQ(report->ColumnAlignments()[1], kReportAlignCenter);
  ASSERT_EQ(report->Rows().size(), 2u);
  // Garage was added with enabled "0" and an empty path, so those cells hold a single space, while
  // its View In #1 cell carries a bullet.
  EXPECT_EQ(report->Rows()[1], QStringList({"Garage", " ", "garage-cam", "8080", " ",
                                            QString(QChar(0x2022)), "http", "off", " "}))
      << "cells without a value are one blank, so no column shifts";

  // A second print while the preview is open shows that preview again. (The preview belongs to
  // the main window, so the window system counts the main window active with it: wait for the
  // application's own view.)
  main->activateWindow();
  // The print command must start from the main window, so wait until the application itself
  // reports it active before triggering again.
  ASSERT_TRUE(QTest::qWaitFor([main] { return QApplication::activeWindow() == main; }));
  main->actPrintPrintListing->trigger();
  EXPECT_TRUE(QTest::qWaitFor([preview] { return QApplication::activeWindow() == preview; }))
      << "the open preview comes forward";
  // Counting every open preview form proves that the second print brought back the first preview
  // instead of opening another.
  int previews = 0;
  for (auto* form : Tlform::OpenForms()) previews += qobject_cast<Tlform_VPE*>(form) ? 1 : 0;
  EXPECT_EQ(previews, 1);

  // The rest of the test reads the PDF with pdfinfo and pdftotext, so it is skipped where those
  // programs are absent.
  SKIP_WITHOUT_PEER(testsupport::HaveProgram("pdftotext"), "poppler-utils are not installed");
  testsupport::TempDir files;
  const std::string pdf = files.Path() + "cameras.pdf";
  // The chooser stands in for the print dialog: it sends the output to a PDF file in the temp
  // folder and returns true to accept.
  Tlform_VPE::SetPrinterChooser([&](QPrinter& printer, QWidget*) {
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(pdf));
    return true;
  });
  ActivateWindow(preview);
  ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == preview; }));
  preview->actPrintPrintContents->trigger();
  std::string info, text;
  ASSERT_EQ(RunCommand({"pdfinfo", pdf}, info), 0) << info;
  EXPECT_TRUE(QRegularExpression("Pages:\\s+1\\n").match(QString::fromStdString(info)).hasMatch())
      << info;
  // The first page figure is larger than the second, so the PDF page is wider than tall, matching
  // the landscape layout checked on the preview.
  EXPECT_NE(info.find("792 x 612 pts"), std::string::npos) << info;
  // -raw keeps the text in content stream order, so the header words come out in sequence, and "1
  // / 1" is the page footer.
  ASSERT_EQ(RunCommand({"pdftotext", "-raw", pdf, "-"}, text), 0) << text;
  for (const char* expected :
       {"Preview Camera URL's", "Description Enabled Host Name Port", "URL Path View In #1",
        "Front Door", "192.168.1.20", "/video.mjpg", "garage-cam 8080", "1 / 1"})
    EXPECT_NE(text.find(expected), std::string::npos) << expected << " in\n" << text;
  // No step of preview, reuse or printing may show a message.
  EXPECT_TRUE(dialogs_.messages.empty());
}

TEST_F(MainWindowCommandsTest, ListCapturedFootageOpensOneBrowser) {
  TformMain* main = Open();
  ASSERT_TRUE(main->actViewListCapturedFootage->isEnabled());
  main->actViewListCapturedFootage->trigger();
  auto* browser = qobject_cast<TformPlayAVIFile*>(FindFormByName("formPlayAVIFile"));
  ASSERT_NE(browser, nullptr);
  // The browser reports back to the window whose command opened it.
  EXPECT_EQ(browser->GetNotifyHandle(), main);
  ASSERT_TRUE(ShowActive(main));
  main->actViewListCapturedFootage->trigger();
  // A second trigger from the main window must activate the existing browser, and the count below
  // shows no second one was opened.
  EXPECT_TRUE(QTest::qWaitForWindowActive(browser)) << "the open browser comes forward";
  int browsers = 0;
  for (auto* form : Tlform::OpenForms()) browsers += qobject_cast<TformPlayAVIFile*>(form) ? 1 : 0;
  EXPECT_EQ(browsers, 1);
}

TEST_F(MainWindowCommandsTest, TheCameraViewerOpensTheFootageBrowserToo) {
  TformMain* main = Open();
  TformViewParent* viewer = ShowForm_ViewParent(main, 1);
  ASSERT_NE(viewer, nullptr);
  ASSERT_TRUE(ShowActive(viewer));
  ASSERT_TRUE(viewer->actViewPlayCapturedFootage->isEnabled());
  viewer->actViewPlayCapturedFootage->trigger();
  auto* browser = qobject_cast<TformPlayAVIFile*>(FindFormByName("formPlayAVIFile"));
  ASSERT_NE(browser, nullptr);
  // Opened from the camera viewer, the browser's notify handle is that viewer rather than the main
  // window.
  EXPECT_EQ(browser->GetNotifyHandle(), viewer);
}

// The mail program is a script on PATH that records what it was handed.
class SupportMailTest : public MainWindowCommandsTest {
 protected:
  // A temp folder is put first on PATH, holding an xdg-email script that writes each argument,
  // followed by a "--" line, to handed.txt and exits with the number in the status file, or 0 when
  // that file is absent.
  void SetUp() override {
    MainWindowCommandsTest::SetUp();
    const char* path = std::getenv("PATH");
    // getenv returns null when PATH is unset, and an empty string is saved in that case so the
    // restore still has a value.
    savedPath_ = path ? path : "";
    ::setenv("PATH", (bin_.Path() + ":" + savedPath_).c_str(), 1);
    std::ofstream script(bin_.Path() + "xdg-email");
    script << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n--\\n' \"$a\"; done > '" << bin_.Path()
           << "handed.txt'\nexit $(cat '" << bin_.Path() << "status' 2>/dev/null || echo 0)\n";
    script.close();
    // Without the execute bit from owner_all the shell could not start the script.
    std::filesystem::permissions(bin_.Path() + "xdg-email", std::filesystem::perms::owner_all);
  }
  void TearDown() override {
    ::setenv("PATH", savedPath_.c_str(), 1);
    MainWindowCommandsTest::TearDown();
  }
  // The arguments the mail program was started with.
  std::vector<std::string> Handed() {
    // Lines are joined with newlines until a "--" line closes the argument, so a multi-line body
    // comes back whole: the lines "a", "", "b", "--" give "a\n\nb". With no handed.txt the list is
    // empty.
    std::ifstream in(bin_.Path() + "handed.txt");
    std::vector<std::string> args;
    std::string line, arg;
    while (std::getline(in, line)) {
      if (line == "--") {
        args.push_back(arg);
        arg.clear();
      } else {
        arg += (arg.empty() ? "" : "\n") + line;
      }
    }
    return args;
  }
  // The script reads this file when it exits, so the status must be written before the command is
  // triggered.
  void SetExitStatus(int status) { std::ofstream(bin_.Path() + "status") << status; }

  testsupport::TempDir bin_;
  std::string savedPath_;
};

TEST_F(SupportMailTest, TheSupportMailCarriesTheModuleReportAndTheErrorLog) {
  WriteSetting("Support", "MailTo", "help@example.org");
  WriteErrorLog("An earlier failure");
  TformMain* main = Open();
  ASSERT_TRUE(main->actHelpEMailTechSupport->isEnabled());
  main->actHelpEMailTechSupport->trigger();
  const auto args = Handed();
  // The expected order is three flags with the subject, the body pair, the attachment pair, and
  // the recipient last.
  ASSERT_GE(args.size(), 8u);
  EXPECT_EQ(std::vector<std::string>(args.begin(), args.begin() + 3),
            std::vector<std::string>({"--utf8", "--subject", "Vistrelon: Support Issue"}));
  EXPECT_EQ(args[3], "--body");
  // rfind with position 0 tests that the body starts with the placeholder for the user's comments.
  EXPECT_EQ(args[4].rfind("<Your Comments Here...>\n\n", 0), 0u) << args[4];
  EXPECT_NE(args[4].find("SQLite"), std::string::npos) << "the module report: " << args[4];
  EXPECT_EQ(args[5], "--attach");
  EXPECT_EQ(args[6], GetErrorLogName());
  EXPECT_EQ(args.back(), "help@example.org");
  EXPECT_TRUE(dialogs_.messages.empty());
}

TEST_F(SupportMailTest, AFailureOfTheMailProgramIsShownAndLogged) {
  TformMain* main = Open();
  // A nonzero exit of the mail program yields exactly one dialog, holding the logged error
  // followed by the manual fallback text.
  SetExitStatus(2);
  main->actHelpEMailTechSupport->trigger();
  ASSERT_EQ(dialogs_.messages.size(), 1u);
  const std::string expected =
      "EMailTechSupport exception: MAPI_MapiSendMail exception: The specified attachment was not "
      "found; no message was sent.";
  EXPECT_EQ(dialogs_.messages[0],
            expected + "\r\nNo mail program could take the message. Write to " +
                GetSupportMailbox() + " and attach the file " + GetErrorLogName() + ".");
  EXPECT_NE(ErrorLogText().find(expected), std::string::npos);

  // Without any mail program the mail counts as cancelled: nothing is shown.
  std::filesystem::remove(bin_.Path() + "xdg-email");
  ::setenv("PATH", bin_.Path().c_str(), 1);
  main->actHelpEMailTechSupport->trigger();
  EXPECT_EQ(dialogs_.messages.size(), 1u);
}

}  // namespace
}  // namespace vistrelon
