// The message and prompt dialogs: the real windows, and the logging that happens before one
// shows.
#include <QPushButton>
#include <QTimer>

#include "framework/DialogPresenter.h"
#include "framework/FormUtilities.h"
#include "framework/Tlform_CXToolbar.h"
#include "framework/Tlform_DisplayMsg.h"
#include "framework/Tlform_DisplayPrompt.h"
#include "support/GuiTestSupport.h"

namespace vistrelon {
namespace {

class DialogTest : public testsupport::GuiTest {};

TEST_F(DialogTest, AMessageWithLoggingIsWrittenOnceBeforeItShows) {
  std::string logWhileShown;
  dialogs_.onMessage = [&](const std::string&) { logWhileShown = ErrorLogText(); };
  // The second argument decides logging: the first message is written to the error log and the
  // second is only shown.
  DisplayMsg("Reconnect exception: camera gone", true);
  DisplayMsg("Snapshot saved", false);
  ASSERT_EQ(dialogs_.messages.size(), 2u);
  const auto first = logWhileShown.find("camera gone");
  ASSERT_NE(first, std::string::npos) << "logged before the dialog showed";
  const std::string log = ErrorLogText();
  // Searching again from one past the first hit finds a second copy if there is one, so npos here
  // means the text was logged exactly once.
  EXPECT_EQ(log.find("camera gone", log.find("camera gone") + 1), std::string::npos) << log;
  EXPECT_EQ(log.find("Snapshot saved"), std::string::npos);
}

TEST_F(DialogTest, TheMessageDialogShowsTheTextOneLineDownAndEscClosesIt) {
  // Clearing the presenter makes the dialog functions build and show real windows.
  SetDialogPresenter(nullptr);
  // Allocated with new and never deleted here, because the dialog is expected to free itself once
  // closed.
  auto* dialog = new Tlform_DisplayMsg("first line\r\nsecond line");
  // Each CRLF becomes a single newline, and a leading newline pushes the text one line down.
  EXPECT_EQ(dialog->DisplayedText(), "\nfirst line\nsecond line");
  // The QPointer becomes null when the dialog is deleted, so the later checks can tell whether it
  // still exists.
  QPointer<Tlform_DisplayMsg> guard(dialog);
  bool wasVisible = false;
  // ShowModal blocks in its own event loop, so the checks and the Esc press are queued with a zero
  // timer and run inside that loop once the dialog is up.
  QTimer::singleShot(0, [&] {
    wasVisible = guard && guard->isVisible();
    EXPECT_EQ(guard->windowTitle(), "System Notification");
    EXPECT_EQ(guard->btnClose->text(), "Close");
    QTest::keyClick(guard.data(), Qt::Key_Escape);
  });
  dialog->ShowModal();
  EXPECT_TRUE(wasVisible);
  // Delivering the pending deferred deletions lets a deletion queued on close happen before the
  // pointer is checked.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(guard.isNull()) << "the dialog frees itself when closed";
}

TEST_F(DialogTest, ThePromptAnswersOneForOkAndTwoOtherwiseAndIgnoresEsc) {
  SetDialogPresenter(nullptr);
  enum class How { Ok, Cancel, CloseAfterEsc };
  // Each pass queues its answer first and then calls DisplayPrompt, which returns only after the
  // queued code has ended the prompt.
  for (How how : {How::Ok, How::Cancel, How::CloseAfterEsc}) {
    QTimer::singleShot(0, [how] {
      // The prompt may not yet be the active window when the timer fires, so the visible top-level
      // prompts are searched as a fallback.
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
        // Closing without a button must give the same answer as Cancel, which is 2.
        prompt->close();  // as the window manager closes it
      }
    });
    const int answer = DisplayPrompt("Exit?");
    EXPECT_EQ(answer, how == How::Ok ? 1 : 2);
  }
}

// The dialog on screen now, or none.
template <typename Dialog>
Dialog* ShownDialog() {
  // qobject_cast skips top-level widgets of other classes, and the first visible match is
  // returned.
  for (auto* w : QApplication::topLevelWidgets())
    if (auto* d = qobject_cast<Dialog*>(w); d && d->isVisible()) return d;
  return nullptr;
}

TEST_F(DialogTest, ADialogComesUpOverTheWindowInUseAndClosingItReturnsThere) {
  SetDialogPresenter(nullptr);
  auto* main = new Tlform_CXToolbar;
  main->setWindowTitle("Main");
  SetMainForm(main);
  auto* viewer = new Tlform_CXToolbar;
  viewer->setWindowTitle("Viewer");
  // The viewer is activated last, so it is the window in use when each dialog appears.
  ASSERT_TRUE(ShowActive(main));
  ASSERT_TRUE(ShowActive(viewer));

  enum class Way { WorkingInIt, BroughtForward, Prompt };
  for (const Way way : {Way::WorkingInIt, Way::BroughtForward, Way::Prompt}) {
    // The trace prints which way failed as its enum value: 0, 1 or 2.
    SCOPED_TRACE(static_cast<int>(way));
    if (way == Way::BroughtForward) {
      // The main window brings the viewer forward and tells the user something at once,
      // before the window system has moved the activation.
      ASSERT_TRUE(ShowActive(main));
      ActivateWindow(viewer);
    }
    QWidget* owner = nullptr;
    Qt::WindowFlags flags;
    // Records the owner and flags of whichever dialog is up and then closes it, so the blocking
    // call below can return.
    QTimer::singleShot(0, [&] {
      // Both dialog kinds convert to Tlform_NoticeDialog, so a single pointer holds either one.
      Tlform_NoticeDialog* dialog = ShownDialog<Tlform_DisplayMsg>();
      if (!dialog) dialog = ShownDialog<Tlform_DisplayPrompt>();
      ASSERT_NE(dialog, nullptr);
      owner = dialog->parentWidget();
      flags = dialog->windowFlags();
      dialog->close();
    });
    if (way == Way::Prompt)
      EXPECT_EQ(DisplayPrompt("Delete?"), mrCancel);
    else
      DisplayMsg("The snapshot was saved successfully.", false);
    EXPECT_EQ(owner, viewer) << "over the window in use, not over the main window";
    // Masking with WindowType_Mask compares only the window type, which must be exactly Dialog.
    EXPECT_EQ(flags & Qt::WindowType_Mask, Qt::Dialog);
    EXPECT_FALSE(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
    // Activation returns to the viewer through the window system, so qWaitFor processes events
    // until it arrives or times out.
    EXPECT_TRUE(QTest::qWaitFor([viewer] { return QApplication::activeWindow() == viewer; }))
        << "closing it returns to the viewer";
  }
  SetMainForm(nullptr);
}

TEST_F(DialogTest, AModalFormIsADialogWithoutMinimizeOrMaximize) {
  auto* form = new Tlform;  // an ordinary window until it is shown modally
  // The form starts with minimize and maximize hints, so the test can see ShowModal remove them.
  form->setWindowFlags(Qt::Window | Qt::WindowMinMaxButtonsHint);
  QPointer<Tlform> guard(form);
  Qt::WindowFlags flags;
  QTimer::singleShot(0, [&] {
    flags = guard->windowFlags();
    guard->close();
  });
  form->ShowModal();
  EXPECT_EQ(flags & Qt::WindowType_Mask, Qt::Dialog);
  EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
  EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
  EXPECT_TRUE(flags & Qt::WindowCloseButtonHint) << "it can still be closed";
}

TEST_F(DialogTest, TheApplicationTitleIsNotAppendedToEveryWindowTitle) {
  // The window system appends the toolkit's application display name to every title.
  const QString before = QGuiApplication::applicationDisplayName();
  SetApplicationTitle("V i s t r e l o n  -  V2.0");
  EXPECT_EQ(ApplicationTitle(), "V i s t r e l o n  -  V2.0");
  // The title is kept by the application code, and the toolkit's display name stays unchanged.
  EXPECT_EQ(QGuiApplication::applicationDisplayName(), before);
  // An empty title resets the state, so later tests start without one.
  SetApplicationTitle(QString());
}

}  // namespace
}  // namespace vistrelon
