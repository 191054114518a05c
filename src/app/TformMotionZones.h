// Motion Zones: paints the cells of the 16 x 9 grid that motion detection ignores, over one
// picture of the view's camera. The picture is read by an engine camera session (its reader
// thread talks to the camera, so a slow or silent camera never freezes the dialog), which lets
// the camera go after the first picture. Without a picture the grid lies on a grey area that
// says why, and painting works the same. OK hands the cells to the editor; Cancel drops them.
#pragma once

#include <QString>
#include <memory>
#include <string>

#include "engine/session/CameraSession.h"
#include "framework/Tlform.h"

class QLabel;
class QPushButton;

namespace vistrelon {

class MotionZoneGrid;
class QtOwnerThread;

class TformMotionZones : public Tlform, private CameraSession::Listener {
  Q_OBJECT

 public:
  // zones: the view's cells (144 characters, or empty for none ignored); url: its camera's
  // address, empty when the rows make none.
  TformMotionZones(QWidget* parent, const std::string& zones, const std::string& url);
  ~TformMotionZones() override;

  // The cells as painted: 144 characters '0'/'1', '1' = ignored.
  const std::string& Zones() const;

  void ApplyLanguage() override;

  QLabel* lblHint = nullptr;
  MotionZoneGrid* frameZones = nullptr;
  QPushButton* btnClearAll = nullptr;
  QPushButton* btnInvert = nullptr;
  QPushButton* btnOK = nullptr;
  QPushButton* btnCancel = nullptr;

 signals:
  // OK was pressed: the painted cells, just before the dialog closes.
  void ZonesAccepted(const QString& zones);

 protected:
  void FormShow() override;

 private:
  // CameraSession::Listener
  void OnPicture(Image& picture) override;
  void OnStatus(SessionStatus status) override;

  // Asks the camera for its picture, once.
  void FetchPicture();
  void ShowNoAnswer();

  std::string url_;
  bool fetchStarted_ = false;
  bool noAnswer_ = false;
  std::shared_ptr<QtOwnerThread> owner_;
  std::unique_ptr<CameraSession> session_;
};

}  // namespace vistrelon
