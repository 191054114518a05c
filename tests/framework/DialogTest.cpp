// The message and prompt dialogs: the real windows, and the logging that happens before one
// shows.
#include <QPushButton>
#include <QTimer>

#include "framework/DialogPresenter.h"
#include "framework/Tlform_DisplayMsg.h"
#include "framework/Tlform_DisplayPrompt.h"
#include "support/GuiTestSupport.h"

namespace vistrelon {
namespace {

class DialogTest : public testsupport::GuiTest {};

TEST_F(DialogTest, AMessageWithLoggingIsWrittenOnceBeforeItShows) {
  std::string logWhileShown;
  dialogs_.onMessage = [&](const std::string&) { logWhileShown = ErrorLogText(); };
  DisplayMsg("Reconnect exception: camera gone", true);
  DisplayMsg("Snapshot saved", false);
  ASSERT_EQ(dialogs_.messages.size(), 2u);
  const auto first = logWhileShown.find("camera gone");
  ASSERT_NE(first, std::string::npos) << "logged before the dialog showed";
  const std::string log = ErrorLogText();
  EXPECT_EQ(log.find("camera gone", log.find("camera gone") + 1), std::string::npos) << log;
  EXPECT_EQ(log.find("Snapshot saved"), std::string::npos);
}

TEST_F(DialogTest, TheMessageDialogShowsTheTextOneLineDownAndEscClosesIt) {
  SetDialogPresenter(nullptr);
  auto* dialog = new Tlform_DisplayMsg("first line\r\nsecond line");
  EXPECT_EQ(dialog->DisplayedText(), "\nfirst line\nsecond line");
  QPointer<Tlform_DisplayMsg> guard(dialog);
  bool wasVisible = false;
  QTimer::singleShot(0, [&] {
    wasVisible = guard && guard->isVisible();
    EXPECT_EQ(guard->windowTitle(), "System Notification");
    EXPECT_EQ(guard->btnClose->text(), "Close");
    QTest::keyClick(guard.data(), Qt::Key_Escape);
  });
  dialog->ShowModal();
  EXPECT_TRUE(wasVisible);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(guard.isNull()) << "the dialog frees itself when closed";
}

TEST_F(DialogTest, ThePromptAnswersOneForOkAndTwoOtherwiseAndIgnoresEsc) {
  SetDialogPresenter(nullptr);
  enum class How { Ok, Cancel, CloseAfterEsc };
  for (How how : {How::Ok, How::Cancel, How::CloseAfterEsc}) {
    QTimer::singleShot(0, [how] {
      auto* prompt = qobject_cast<Tlform_DisplayPrompt*>(QApplication::activeWindow());
      if (!prompt) {
        for (auto* w : QApplication::topLevelWidgets())
          if (auto* p = qobject_cast<Tlform_DisplayPrompt*>(w); p && p->isVisible()) prompt = p;
      }
      ASSERT_NE(prompt, nullptr);
      EXPECT_FALSE(prompt->btn1->isVisible());
      EXPECT_EQ(prompt->btn2->text(), "OK");
      EXPECT_EQ(prompt->btn3->text(), "Cancel");
      if (how == How::Ok) {
        QTest::mouseClick(prompt->btn2, Qt::LeftButton);
      } else if (how == How::Cancel) {
        QTest::mouseClick(prompt->btn3, Qt::LeftButton);
      } else {
        QTest::keyClick(prompt, Qt::Key_Escape);
        EXPECT_TRUE(prompt->isVisible()) << "Esc does not close the prompt";
        prompt->close();  // as the window manager closes it
      }
    });
    const int answer = DisplayPrompt("Exit?");
    EXPECT_EQ(answer, how == How::Ok ? 1 : 2);
  }
}

}  // namespace
}  // namespace vistrelon
