// The base of every embeddable panel of controls (a frame): it knows whether it holds the input
// focus and reports its events to the form that owns it.
#pragma once

#include <QFrame>
#include <string>

namespace vistrelon {

class Tlform;

// Codes of the notifications a frame sends to its owner form.
inline constexpr int FN_GRIDDATACHANGE = 12025;  // before a new query opens and after it shows
inline constexpr int FN_GRIDDBLCLICK = 12026;    // a grid row was double-clicked
inline constexpr int FN_FRAMEFOCUS = 13027;      // the frame was entered or left (see Active())

class Tlframe : public QFrame {
  Q_OBJECT

 public:
  explicit Tlframe(QWidget* parent = nullptr);

  bool Active() const { return active_; }
  // Sets the flag; an active frame comes to the front of its siblings.
  void SetActive(bool active);

  // Sends (or posts) a notification named after this frame to its owner form. A frame without
  // an object name sends nothing.
  void NotifyOwner(int code, qintptr lParam, bool post);
  // Stops reporting (the owner form is being destroyed).
  void DetachFromOwner();
  // The form that owns this frame: the first form up the parent chain, else the main form.
  Tlform* OwnerForm() const;

  virtual void FrameEnter(QObject* sender);
  virtual void FrameExit(QObject* sender);
  // Puts the frame into the parent and shows it. "FrameInitialize exception: " + message.
  virtual bool FrameInitialize(QWidget* parent, std::string& errorText);
  void FrameInitializeQuiet(QWidget* parent);
  // Hides the frame and frees it later; the reference becomes null.
  // "FrameFinalize exception: " + message.
  static bool FrameFinalize(Tlframe*& frame, std::string& errorText);
  // Hides the frame. "FrameHide exception: " + message.
  virtual bool FrameHide(std::string& errorText);
  // Puts the texts of the current language into the frame.
  virtual void ApplyLanguage() {}

 private:
  void FocusChanged(QWidget* old, QWidget* now);

  bool active_ = false;
  bool detached_ = false;
};

}  // namespace vistrelon
