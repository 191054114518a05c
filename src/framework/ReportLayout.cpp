/*
 * Lays a listing report out in units of 0.1 mm and paints it on a printer. Composer runs once over
 * the report: it measures the title, heading and footer heights with the supplied measure, lays
 * the rows out top to bottom into the current page, starts a new page when the next row would
 * reach the footer, and numbers the pages at the end. LayoutReportFor takes the area from the
 * paper size and measures text with the printer's fonts. PaintReport converts units to device
 * pixels and wraps each text with the same LayOut and font that measured it.
 */
#include "framework/ReportLayout.h"

#include <QDateTime>
#include <QFont>
#include <QPageLayout>
#include <QPainter>
#include <QPrinter>
#include <QTextLayout>
#include <algorithm>
#include <cmath>

#include "framework/TCustomReport.h"

namespace vistrelon {

namespace {

// A unit is 0.1 mm, and an inch is 25.4 mm.
constexpr double kUnitsPerInch = 254.0;

// The same font serves measuring and painting, so the painted text fills exactly the measured
// height.
QFont ReportFont(bool bold) {
  QFont font("Verdana");
  font.setPointSizeF(8);
  font.setBold(bold);
  return font;
}

// Any value other than right or centre falls back to left.
Qt::Alignment AlignmentOf(int alignment) {
  switch (alignment) {
    case kReportAlignRight:
      return Qt::AlignRight;
    case kReportAlignCenter:
      return Qt::AlignHCenter;
    default:
      return Qt::AlignLeft;
  }
}

// Lays the text out in lines of at most the width (device pixels; 0: one line). Long words
// break anywhere, so that a folder name never runs into the next column. Returns the height.
double LayOut(QTextLayout& layout, double width, int alignment) {
  QTextOption option(AlignmentOf(alignment));
  option.setWrapMode(width > 0 ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
  layout.setTextOption(option);
  layout.beginLayout();
  double y = 0;
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    // An unwrapped line gets a width of 1e6 pixels, wider than any paper.
    line.setLineWidth(width > 0 ? width : 1e6);
    line.setPosition(QPointF(0, y));
    // The lines are stacked, so the final y is the total height of the text.
    y += line.height();
  }
  layout.endLayout();
  return y;
}

// Builds the pages for one report. Items are always appended to the last page in pages_, so
// NewPage must run before any Text or Rule call.
class Composer {
 public:
  Composer(const TCustomReport& report, const ReportArea& area, const ReportMeasure& measure)
      : report_(report), area_(area), measure_(measure) {}

  // With a header, H_ is the title line plus 20 units of space. hh_ is the tallest column title at
  // its heading width. F_ is the footer line plus 15 units of space. Without a header or footer,
  // these stay 0 and take no room.
  std::vector<ReportPage> Run() {
    const int W = area_.right - area_.left;
    widths_ = ReportColumnUnits(W, report_.ColumnWidths());
    if (report_.HasHeader()) {
      h1_ = measure_("Wg", 0, true);
      H_ = h1_ + 20;
    }
    const int columns = report_.ColumnCount();
    for (int c = 0; c < columns; ++c)
      hh_ = std::max(hh_, measure_(report_.ColumnTitles()[c], HeadingWidth(c), true));
    if (report_.HasFooter()) {
      h3_ = measure_("Wg", 0, true);
      F_ = h3_ + 15;
    }
    footerBox_ = W / 5;

    NewPage();
    const int firstLine = area_.top + H_ + hh_ + 25;
    int y = firstLine;
    const auto& rows = report_.Rows();
    for (std::size_t i = 0; i < rows.size(); ++i) {
      const int r = PrintRow(rows[i], y);
      // The last row never starts a page, so no page ends up holding only headings.
      if (i + 1 == rows.size()) break;
      // No room for another row of this height above the footer: next page.
      if (area_.bottom - (y + r) - r < F_) {
        Footer();
        NewPage();
        y = firstLine;
      } else {
        y += r;
      }
    }
    Footer();
    NumberPages();
    return std::move(pages_);
  }

