/*
 * Builds the report preview window: a toolbar form that lays a listing report out on a
 * high-resolution printer, shows its pages one at a time and prints them on request.
 * ShowForm_CustomReport is the entry point. It first looks for an open preview by its report
 * identifier parameter and brings that forward. Otherwise it creates a preview, hands it the
 * report with SetReport, places it, and calls BuildReport before showing it. The preview widget
 * gets its pages by asking the form to paint the held report, so without SetReport first nothing
 * appears. Print Contents picks its printer through one chooser shared by the whole process.
 */
#include "framework/Tlform_VPE.h"

#include <QAction>
#include <QPrintDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QToolBar>
#include <QVBoxLayout>
#include <stdexcept>

#include "framework/CommandImages.h"
#include "framework/DialogPresenter.h"
#include "framework/FormUtilities.h"
#include "framework/ReportLayout.h"
#include "framework/TCustomReport.h"
#include "services/BusyCursor.h"

namespace vistrelon {

namespace {

// The parameter key under which each preview records its report identifier; FindFormByParam
// searches by it to find an open preview for the same identifier.
constexpr const char* kReportIdKey = "REPORT_ID_STR";
constexpr const char* kReportIdDelimiter = ";";

// A function-local static, so one chooser is shared by every preview; while it is empty, Print
// Contents falls back to the print dialog.
Tlform_VPE::PrinterChooser& Chooser() {
  static Tlform_VPE::PrinterChooser chooser;
  return chooser;
}

// True when the user accepts the dialog, which writes the chosen settings into the printer it was
// given.
bool ChooseWithDialog(QPrinter& printer, QWidget* parent) {
  QPrintDialog dialog(&printer, parent);
  return dialog.exec() == QDialog::Accepted;
}

}  // namespace

void Tlform_VPE::SetPrinterChooser(PrinterChooser chooser) {
  Chooser() = std::move(chooser);
}

Tlform_VPE::Tlform_VPE(QWidget* parent) : Tlform_CXToolbar(parent) {
  setObjectName("formVPE");
  printer_ = std::make_unique<QPrinter>(QPrinter::HighResolution);

  KeepOnly({actView, actViewShowToolBar, actViewShowStatusBar, actPrint, actPrintPrintContents,
            actWindow, actWindowGoTo, actWindowClose});
  actPrintPrintContents->setIcon(CommandImage(5));
  tlbMainToolbar->addAction(actPrintPrintContents);

  // The preview draws on the form's own printer, so the set-up done by BuildReport decides the
  // pages shown and later printed.
  VPEReport = new QPrintPreviewWidget(printer_.get(), tsDefault);
  VPEReport->setObjectName("VPEReport");
  VPEReport->setViewMode(QPrintPreviewWidget::SinglePageView);
  VPEReport->setZoomMode(QPrintPreviewWidget::CustomZoom);
  VPEReport->setZoomFactor(1.0);
  auto* page = new QVBoxLayout(tsDefault);
  page->setContentsMargins(0, 0, 0, 0);
  page->addWidget(VPEReport);
  // Called each time the preview refreshes; with no report held nothing is painted and the preview
  // stays empty.
  connect(VPEReport, &QPrintPreviewWidget::paintRequested, this, [this](QPrinter* printer) {
    if (report_ && printer) PaintReport(*report_, *printer);
  });
}

Tlform_VPE::~Tlform_VPE() {
  // The preview paints on the printer: it goes first, then the report and the printer.
  delete VPEReport;
  VPEReport = nullptr;
}

void Tlform_VPE::SetReport(std::unique_ptr<TCustomReport> report, const QString& title,
                           const std::string& reportId, bool landscape) {
  report_ = std::move(report);
  title_ = title;
  reportId_ = reportId;
  landscape_ = landscape;
}

void Tlform_VPE::BuildReport() {
  if (!report_) return;
  BusyCursor busy;
  // The printer is set up before the refresh, so updatePreview repaints with the new orientation
  // and paper.
  vistrelon::BuildReport(*report_, landscape_, title_, *printer_);
  VPEReport->updatePreview();
}

int Tlform_VPE::PageCount() const {
  return VPEReport ? VPEReport->pageCount() : 0;
}

void Tlform_VPE::shr_Action_On_Execute(QAction* sender) {
  if (!sender || !sender->isEnabled()) return;
  Tlform_CXToolbar::shr_Action_On_Execute(sender);
  if (sender == actPrintPrintContents) PrintContents();
}

void Tlform_VPE::PrintContents() {
  // One print at a time.
  if (printing_ || !report_) return;
  // Guards against a second Print Contents while the chooser or print dialog is still open.
  printing_ = true;
  const PrinterChooser& chooser = Chooser();
  if (chooser ? chooser(*printer_, this) : ChooseWithDialog(*printer_, this)) VPEReport->print();
  printing_ = false;
}

void Tlform_VPE::ApplyLanguage() {
  Tlform_CXToolbar::ApplyLanguage();
  const QString report = TranslateQ("~REPORT");
  // With the title "Stock" and "~REPORT" translated as "Report", the caption reads "Report -
  // Stock"; an empty title leaves "Report".
  setWindowTitle(title_.isEmpty() ? report : QString("%1 - %2").arg(report, title_));
}

Tlform_VPE* ShowForm_CustomReport(std::unique_ptr<TCustomReport> report, const QString& title,
                                  const std::string& reportId, bool landscape) {
  Tlform_VPE* form = nullptr;
  try {
    if (!report)
      throw std::runtime_error("DEBUG: Internal error -- pointer parameter may not be nil.");
    // An empty identifier skips the search, so each such call opens a new preview.
    if (!reportId.empty()) {
      if (auto* open =
              FindFormByParam("Tlform_vpe", kReportIdKey, reportId, true, kReportIdDelimiter)) {
        ActivateWindow(open);
        return static_cast<Tlform_VPE*>(open);
      }
    }
    // Assigned before the calls that may throw, so the handler can free a half-built preview.
    form = new Tlform_VPE(MainForm());
    form->setWindowFlag(Qt::Window);
    form->SetReport(std::move(report), title, reportId, landscape);
    // Recording the identifier lets a later call with the same identifier find this preview.
    form->AddParam(kReportIdKey, reportId, kReportIdDelimiter);
    // The whole work area, frame included: the title bar stays on screen and the task bar
    // does not cover the pages.
    PlaceOnWorkArea(form);
    form->KeepPosition();
    form->BuildReport();
    form->show();
    return form;
  } catch (const std::exception& e) {
    delete form;
    DisplayMsg(std::string("ShowForm_CustomReport exception: ") + e.what(), true);
    return nullptr;
  }
}

}  // namespace vistrelon
