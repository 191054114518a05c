// A table of texts to be printed as a paged listing: a title, column headings with widths and
// alignments, the rows, and whether each page carries a footer. The layout itself is
// ReportLayout's; this object only holds what the producer filled in.
#pragma once

#include <QString>
#include <QStringList>
#include <vector>

namespace vistrelon {

// Column alignments of a report.
inline constexpr int kReportAlignLeft = 0;
inline constexpr int kReportAlignRight = 1;
inline constexpr int kReportAlignCenter = 2;

class TCustomReport {
 public:
  static constexpr int kMaxColumns = 25;

  // Trimmed, every line break one space; a title gives every page a header.
  void SetReportTitle(const QString& title);
  void SetReportFooter() { footer_ = true; }
  // At most 25 columns; widths are percentages of the printable width, missing widths and
  // alignments count 0. Widths that add up to less than 100 are widened in proportion; a sum
  // of 0 or above 100 gives every column an equal share, the remainder to the last one.
  // Without titles nothing changes but the column count, which becomes 0.
  void SetReportColumns(const QStringList& titles, const std::vector<int>& widths,
                        const std::vector<int>& alignments);
  // One row, first text in column 0; texts beyond the column count are kept but not printed.
  void AddReportRow(const QStringList& cells) { rows_.push_back(cells); }

  const QString& Title() const { return title_; }
  bool HasHeader() const { return header_; }
  bool HasFooter() const { return footer_; }
  int ColumnCount() const { return static_cast<int>(columnTitles_.size()); }
  const QStringList& ColumnTitles() const { return columnTitles_; }
  const std::vector<int>& ColumnWidths() const { return columnWidths_; }
  const std::vector<int>& ColumnAlignments() const { return columnAlignments_; }
  const std::vector<QStringList>& Rows() const { return rows_; }

  // "yyyy.mm.dd hh:mm:ss" of the moment the layout started; empty before.
  const QString& PrintTime() const { return printTime_; }
  void SetPrintTime(const QString& time) { printTime_ = time; }

 private:
  QString title_;
  bool header_ = false;
  bool footer_ = false;
  QStringList columnTitles_;
  std::vector<int> columnWidths_;
  std::vector<int> columnAlignments_;
  std::vector<QStringList> rows_;
  QString printTime_;
};

// The column widths in engine units for a printable width: each percentage of the width,
// rounded; a rounding difference goes to the last column (walking back from it) that is wider
// than the excess, so that the columns fill the width exactly.
std::vector<int> ReportColumnUnits(int printableWidth, const std::vector<int>& percentages);

}  // namespace vistrelon