 private:
  int Width(int column) const { return widths_[static_cast<std::size_t>(column)]; }
  // Every heading but the last keeps 5 units free before the next column.
  int HeadingWidth(int column) const {
    return column + 1 < report_.ColumnCount() ? Width(column) - 5 : Width(column);
  }
  // The top of the footer line, placed so that the footer text ends one unit above the bottom
  // margin.
  int FooterTop() const { return area_.bottom - h3_ - 1; }

  void Text(const QRect& box, const QString& text, bool bold, int alignment) {
    ReportItem item;
    item.kind = ReportItem::Kind::Text;
    item.box = box;
    item.text = text;
    item.bold = bold;
    item.alignment = alignment;
    pages_.back().push_back(item);
  }
  void Rule(int x1, int y1, int x2, int y2) {
    ReportItem item;
    item.kind = ReportItem::Kind::Rule;
    item.line = QLine(x1, y1, x2, y2);
    pages_.back().push_back(item);
  }
  // QRect's right and bottom edges are inclusive, so 1 is subtracted. Box(150,150,250,180) is 100
  // wide and 30 high.
  static QRect Box(int left, int top, int right, int bottom) {
    return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
  }

  // Headings go below the title block and are narrowed by HeadingWidth, while x advances by the
  // full column width. A report without columns gets no heading rule.
  void NewPage() {
    pages_.emplace_back();
    if (report_.HasHeader()) {
      Text(Box(area_.left, area_.top, area_.right, area_.top + h1_), report_.Title(), true,
           kReportAlignCenter);
      Rule(area_.left, area_.top + h1_, area_.right, area_.top + h1_);
    }
    const int columns = report_.ColumnCount();
    if (columns == 0) return;
    const int y = area_.top + H_;
    int x = area_.left;
    for (int c = 0; c < columns; ++c) {
      Text(Box(x, y, x + HeadingWidth(c), y + hh_), report_.ColumnTitles()[c], true,
           report_.ColumnAlignments()[static_cast<std::size_t>(c)]);
      x += Width(c);
    }
    Rule(area_.left, y + hh_, area_.right, y + hh_);
  }

  // r grows with the tallest cell seen so far. Each box is given the height reached at that cell,
  // and r is returned as the row height. If every cell is empty, r is 0 and y does not advance.
  int PrintRow(const QStringList& cells, int y) {
    int x = area_.left;
    int r = 0;
    for (int c = 0; c < report_.ColumnCount(); ++c) {
      const QString text = c < cells.size() ? cells[c] : QString();
      // An empty cell takes no room: the next text moves into its place.
      if (text.isEmpty()) continue;
      const int w = Width(c) - 5;
      r = std::max(r, measure_(text, w, false));
      Text(Box(x, y, x + w, y + r), text, false,
           report_.ColumnAlignments()[static_cast<std::size_t>(c)]);
      x += Width(c);
    }
    return r;
  }

  // The rule and the print time in the left fifth of the width. The page number is added later by
  // NumberPages.
  void Footer() {
    if (!report_.HasFooter()) return;
    const int yf = FooterTop();
    Rule(area_.left, yf, area_.right, yf);
    Text(Box(area_.left, yf, area_.left + footerBox_, yf + h3_), report_.PrintTime(), true,
         kReportAlignLeft);
  }

  // Runs only after every page exists, so that N is the final count. Each page gets "n / N"
  // right-aligned in the right fifth.
  void NumberPages() {
    if (!report_.HasFooter()) return;
    const int count = static_cast<int>(pages_.size());
    const int yf = FooterTop();
    for (int n = 1; n <= count; ++n) {
      pages_[static_cast<std::size_t>(n - 1)].push_back(ReportItem{
          ReportItem::Kind::Text, Box(area_.right - footerBox_, yf, area_.right, yf + h3_), QLine(),
          QString("%1 / %2").arg(n).arg(count), true, kReportAlignRight});
    }
  }

