// Find Cameras: lists the ONVIF cameras that answer on the network (and one asked by its
// address), and adds a view of the one picked with nothing but its user name and password.
// Searching and reading a camera run off the window's thread, so that a camera that is slow or
// silent never freezes the window.
#pragma once

#include <QDialog>
#include <future>
#include <string>
#include <vector>

#include "net/OnvifSetup.h"
#include "net/WsDiscovery.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
class QTreeWidget;

namespace vistrelon {

class TformFindCameras : public QDialog {
  Q_OBJECT

 public:
  explicit TformFindCameras(QWidget* parent = nullptr);
  ~TformFindCameras() override;

  // Probes again: multicast, and the address typed, if any.
  void Search();
  // Reads the camera of the row with the login and adds its view when that succeeds.
  void AddCamera(int row, const QString& userName, const QString& password);
  bool Busy() const { return searching_.valid() || reading_.valid(); }
  const std::vector<DiscoveredDevice>& Devices() const { return devices_; }
  // The last outcome shown: what was found, added, or why not.
  QString StatusText() const;

  QTreeWidget* lstCameras = nullptr;
  QLineEdit* edtAddress = nullptr;
  QPushButton* btnSearch = nullptr;
  QPushButton* btnAdd = nullptr;
  QPushButton* btnClose = nullptr;
  QLabel* lblStatus = nullptr;

 private:
  struct SearchResult {
    bool ok = false;
    std::vector<DiscoveredDevice> devices;
    std::string errorText;
  };
  struct ReadResult {
    bool ok = false;
    OnvifSetup setup;
    std::string errorText;
  };
  void AskLoginAndAdd();
  void Poll();
  void SyncButtons();
  void FinishAdd(ReadResult result);

  std::vector<DiscoveredDevice> devices_;
  std::future<SearchResult> searching_;
  std::future<ReadResult> reading_;
  DiscoveredDevice adding_;
  std::string addingUser_;
  std::string addingPassword_;
  QTimer* poll_ = nullptr;
};

}  // namespace vistrelon
