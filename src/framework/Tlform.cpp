#include "framework/Tlform.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QHideEvent>
#include <QKeyEvent>
#include <QMetaObject>
#include <QPointer>
#include <algorithm>

#include "framework/FormUtilities.h"
#include "framework/Tlframe.h"
#include "services/AppSettings.h"
#include "services/Utilities.h"

namespace vistrelon {

namespace {

// Every Tlform alive, most recently activated first (the window system's stacking order is not
// available everywhere, the activation order is).
std::vector<Tlform*>& Registry() {
  static std::vector<Tlform*> forms;
  return forms;
}

std::string Upper(std::string text) {
  for (auto& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

// Removes every occurrence of what (ASCII letters without case) from text.
void RemoveAllNoCase(std::string& text, const std::string& what) {
  if (what.empty()) return;
  const std::string upperWhat = Upper(what);
  std::size_t pos = 0;
  while ((pos = Upper(text).find(upperWhat, pos)) != std::string::npos)
    text.erase(pos, what.size());
}

// At most the first `chars` characters as an integer; 0 for anything that is not one.
int ReadNumber(const std::string& text, std::size_t chars) {
  const std::string part = text.substr(0, chars);
  // A window left of or above the primary screen has a negative position.
  const bool negative = !part.empty() && part.front() == '-';
  const auto value =
      static_cast<int>(DecimalInRange(part.substr(negative ? 1 : 0), chars, 0, 999999999, 0));
  return negative ? -value : value;
}

QString ClassNameWithoutNamespace(const QObject* object) {
  QString name = QString::fromLatin1(object->metaObject()->className());
  const auto colons = name.lastIndexOf("::");
  return colons < 0 ? name : name.mid(colons + 2);
}

}  // namespace

// Watches the whole application for key presses aimed at one form's window.
class KeyPreview : public QObject {
 public:
  explicit KeyPreview(Tlform* form) : QObject(form), form_(form) { qApp->installEventFilter(this); }
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType()) return false;
    if (static_cast<QWidget*>(watched)->window() != form_) return false;
    return form_->FormKeyDown(static_cast<QKeyEvent*>(event));
  }

