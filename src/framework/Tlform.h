// The base of every window: centring on the first show, a minimum size tied to the screen,
// Esc on modal forms, F1 help, saved bounds, a small key/value parameter text by which an open
// window is found again, and the deferred refresh after shared data changed elsewhere.
#pragma once

#include <QEventLoop>
#include <QMainWindow>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QVariant>
#include <string>
#include <vector>

namespace vistrelon {

// Modal results.
inline constexpr int mrNone = 0;
inline constexpr int mrOK = 1;
inline constexpr int mrCancel = 2;

class KeyPreview;

class Tlform : public QMainWindow {
  Q_OBJECT

 public:
  explicit Tlform(QWidget* parent = nullptr);
  ~Tlform() override;

  // Sets the window caption and, when not empty, the application title.
  void SetCaptions(const QString& caption, const QString& applicationTitle);

  // Appends KEY=value DELIMITER to the parameters; key and delimiter are removed from the value
  // first (without regard to case) so that an entry can always be read back.
  void AddParam(const std::string& key, const std::string& value, const std::string& delimiter);
  // The value of the key; the entry is removed unless keep is set.
  void GetParam(const std::string& key, const std::string& delimiter, std::string& value,
                bool keep);
  const std::string& Params() const { return params_; }

  QVariant GetFormKey() const { return formKey_; }
  void SetFormKey(const QVariant& key) { formKey_ = key; }

  // The next show keeps the bounds the caller set instead of centring.
  void KeepPosition() { centerOnShow_ = false; }
  bool IsShownModal() const { return shownModal_; }
  void EnableEscapeClose() { escapeCloses_ = true; }
  void SetSaveBounds(bool save) { saveBounds_ = save; }

  // Bounds and window state stored for this form (section = object name). Each number is read
  // from at most 4 characters; text that is not a number reads 0.
  void LoadSavedBounds(QRect& bounds, int& windowState);

  // Limits of the window size as percentages of the screen; a pair with a 0 imposes nothing.
  void SetMinMaxPercent(float minWidth, float minHeight, float maxWidth, float maxHeight);

  // The form that is told after this one changed shared data.
  void SetNotifyHandle(Tlform* form) { notifyHandle_ = form; }
  Tlform* GetNotifyHandle() const { return notifyHandle_.data(); }
  // Tells the notify form that its data must be reloaded (it reloads on its next activation).
  void SendDataRefreshNeeded();
  // Received from another form: the data shown here changed.
  virtual void WMNDataRefreshNeeded() { dataRefreshNeeded_ = true; }
  bool DataRefreshNeeded() const { return dataRefreshNeeded_; }

  // Shows the form modally, as a dialog without minimize and maximize buttons, and returns its
  // modal result (mrNone when closed otherwise).
  int ShowModal();
  void SetModalResult(int result) { modalResult_ = result; }
  int ModalResult() const { return modalResult_; }

  // 0 normal, 1 minimized, 2 maximized.
  int LastWindowState() const { return lastWindowState_; }

  // A frame of this form reports an event (focus, grid data change, double click).
  virtual void WMFrameNotification(int code, const QString& frameName, qintptr lParam);
  // A grid frame of this form reports a click on a column header (posted).
  virtual void WMGridColumnHeaderClick(int column);

  // Puts the texts of the current language into the form and its frames.
  virtual void ApplyLanguage();
  // Reloads what the form shows (run on activation after WMNDataRefreshNeeded).
  virtual void RefreshData() {}

  // Every open form, most recently activated (or shown, or asked to come forward) first.
  static std::vector<Tlform*> OpenForms();
  // Puts the form first in that order: the user is about to work in it.
  static void PutFirst(Tlform* form);

 protected:
  // Runs once before the form goes: writes the bounds when asked. Descendants call it last.
  virtual void FormDestroy();
  // Centring (unless KeepPosition), then ApplyLanguage.
  virtual void FormShow();
  // On every activation: the deferred refresh.
  virtual void FormActivate();
  // False keeps the form open.
  virtual bool FormCloseQuery() { return true; }

  void showEvent(QShowEvent* event) override;
  void changeEvent(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  // Key preview: sees every key pressed in this window before its controls do; true consumes
  // it. Esc closes a modal form that allows it; F1 asks for help.
  virtual bool FormKeyDown(QKeyEvent* key);

 private:
  friend class KeyPreview;
  void ApplySizeLimits();
  void RunFormDestroy();

  bool centerOnShow_ = true;
  bool shownModal_ = false;
  bool escapeCloses_ = false;
  bool saveBounds_ = false;
  bool dataRefreshNeeded_ = false;
  bool destroyed_ = false;
  bool minimumFromRatio_ = false;
  bool maximumFromRatio_ = false;
  int lastWindowState_ = 0;
  int modalResult_ = mrNone;
  float minWidthRatio_ = 0, maxWidthRatio_ = 0, minHeightRatio_ = 0, maxHeightRatio_ = 0;
  std::string params_;
  QVariant formKey_;
  QPointer<Tlform> notifyHandle_;
  KeyPreview* keyPreview_ = nullptr;
  QEventLoop* modalLoop_ = nullptr;
  int* modalResultOut_ = nullptr;
};

// The first open form whose class (without namespace) equals className without regard to case
// and whose parameter for the key equals value exactly; none otherwise.
Tlform* FindFormByParam(const QString& className, const std::string& key, const std::string& value,
                        bool keep, const std::string& delimiter);
// The first open form whose object name equals the name without regard to case.
Tlform* FindFormByName(const QString& name);
// Re-translates every open form, also one inside another window, and every frame (after the
// user picked another language).
void ApplyLanguageToAllForms();

}  // namespace vistrelon