  const TCustomReport& report_;
  const ReportArea area_;
  const ReportMeasure& measure_;
  std::vector<int> widths_;
  // h1_ is the title line and H_ the whole title block; hh_ is the headings; h3_ is the footer
  // line and F_ the space kept free for the footer.
  int h1_ = 0, H_ = 0, hh_ = 0, h3_ = 0, F_ = 0, footerBox_ = 0;
  std::vector<ReportPage> pages_;
};

// For example, 254 units at 300 dpi give 300 pixels, and 10 units (1 mm) give about 11.8 pixels.
double UnitsToPixels(double units, double dpi) {
  return units * dpi / kUnitsPerInch;
}

}  // namespace

std::vector<ReportPage> LayoutReport(const TCustomReport& report, const ReportArea& area,
                                     const ReportMeasure& measure) {
  return Composer(report, area, measure).Run();
}

// The print time is set only while it is empty, so a preview followed by a print shows the same
// time. Full-page mode puts the origin at the paper's corner, which matches the area that
// LayoutReportFor derives from fullRect.
void BuildReport(TCustomReport& report, bool landscape, const QString& title, QPrinter& printer) {
  if (report.PrintTime().isEmpty())
    report.SetPrintTime(QDateTime::currentDateTime().toString("yyyy.MM.dd hh:mm:ss"));
  printer.setDocName(title);
  printer.setFullPage(true);
  printer.setPageSize(QPageSize(QPageSize::Letter));
  printer.setPageOrientation(landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
}

std::vector<ReportPage> LayoutReportFor(const TCustomReport& report, QPrinter& printer) {
  // Millimetres times 10 give units. Letter portrait, 215.9×279.4 mm, gives 2159×2794, and so an
  // area from 150 to 2009 across and 150 to 2644 down.
  const QRectF paper = printer.pageLayout().fullRect(QPageLayout::Millimeter);
  const int width = static_cast<int>(std::lround(paper.width() * 10));
  const int height = static_cast<int>(std::lround(paper.height() * 10));
  const ReportArea area{kReportMargin, kReportMargin, width - kReportMargin,
                        height - kReportMargin};
  const double dpi = printer.resolution();
  // Converts the width to pixels, lays the text out, and rounds the height up to whole units, so
  // that a box is never shorter than its text. The measure holds a reference to the printer, so it
  // can only be used while the printer exists.
  const ReportMeasure measure = [&printer, dpi](const QString& text, int width, bool bold) {
    QTextLayout layout(text, ReportFont(bold), &printer);
    const double pixels = LayOut(layout, width > 0 ? UnitsToPixels(width, dpi) : 0, 0);
    return static_cast<int>(std::ceil(pixels * kUnitsPerInch / dpi));
  };
  return LayoutReport(report, area, measure);
}

bool PaintReport(const TCustomReport& report, QPrinter& printer) {
  const std::vector<ReportPage> pages = LayoutReportFor(report, printer);
  QPainter painter;
  // If the printer cannot be opened, nothing is drawn.
  if (!painter.begin(&printer)) return false;
  const double dpi = printer.resolution();
  const auto px = [dpi](int units) { return UnitsToPixels(units, dpi); };
  QPen pen(Qt::black);
  // The pen is 1 unit wide, but never thinner than 1 device pixel.
  pen.setWidthF(std::max(1.0, px(1)));
  pen.setStyle(Qt::SolidLine);
  for (std::size_t p = 0; p < pages.size(); ++p) {
    if (p > 0) printer.newPage();
    for (const auto& item : pages[p]) {
      if (item.kind == ReportItem::Kind::Rule) {
        painter.setPen(pen);
        painter.drawLine(QPointF(px(item.line.x1()), px(item.line.y1())),
                         QPointF(px(item.line.x2()), px(item.line.y2())));
        continue;
      }
      QTextLayout layout(item.text, ReportFont(item.bold), &printer);
      const double left = px(item.box.left());
      // 1 is added to box.right() because QRect's right edge is inclusive. This restores the width
      // used when the text was measured.
      const double width = px(item.box.right() + 1) - left;
      LayOut(layout, width, item.alignment);
      painter.setPen(Qt::black);
      layout.draw(&painter, QPointF(left, px(item.box.top())));
    }
  }
  // Finishing the output can also fail, and that result is returned.
  return painter.end();
}

}  // namespace vistrelon