 private:
  Tlform* form_;
};

Tlform::Tlform(QWidget* parent) : QMainWindow(parent) {
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle("lform");
  // Screen scaling is Qt's own (device pixel ratio); nothing to rescale here.
  SetMinMaxPercent(40, 40, 0, 0);
  keyPreview_ = new KeyPreview(this);
  Registry().push_back(this);
}

Tlform::~Tlform() {
  RunFormDestroy();
  // Closing the window below this class still moves the focus: the frames must not report to
  // a form that is half gone, and no key may reach it.
  delete keyPreview_;
  keyPreview_ = nullptr;
  for (auto* frame : findChildren<Tlframe*>()) frame->DetachFromOwner();
  auto& forms = Registry();
  forms.erase(std::remove(forms.begin(), forms.end(), this), forms.end());
}

std::vector<Tlform*> Tlform::OpenForms() {
  return Registry();
}

void Tlform::PutFirst(Tlform* form) {
  auto& forms = Registry();
  const auto at = std::find(forms.begin(), forms.end(), form);
  if (at == forms.end()) return;
  forms.erase(at);
  forms.insert(forms.begin(), form);
}

void Tlform::SetCaptions(const QString& caption, const QString& applicationTitle) {
  setWindowTitle(caption);
  if (!applicationTitle.isEmpty()) SetApplicationTitle(applicationTitle);
}

void Tlform::AddParam(const std::string& key, const std::string& value,
                      const std::string& delimiter) {
  std::string cleaned = value;
  RemoveAllNoCase(cleaned, key);
  RemoveAllNoCase(cleaned, delimiter);
  params_ += Upper(key) + "=" + cleaned + Upper(delimiter);
}

void Tlform::GetParam(const std::string& key, const std::string& delimiter, std::string& value,
                      bool keep) {
  value.clear();
  std::string k = key;
  k.erase(std::remove(k.begin(), k.end(), '='), k.end());
  k = Upper(k);
  const std::string d = Upper(delimiter);
  const std::string before = params_;
  const auto pos = params_.find(k + "=");
  if (pos == std::string::npos || d.empty()) return;
  const std::string rest = params_.substr(pos);
  const auto end = rest.find(d);
  if (end == std::string::npos) return;
  const std::size_t valueStart = k.size() + 1;
  if (end >= valueStart) value = rest.substr(valueStart, end - valueStart);
  params_.erase(pos, end + d.size());
  if (keep) params_ = before;
}

void Tlform::LoadSavedBounds(QRect& bounds, int& windowState) {
  bounds = QRect();
  windowState = 0;
  const std::string section = S(objectName());
  if (section.empty()) return;
  const auto read = [&](const SettingKey& key) { return ReadSetting(section, key); };
  const int left = ReadNumber(read(setting::kWindowLeft), 4);
  const int top = ReadNumber(read(setting::kWindowTop), 4);
  int width = ReadNumber(read(setting::kWindowWidth), 4);
  int height = ReadNumber(read(setting::kWindowHeight), 4);
  if (width < left) width = left + 10;
  if (height < top) height = top + 10;
  bounds = QRect(left, top, width, height);
  const int state = ReadNumber(read(setting::kWindowState), 1);
  windowState = state >= 0 && state <= 2 ? state : 0;
}

void Tlform::SetMinMaxPercent(float minWidth, float minHeight, float maxWidth, float maxHeight) {
  // Divided rather than multiplied by 0.01f: 40 % of 800 pixels is then 320, not 319.
  minWidthRatio_ = minWidth / 100.0f;
  minHeightRatio_ = minHeight / 100.0f;
  maxWidthRatio_ = maxWidth / 100.0f;
  maxHeightRatio_ = maxHeight / 100.0f;
  ApplySizeLimits();
}

void Tlform::ApplySizeLimits() {
  // Only limits set here are taken back here, so a form's own fixed size stays.
  const QRect screen = ScreenGeometry(this);
  if (minWidthRatio_ != 0 && minHeightRatio_ != 0) {
    setMinimumSize(static_cast<int>(screen.width() * static_cast<double>(minWidthRatio_)),
                   static_cast<int>(screen.height() * static_cast<double>(minHeightRatio_)));
    minimumFromRatio_ = true;
  } else if (minimumFromRatio_) {
    setMinimumSize(0, 0);
    minimumFromRatio_ = false;
  }
  if (maxWidthRatio_ != 0 && maxHeightRatio_ != 0) {
    setMaximumSize(static_cast<int>(screen.width() * static_cast<double>(maxWidthRatio_)),
                   static_cast<int>(screen.height() * static_cast<double>(maxHeightRatio_)));
    maximumFromRatio_ = true;
  } else if (maximumFromRatio_) {
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    maximumFromRatio_ = false;
  }
}

void Tlform::SendDataRefreshNeeded() {
  if (notifyHandle_) notifyHandle_->WMNDataRefreshNeeded();
}

int Tlform::ShowModal() {
  shownModal_ = true;
  modalResult_ = mrNone;
  // A modal form is a dialog: it stays over its owner and offers neither minimize nor maximize.
  Qt::WindowFlags flags = windowFlags();
  if (!(flags & Qt::CustomizeWindowHint))
    flags |= Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
             Qt::WindowCloseButtonHint;
  flags &= ~(Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint);
  if ((flags & Qt::WindowType_Mask) == Qt::Window)
    flags = (flags & ~Qt::WindowType_Mask) | Qt::Dialog;
  if (flags != windowFlags()) setWindowFlags(flags);
  setWindowModality(Qt::ApplicationModal);
  // The result is handed out when the form hides: a form freed on close may already be gone
  // when the loop returns.
  int result = mrNone;
  QEventLoop loop;
  modalLoop_ = &loop;
  modalResultOut_ = &result;
  connect(this, &QObject::destroyed, &loop, &QEventLoop::quit);
  show();
  loop.exec(QEventLoop::DialogExec);
  return result;
}

void Tlform::WMFrameNotification(int, const QString&, qintptr) {}

void Tlform::WMGridColumnHeaderClick(int) {}

void Tlform::ApplyLanguage() {
  // The title-bar system menu (Restore, Move, Size, Minimize, Maximize, Close) belongs to the
  // window manager on this desktop and has no texts a program can set, so the "~RESTORE" ..
  // "~CLOSE" texts are not applied here.
  for (auto* frame : findChildren<Tlframe*>()) frame->ApplyLanguage();
  update();
}

void Tlform::FormShow() {
  ApplySizeLimits();
  if (centerOnShow_) CenterOnScreen(this);
  centerOnShow_ = true;
  ApplyLanguage();
}

void Tlform::FormActivate() {
  if (QCoreApplication::closingDown()) return;
  if (dataRefreshNeeded_) {
    dataRefreshNeeded_ = false;
    RefreshData();
  }
}

void Tlform::FormDestroy() {
  if (!saveBounds_) return;
  const std::string section = S(objectName());
  if (section.empty()) return;
  const auto write = [&](const SettingKey& key, int value) {
    WriteSetting(section, key, std::to_string(value));
  };
  // Frame position and client size, as move() and resize() take them back; a maximized or
  // minimized window keeps its normal bounds.
  const bool normal = !isMaximized() && !isMinimized();
  const QRect bounds = normal ? QRect(pos(), size()) : normalGeometry();
  write(setting::kWindowLeft, bounds.x());
  write(setting::kWindowTop, bounds.y());
  write(setting::kWindowWidth, bounds.width());
  write(setting::kWindowHeight, bounds.height());
  write(setting::kWindowState, lastWindowState_);
}

void Tlform::RunFormDestroy() {
  if (destroyed_) return;
  destroyed_ = true;
  FormDestroy();
}

void Tlform::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (event->spontaneous()) return;
  // A window just shown is where the user looks next, even before the window system has
  // activated it.
  if (isWindow()) PutFirst(this);
  FormShow();
}

