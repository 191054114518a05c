/*
 * Implements the frame base. Each frame watches the application's focus changes and marks itself
 * active when focus moves into it or any descendant. It marks itself inactive when focus leaves,
 * and tells its owner form through WMFrameNotification. The owner is the first Tlform up the
 * parent chain, or the main form. DetachFromOwner stops both the focus tracking and every later
 * notification. The initialize, finalize and hide helpers turn exceptions into error text with a
 * fixed prefix.
 */
#include "framework/Tlframe.h"

#include <QApplication>
#include <QMetaObject>
#include <QPointer>
#include <stdexcept>

#include "framework/FormUtilities.h"
#include "framework/Tlform.h"

namespace vistrelon {

Tlframe::Tlframe(QWidget* parent) : QFrame(parent) {
  // Connected to the application-wide signal, so the frame sees every focus move, not only moves
  // among its own children.
  connect(qApp, &QApplication::focusChanged, this, &Tlframe::FocusChanged);
}

void Tlframe::FocusChanged(QWidget* old, QWidget* now) {
  // Focus moving between two widgets inside the frame sets both flags, so neither enter nor exit
  // is reported.
  const bool wasInside = old && (old == this || isAncestorOf(old));
  const bool isInside = now && (now == this || isAncestorOf(now));
  if (isInside && !wasInside)
    FrameEnter(now);
  else if (wasInside && !isInside)
    FrameExit(old);
}

void Tlframe::DetachFromOwner() {
  disconnect(qApp, &QApplication::focusChanged, this, &Tlframe::FocusChanged);
  detached_ = true;
}

void Tlframe::SetActive(bool active) {
  active_ = active;
  if (active) raise();
}

Tlform* Tlframe::OwnerForm() const {
  for (QWidget* w = parentWidget(); w; w = w->parentWidget())
    if (auto* form = qobject_cast<Tlform*>(w)) return form;
  return MainForm();
}

void Tlframe::NotifyOwner(int code, qintptr lParam, bool post) {
  const QString name = objectName();
  // A nameless frame cannot be told apart by its owner, since the name is what identifies it in
  // the notification.
  if (name.isEmpty() || detached_) return;
  Tlform* form = OwnerForm();
  if (!form) return;
  if (!post) {
    form->WMFrameNotification(code, name, lParam);
    return;
  }
  // A posted call runs later, when the form may be gone; the guarded pointer then turns it into no
  // call.
  QPointer<Tlform> target(form);
  QMetaObject::invokeMethod(
      form,
      [target, code, name, lParam] {
        if (target) target->WMFrameNotification(code, name, lParam);
      },
      Qt::QueuedConnection);
}

void Tlframe::FrameEnter(QObject*) {
  SetActive(true);
  NotifyOwner(FN_FRAMEFOCUS, 0, false);
}

void Tlframe::FrameExit(QObject*) {
  SetActive(false);
  NotifyOwner(FN_FRAMEFOCUS, 0, false);
}

bool Tlframe::FrameInitialize(QWidget* parent, std::string& errorText) {
  try {
    if (!parent)
      throw std::runtime_error("DEBUG: Internal error -- pointer parameter may not be nil.");
    setParent(parent);
    setVisible(true);
    update();
    return true;
  } catch (const std::exception& e) {
    errorText = std::string("FrameInitialize exception: ") + e.what();
    return false;
  }
}

void Tlframe::FrameInitializeQuiet(QWidget* parent) {
  std::string error;
  FrameInitialize(parent, error);
}

bool Tlframe::FrameFinalize(Tlframe*& frame, std::string& errorText) {
  try {
    if (!frame)
      throw std::runtime_error("DEBUG: Internal error -- pointer parameter may not be nil.");
    frame->hide();
    // The owner repaints the area the hidden frame leaves behind.
    if (Tlform* form = frame->OwnerForm()) form->update();
    // deleteLater frees the frame once control returns to the event loop, so it can finish the
    // event it is in.
    frame->deleteLater();
    frame = nullptr;
    return true;
  } catch (const std::exception& e) {
    errorText = std::string("FrameFinalize exception: ") + e.what();
    return false;
  }
}

bool Tlframe::FrameHide(std::string& errorText) {
  try {
    hide();
    if (Tlform* form = OwnerForm()) form->update();
    return true;
  } catch (const std::exception& e) {
    errorText = std::string("FrameHide exception: ") + e.what();
    return false;
  }
}

}  // namespace vistrelon
