#include "services/Language.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>

#include "buildpaths/BuildPaths.h"
#include "services/IniFile.h"
#include "support/LanguageFixture.h"
#include "support/TestSupport.h"

namespace vistrelon {
namespace {

using LanguageTest = testsupport::EnglishLanguageTest;

TEST_F(LanguageTest, BuiltInEnglishTable) {
  EXPECT_EQ(FrameworkTextTable().size(), 181u);
  // 117 texts of the application, the 10 of a camera that is away, the protocol caption, the 3
  // of the capture codec choice, the 3 of the recorder's rows and column, the question before
  // closing recordings, Keep Aspect Ratio the 3 second lines of a failure of the desktop's
  // programs, the 2 of where recordings go the 4 of the tiles' status and greyed capture,
  // New Camera and the editor's word that a view was saved, the 22 of the player and the
  // timeline, the 18 of the second stream and of finding and adding ONVIF cameras, the 7 of
  // the motion zones and the 4 of motion events on the timeline.
  EXPECT_EQ(ApplicationTextTable().size(), 210u);
  // DESCRIPTION is registered twice with one text; PAN_TILT_ZOOM twice with two.
  EXPECT_EQ(DefaultTextCount(), 390u);
  struct Case {
    const char* key;
    const char* text;
  } cases[] = {
      {"~SYSTEM", "System"},
      {"~close_window", "Close Window"},
      {"CAMERA_LIST", "Camera List"},
      {"~MONDAY", "Monday"},
      {"~MAY_", "May"},
      {"~*NEW_RECORD*", "* New Record *"},
      {"~ERROR_NOTIFICATION", "Error Notificaton"},
      {"PAN_TILT_ZOOM", "Pan, Tilt, Zoom"},
      {"URL/IP_ADDRESS", "URL / IP Address"},
      {"URL_IP_ADDRESS:PORT_NUMBER", "URL / IP Address: Port"},
      {"DISPLAY_IN_VIEW_1", "Display In View 1"},
      {"~LIST_1", "List 1 -"},
      {"~REPORT_INFO_CAPTION",
       "Use this window to print or preview reports. Default print device:"},
      {"~EXIT_PROGRAM",
       "You have selected to exit this application, closing any associated windows without "
       "further prompting.\r\n\r\nPlease confirm your choice."},
      {"abc", "<LNGERR: abc>"},
      {"NO_SUCH_KEY_OF_20_CH", "<LNGERR: NO_SUCH_KEY_OF_>"},
      {"", "LNGERR"},
  };
  for (const auto& c : cases) EXPECT_EQ(Translate(c.key), c.text) << c.key;
}

TEST_F(LanguageTest, TranslationFileRules) {
  LoadLanguageText(
      "; comment line\r\n"
      "~SYSTEM\\EN=Not consulted\r\n"
      "~EXIT\\FR=***\r\n"
      "camera_start_capture\\fr=  D\xE9marrer la capture\r\n"
      "CAMERA_STOP_CAPTURE\\FR=Ligne 1 \\n Ligne 2 \\N Ligne 3\n"
      "CAMERA_STOP\\FR=A \\n \\n B \\t C\r"
      "CAMERA_STOP\\FR=second line of the same name\n"
      "NOT_A_KEY\\FR=dropped\n"
      "~CLOSE\\FR\n"
      "~CLOSE_WINDOW\\IT=Chiudi finestra\n");
  // Dropped: the comment, the unknown key and the line without "=".
  EXPECT_EQ(LoadedTextCount(), 7u);
  EXPECT_EQ(Translate("~SYSTEM"), "System");
  SetCurrentLanguage(
      "FR  Fran\xC3\xA7"
      "ais",
      false);
  EXPECT_EQ(GetCurrentLanguage(), "FR");
  struct Case {
    const char* key;
    const char* text;
  } cases[] = {
      {"~SYSTEM", "System"},                                     // no French line
      {"~EXIT", "Exit"},                                         // not yet translated
      {"CAMERA_START_CAPTURE", "  D\xC3\xA9marrer la capture"},  // read as Windows-1252
      {"CAMERA_STOP_CAPTURE", "Ligne 1\r\nLigne 2\r\nLigne 3"},
      {"CAMERA_STOP", "A\r\n\r\nB\tC"},  // the first line of a name wins
      {"~CLOSE_WINDOW", "Close Window"},
      {"NOT_A_KEY", "<LNGERR: NOT_A_KEY>"},
  };
  for (const auto& c : cases) EXPECT_EQ(Translate(c.key), c.text) << c.key;
  SetCurrentLanguage("it", false);
  EXPECT_EQ(Translate("~CLOSE_WINDOW"), "Chiudi finestra");
}

TEST_F(LanguageTest, LanguageCodes) {
  struct Case {
    const char* in;
    const char* code;
  } cases[] = {{"fr", "FR"}, {"French", "FR"}, {"de", "EN"}, {" F", "EN"}, {"sp", "SP"},
               {"es", "EN"}, {"", "EN"},       {"I", "EN"},  {"iT", "IT"}};
  for (const auto& c : cases) EXPECT_EQ(NormalizeLanguageCode(c.in), c.code) << c.in;
  std::vector<std::string> list{"stale"};
  ListLanguages(list);
  EXPECT_EQ(list, (std::vector<std::string>{"EN  English",
                                            "FR  Fran\xC3\xA7"
                                            "ais",
                                            "IT  Italiano", "SP  Espa\xC3\xB1ol"}));
}

TEST_F(LanguageTest, EscapesRoundTrip) {
  EXPECT_EQ(EscapeLanguageText("A\r\n\r\nB\tC"), "A \\n \\n B \\t C");
  EXPECT_EQ(UnescapeLanguageText("A \\n \\n B \\t C"), "A\r\n\r\nB\tC");
  // Every kind of line break counts as one.
  EXPECT_EQ(EscapeLanguageText("a\nb\rc\n\rd\r\ne"), "a \\n b \\n c \\n d \\n e");
  EXPECT_EQ(EscapeLanguageText("a\r\n\r\n\r\nb"), "a \\n \\n  \\n b");
  EXPECT_EQ(UnescapeLanguageText(EscapeLanguageText("x\r\n\r\n\r\ny")), "x\r\n\r\n\r\ny");
  EXPECT_EQ(UnescapeLanguageText("no\\nescape"), "no\\nescape");  // needs the spaces
}

TEST_F(LanguageTest, StoredChoiceIsPerUserAndSurvivesARestart) {
  SetCurrentLanguage("SP  Espa\xC3\xB1ol", true);
  IniFile profile;
  profile.Load(GetLanguageProfileFileName());
  EXPECT_EQ(GetLanguageProfileFileName(), config_.Path() + "vistrelon/profile.ini");
  EXPECT_EQ(profile.ReadString("~vistrelon", "LANG_CURRENT", ""), "SP");
  // A new process: nothing cached, the stored choice is read.
  LanguageFinalize();
  LanguageInitialize();
  EXPECT_EQ(GetCurrentLanguage(), "SP");
  // An unknown stored code reads as English and is not written back.
  ASSERT_TRUE(WriteIniString(GetLanguageProfileFileName(), "~vistrelon", "LANG_CURRENT", "de"));
  LanguageFinalize();
  LanguageInitialize();
  EXPECT_EQ(GetCurrentLanguage(), "EN");
  profile.Load(GetLanguageProfileFileName());
  EXPECT_EQ(profile.ReadString("~vistrelon", "LANG_CURRENT", ""), "de");
}

TEST_F(LanguageTest, MissingTranslationFileLeavesEnglish) {
  LoadLanguageFile(config_.Path() + "none.LNG");
  EXPECT_EQ(LoadedTextCount(), 0u);
  SetCurrentLanguage("FR", false);
  EXPECT_EQ(Translate("~SYSTEM"), "System");
}

// The shipped file has a French, Italian and Spanish text for every key.
TEST_F(LanguageTest, ShippedTranslationFileIsComplete) {
  const std::string file = std::string(buildpaths::SourceDir()) + "/data/~vistrelon.LNG";
  std::ifstream in(file, std::ios::binary);
  ASSERT_TRUE(in) << file;
  std::ostringstream bytes;
  bytes << in.rdbuf();
  LoadLanguageFile(file);
  std::set<std::string> keys;
  for (const auto* table : {&FrameworkTextTable(), &ApplicationTextTable()})
    for (const auto& e : *table) keys.insert(e.key);
  EXPECT_EQ(LoadedTextCount(), keys.size() * 3);
  for (const char* language : {"FR", "IT", "SP"}) {
    SetCurrentLanguage(language, false);
    int same = 0;
    for (const auto& key : keys) {
      const std::string text = Translate(key);
      EXPECT_EQ(text.find("LNGERR"), std::string::npos) << key;
      SetCurrentLanguage("EN", false);
      const std::string english = Translate(key);
      SetCurrentLanguage(language, false);
      same += text == english;
      // Line breaks of the English text are kept.
      EXPECT_EQ(english.find("\r\n") == std::string::npos, text.find("\r\n") == std::string::npos)
          << language << " " << key;
    }
    // Some words are the same in every language ("OK", "ID", "Port"), most are not.
    EXPECT_LT(same, 40) << language;
  }
  SetCurrentLanguage("FR", false);
  EXPECT_EQ(Translate("~SYSTEM"), "Syst\xC3\xA8me");
}

}  // namespace
}  // namespace vistrelon
