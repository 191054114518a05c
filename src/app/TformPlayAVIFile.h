// The footage browser: the capture files of the ticked weekdays on every capture drive, with
// the camera that recorded each, its date, name and folder, newest first; plays the selected
// file in the program's player (or opens it with the desktop's) and prints the list. At most one
// browser is open.
#pragma once

#include <QString>
#include <array>
#include <cstdint>
#include <string>

#include "engine/capture/FootageList.h"
#include "framework/Tlform_CXToolbar.h"

class QCheckBox;
class QFrame;

namespace vistrelon {

class Tlframe_CXGrid;

class TformPlayAVIFile : public Tlform_CXToolbar {
  Q_OBJECT

 public:
  explicit TformPlayAVIFile(QWidget* parent = nullptr);

  // The four columns, their widths taken from the grid's width now.
  void CreateColumns();

  void shr_Action_On_Execute(QAction* sender) override;
  void WMFrameNotification(int code, const QString& frameName, qintptr lParam) override;
  // Header clicks sort by the clicked column, descending and ascending in turn (one direction
  // shared by every browser of the program, whatever the column); with Ctrl held the sorting
  // is removed.
  void WMGridColumnHeaderClick(int column) override;
  void RefreshData() override { DoGetListOfAVIFiles(); }
  void ApplyLanguage() override;

  // Lists the files into the grid, newest first and focused. Files listed before a failure stay.
  // "GetListOfAVIFiles exception: " + message.
  bool GetListOfAVIFiles(const TDayOfWeekSubDirsArray& weekdayFolders, int& count,
                         std::string& errorText, std::int64_t& totalBytes);
  // The weekday folders of the ticked boxes.
  TDayOfWeekSubDirsArray TickedWeekdays() const;
  // Refills the list and the summary "1,234 - 5,678 Kb".
  void DoGetListOfAVIFiles();
  // Plays the focused file in the program's own player.
  void DoPlayAVIFile();
  // Opens the focused file with the desktop's player.
  void DoOpenWithSystemPlayer();
  void DoPrintGrid();

  Tlframe_CXGrid* frameAVIFiles = nullptr;
  QFrame* pnlWeekDayHolder = nullptr;
  QCheckBox *cbMon, *cbTue, *cbWed, *cbThu, *cbFri, *cbSat, *cbSun;
  QAction* actViewPlayAVIFile = nullptr;
  QAction* actViewOpenWithSystemPlayer = nullptr;

 private:
  void SetColumnWidths();
  QString FocusedFile() const;
  bool SetColumnCaptions(std::string& errorText);
  std::array<QCheckBox*, 7> WeekdayBoxes() const {
    return {cbMon, cbTue, cbWed, cbThu, cbFri, cbSat, cbSun};
  }
};

// Opens the browser, or brings the open one to the front. Callers pass their own window and 0.
void ShowForm_PlayAVIFile(Tlform* notifyHandle, int key);
// Makes the browser the one the camera viewers and their tiles open (at program start).
void InstallFootageBrowser();

}  // namespace vistrelon
