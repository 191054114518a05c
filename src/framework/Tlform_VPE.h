// The report preview: a full-screen window showing the pages of a listing report, from which
// the user prints it. One preview per report identifier: asking again for an identifier whose
// preview is open brings that preview forward.
#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <string>

#include "framework/Tlform_CXToolbar.h"

class QPrinter;
class QPrintPreviewWidget;

namespace vistrelon {

class TCustomReport;

class Tlform_VPE : public Tlform_CXToolbar {
  Q_OBJECT

 public:
  explicit Tlform_VPE(QWidget* parent = nullptr);
  ~Tlform_VPE() override;

  // Takes the report over; the window frees it.
  void SetReport(std::unique_ptr<TCustomReport> report, const QString& title,
                 const std::string& reportId, bool landscape);
  // Prepares the printer (orientation, paper, document name, print time) and lays the pages out
  // in the preview.
  void BuildReport();

  void shr_Action_On_Execute(QAction* sender) override;
  void ApplyLanguage() override;
  // Lets the user choose a printer and prints every page on it.
  void PrintContents();

  // How Print Contents picks the printer: the print dialog by default; tests install a chooser
  // that sets up a file printer. False cancels the print.
  using PrinterChooser = std::function<bool(QPrinter& printer, QWidget* parent)>;
  static void SetPrinterChooser(PrinterChooser chooser);

  const TCustomReport* Report() const { return report_.get(); }
  const QString& Title() const { return title_; }
  const std::string& ReportId() const { return reportId_; }
  QPrinter* Printer() const { return printer_.get(); }
  int PageCount() const;

  QPrintPreviewWidget* VPEReport = nullptr;

 private:
  std::unique_ptr<TCustomReport> report_;
  std::unique_ptr<QPrinter> printer_;
  QString title_;
  std::string reportId_;
  bool landscape_ = false;
  bool printing_ = false;
};

// Shows the report in a new preview, or brings forward the open preview of the same
// identifier (the new report is then discarded). A missing report, or any failure, is shown
// and logged as "ShowForm_CustomReport exception: " + message. The preview shown, or none.
Tlform_VPE* ShowForm_CustomReport(std::unique_ptr<TCustomReport> report, const QString& title,
                                  const std::string& reportId, bool landscape);

}  // namespace vistrelon
