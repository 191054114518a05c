/*
 * Checks the one-line text a viewer tile shows while its camera is away, as OutageText builds it
 * from an Outage and a steady-clock time. Each case builds an Outage through Away and compares the
 * English text. A case with a picture seen names the time of that picture, and a case without one
 * names the end reason instead. Waiting cases add the seconds left until retryAt. The French
 * language file is then loaded and three of the same cases are checked again.
 */
#include "app/ConnectionTexts.h"

#include <gtest/gtest.h>

#include "buildpaths/BuildPaths.h"
#include "services/Language.h"
#include "support/LanguageFixture.h"
#include "support/TestSupport.h"

namespace vistrelon {
namespace {

using namespace std::chrono_literals;

using ConnectionTextsTest = testsupport::EnglishLanguageTest;

// Every outage gets the same last picture time, 02:13:05 local time, which is the time each "No
// picture since" text shows. retryAt defaults to an empty time point, and the Trying and GaveUp
// cases leave it that way.
Outage Away(OutageState state, EndInfo end, bool hadPicture,
            std::chrono::steady_clock::time_point retryAt = {}) {
  Outage o;
  o.state = state;
  o.end = std::move(end);
  o.hadPicture = hadPicture;
  o.lastPicture = testsupport::LocalDate(2024, 3, 5, 2) + 13min + 5s;
  o.retryAt = retryAt;
  return o;
}

TEST_F(ConnectionTextsTest, WhatATileShowsWhileItsCameraIsAway) {
  // One time point serves both to build retryAt and to call OutageText, so the seconds left are
  // exact. For example, now + 7500ms shows as "8 s", and a retryAt already past (now - 1s) drops
  // the count and leaves only "reconnecting".
  const auto now = std::chrono::steady_clock::now();
  const struct {
    Outage outage;
    const char* text;
  } cases[] = {
      {Away(OutageState::None, {}, true), ""},
      {Away(OutageState::Waiting, {EndReason::NetworkError, 0, "reset"}, true, now + 8s),
       "No picture since 02:13:05 - reconnecting in 8 s"},
      {Away(OutageState::Waiting, {EndReason::Silence, 0, ""}, true, now + 7500ms),
       "No picture since 02:13:05 - reconnecting in 8 s"},
      {Away(OutageState::Waiting, {EndReason::NetworkError, 0, ""}, false, now + 1s),
       "No picture: refused or unreachable - reconnecting in 1 s"},
      {Away(OutageState::Waiting, {EndReason::HttpStatus, 503, ""}, false, now + 2s),
       "No picture: HTTP status 503 - reconnecting in 2 s"},
      {Away(OutageState::Waiting, {EndReason::HttpStatus, 454, "", "RTSP"}, false, now + 2s),
       "No picture: RTSP status 454 - reconnecting in 2 s"},
      {Away(OutageState::Waiting, {EndReason::Silence, 0, ""}, false, now - 1s),
       "No picture: no answer - reconnecting"},
      {Away(OutageState::Trying, {EndReason::FrameLimit, 200, ""}, false),
       "No picture: not a camera picture - reconnecting"},
      {Away(OutageState::Trying, {EndReason::BadStream, 200, ""}, true),
       "No picture since 02:13:05 - reconnecting"},
      {Away(OutageState::GaveUp, {EndReason::AuthFailed, 401, ""}, false),
       "No picture: wrong user name or password"},
      {Away(OutageState::GaveUp, {EndReason::AuthFailed, 403, ""}, true),
       "No picture since 02:13:05 - wrong user name or password"},
  };
  // The cases are checked in the default English, before any language file is loaded.
  for (const auto& c : cases) EXPECT_EQ(OutageText(c.outage, now), c.text);

  // In the user's language.
  LoadLanguageFile(std::string(buildpaths::SourceDir()) + "/data/~vistrelon.LNG");
  SetCurrentLanguage("FR", false);
  // cases is indexed by position: [1] has a picture, [5] has an RTSP status and [9] is a login
  // failure with no picture. Reordering the array changes what these French checks cover.
  EXPECT_EQ(OutageText(cases[1].outage, now), "Pas d'image depuis 02:13:05 - reconnexion dans 8 s");
  EXPECT_EQ(OutageText(cases[5].outage, now),
            "Pas d'image : statut RTSP 454 - reconnexion dans 2 s");
  EXPECT_EQ(OutageText(cases[9].outage, now),
            "Pas d'image : nom d'utilisateur ou mot de passe incorrect");
}

}  // namespace
}  // namespace vistrelon
