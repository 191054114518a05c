// The layout of a listing report in units of 0.1 mm: title with a rule, bold column headings
// with a rule, the rows wrapped in their columns, page breaks that keep the footer free, and a
// footer with the print time and "n / N" on every page. The layout is a list of pages of text
// boxes and rules, painted on any QPrinter (preview, printer, PDF file).
#pragma once

#include <QLine>
#include <QRect>
#include <QString>
#include <functional>
#include <vector>

class QPrinter;

namespace vistrelon {

class TCustomReport;

struct ReportItem {
  enum class Kind { Text, Rule };
  Kind kind = Kind::Text;
  QRect box;   // text: the box it is written in (left, top, right, bottom in units)
  QLine line;  // rule: from, to
  QString text;
  bool bold = false;
  int alignment = 0;  // 0 left, 1 right, 2 centre
};
using ReportPage = std::vector<ReportItem>;

// Positions of the margins, measured from the page's top-left corner.
struct ReportArea {
  int left = 0, top = 0, right = 0, bottom = 0;
};

// The height (units) a text needs when wrapped at the width (units), 8 point, bold or regular;
// a width of 0 measures one unwrapped line.
using ReportMeasure = std::function<int(const QString& text, int width, bool bold)>;

// The pages of the report. The report's print time must be set (BuildReport does).
std::vector<ReportPage> LayoutReport(const TCustomReport& report, const ReportArea& area,
                                     const ReportMeasure& measure);

// The margins of every report page.
inline constexpr int kReportMargin = 150;

// Prepares the printer for the report: the title as document name, US Letter paper unless the
// user chose another, landscape or portrait, the page origin at the paper's corner; records the
// print time in the report when it has none yet.
void BuildReport(TCustomReport& report, bool landscape, const QString& title, QPrinter& printer);
// Lays the report out on the printer's current paper and paints every page. False when the
// printer could not be opened (for instance an unwritable PDF file).
bool PaintReport(const TCustomReport& report, QPrinter& printer);
// The report's pages on the printer's current paper, measured with its fonts.
std::vector<ReportPage> LayoutReportFor(const TCustomReport& report, QPrinter& printer);

}  // namespace vistrelon