void Tlform::hideEvent(QHideEvent* event) {
  QMainWindow::hideEvent(event);
  if (modalLoop_ && !event->spontaneous()) {
    *modalResultOut_ = modalResult_;
    modalLoop_->quit();
    modalLoop_ = nullptr;
    modalResultOut_ = nullptr;
  }
}

void Tlform::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  if (event->type() == QEvent::WindowStateChange) {
    if (windowState() & Qt::WindowMinimized)
      lastWindowState_ = 1;
    else if (windowState() & Qt::WindowMaximized)
      lastWindowState_ = 2;
    else
      lastWindowState_ = 0;
  } else if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
    PutFirst(this);
    FormActivate();
  }
}

void Tlform::closeEvent(QCloseEvent* event) {
  if (!FormCloseQuery()) {
    event->ignore();
    return;
  }
  QMainWindow::closeEvent(event);
  if (event->isAccepted()) RunFormDestroy();
}

bool Tlform::FormKeyDown(QKeyEvent* key) {
  const auto modifiers = key->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier |
                                             Qt::AltModifier | Qt::MetaModifier);
  if (key->key() == Qt::Key_Escape && modifiers == Qt::NoModifier && escapeCloses_ && shownModal_) {
    close();
    return true;
  }
  if (key->key() == Qt::Key_F1 && modifiers == Qt::NoModifier && MainForm()) {
    InvokeApplicationHelp();
    return true;
  }
  return false;
}

Tlform* FindFormByParam(const QString& className, const std::string& key, const std::string& value,
                        bool keep, const std::string& delimiter) {
  try {
    for (auto* form : Tlform::OpenForms()) {
      if (ClassNameWithoutNamespace(form).compare(className, Qt::CaseInsensitive) != 0) continue;
      std::string param;
      form->GetParam(key, delimiter, param, keep);
      if (param == value) return form;
    }
  } catch (...) {
    // A form that cannot say its parameter is not the one looked for.
  }
  return nullptr;
}

Tlform* FindFormByName(const QString& name) {
  for (auto* form : Tlform::OpenForms())
    if (form->objectName().compare(name, Qt::CaseInsensitive) == 0) return form;
  return nullptr;
}

void ApplyLanguageToAllForms() {
  // Every form, also those that live inside another window (a viewer's tiles and palette):
  // walking the windows alone would leave them in the old language.
  std::vector<QPointer<Tlform>> forms;
  for (auto* form : Tlform::OpenForms()) forms.emplace_back(form);
  for (const auto& form : forms) {
    try {
      if (form) form->ApplyLanguage();
    } catch (...) {
      // One form keeping its old texts must not stop the others from changing.
    }
  }
  for (auto* widget : QApplication::topLevelWidgets()) {
    if (qobject_cast<Tlform*>(widget)) continue;
    try {
      for (auto* frame : widget->findChildren<Tlframe*>()) frame->ApplyLanguage();
    } catch (...) {
      // As above.
    }
  }
}

}  // namespace vistrelon
