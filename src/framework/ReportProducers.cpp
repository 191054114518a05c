/*
 * Builds listing reports for printing from what a window shows: one from the rows of a table
 * view's model, and one from the visible rows of an inspector. Each sets the title and footer
 * first, then the columns, then adds one row at a time.
 */
#include "framework/ReportProducers.h"

#include <QAbstractItemModel>
#include <QTableView>
#include <cmath>

#include "framework/FormUtilities.h"
#include "framework/TCustomReport.h"
#include "framework/Tlinspector.h"

namespace vistrelon {

namespace {

// Only the horizontal alignment bits count, and right is checked before centre. An empty variant
// converts to 0 and gives left.
int ReportAlignment(const QVariant& alignment) {
  const auto flags = Qt::Alignment(alignment.toInt()) & Qt::AlignHorizontal_Mask;
  if (flags & Qt::AlignRight) return kReportAlignRight;
  if (flags & Qt::AlignHCenter) return kReportAlignCenter;
  return kReportAlignLeft;
}

}  // namespace

std::unique_ptr<TCustomReport> ReportFromTableView(const QTableView& view, const QString& title,
                                                   int screenWidth) {
  auto report = std::make_unique<TCustomReport>();
  report->SetReportTitle(title);
  report->SetReportFooter();
  const QAbstractItemModel* model = view.model();
  if (!model) return report;
  std::vector<int> columns;
  QStringList titles;
  std::vector<int> widths, alignments;
  for (int c = 0; c < model->columnCount(); ++c) {
    if (view.isColumnHidden(c)) continue;
    columns.push_back(c);
    titles << model->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
    alignments.push_back(
        ReportAlignment(model->headerData(c, Qt::Horizontal, Qt::TextAlignmentRole)));
    // A width is the column's share of the screen in percent: 240 px on a 1920 px screen gives
    // 12.5, which rounds to 13. With no screen width, every width is 0.
    widths.push_back(screenWidth > 0
                         ? static_cast<int>(std::lround(view.columnWidth(c) * 100.0 / screenWidth))
                         : 0);
  }
  report->SetReportColumns(titles, widths, alignments);
  for (int r = 0; r < model->rowCount(); ++r) {
    QStringList cells;
    // Cells use the same column list as the titles, with hidden columns left out, so each cell
    // stays under its heading.
    for (int c : columns) {
      const QString text = model->index(r, c).data(Qt::DisplayRole).toString();
      // The blank keeps PrintRow from skipping the cell and shifting the later cells left.
      cells << (text.isEmpty() ? QString(" ") : text);
    }
    report->AddReportRow(cells);
  }
  return report;
}

std::unique_ptr<TCustomReport> ReportFromInspector(const Tlinspector& inspector,
                                                   const QString& title, const QString& subtitle) {
  auto report = std::make_unique<TCustomReport>();
  report->SetReportTitle(subtitle.isEmpty() ? title : title + "\n" + subtitle);
  report->SetReportFooter();
  report->SetReportColumns({TranslateQ("~NAME"), TranslateQ("~VALUE")}, {50, 50},
                           {kReportAlignLeft, kReportAlignLeft});
  for (int i = 0; i < inspector.RowCount(); ++i) {
    const Tlinspector::Row* row = inspector.RowAt(i);
    if (!row->Visible()) continue;
    // Rows under a category are indented by three blanks.
    report->AddReportRow({(row->IsChild() ? "   " : "") + row->Caption(), row->DisplayText()});
  }
  return report;
}

}  // namespace vistrelon
