/*
 * Normalises a report's title and column layout: the title becomes one line, and column widths
 * become percentages that fill about 100. ReportColumnUnits then turns those percentages into
 * engine units that add up to the printable width exactly.
 */
#include "framework/TCustomReport.h"

#include <cmath>
#include <cstdint>

namespace vistrelon {

namespace {

// Nearest whole number, ties to even (the rounding of the width rules).
int RoundEven(double value) {
  return static_cast<int>(std::nearbyint(value));
}

// a * b / c rounded to the nearest, halves away from zero.
int MulDiv(int a, int b, int c) {
  if (c == 0) return -1;
  const std::int64_t product = static_cast<std::int64_t>(a) * b;
  const std::int64_t half = (c > 0 ? c : -c) / 2;
  const bool negative = (product < 0) != (c < 0);
  // Adding half the divisor before the integer division rounds halves away from zero: 7*1/2 gives
  // (7+1)/2 = 4, and -7*1/2 gives -4.
  const std::int64_t magnitude = (product < 0 ? -product : product) + half;
  const std::int64_t quotient = magnitude / (c < 0 ? -c : c);
  return static_cast<int>(negative ? -quotient : quotient);
}

}  // namespace

void TCustomReport::SetReportTitle(const QString& title) {
  QString text = title.trimmed();
  // Pairs go first, so a CRLF becomes one space, not two.
  text.replace("\r\n", " ");
  text.replace('\r', ' ');
  text.replace('\n', ' ');
  title_ = text;
  header_ = !title_.isEmpty();
}

void TCustomReport::SetReportColumns(const QStringList& titles, const std::vector<int>& widths,
                                     const std::vector<int>& alignments) {
  const int count = std::min(static_cast<int>(titles.size()), kMaxColumns);
  if (count == 0) {
    columnTitles_.clear();
    return;
  }
  columnTitles_ = titles.mid(0, count);
  columnWidths_.assign(static_cast<std::size_t>(count), 0);
  columnAlignments_.assign(static_cast<std::size_t>(count), kReportAlignLeft);
  int sum = 0;
  for (int i = 0; i < count; ++i) {
    const auto at = static_cast<std::size_t>(i);
    if (at < alignments.size()) columnAlignments_[at] = alignments[at];
    if (at < widths.size()) columnWidths_[at] = widths[at];
    sum += columnWidths_[at];
  }
  if (sum > 0 && sum < 100) {
    // Example: widths 30,30,30 sum 90, so k = 11 and each grows by 3 to 33; the sum reaches 99,
    // not always exactly 100.
    const int k = RoundEven((100.0 - sum) / sum * 100.0);
    for (auto& w : columnWidths_) w += RoundEven(w * k / 100.0);
  } else if (sum <= 0 || sum > 100) {
    // Example: 3 columns get 33, 33 and, on the last, 34.
    const int share = 100 / count;
    for (auto& w : columnWidths_) w = share;
    columnWidths_.back() += 100 - count * share;
  }
}

std::vector<int> ReportColumnUnits(int printableWidth, const std::vector<int>& percentages) {
  std::vector<int> units;
  units.reserve(percentages.size());
  int sum = 0;
  for (int p : percentages) {
    units.push_back(MulDiv(printableWidth, p, 100));
    sum += units.back();
  }
  if (sum != printableWidth) {
    for (auto it = units.rbegin(); it != units.rend(); ++it) {
      // Example: width 999 at 33,33,34 rounds to 330,330,340; the excess of 1 comes off the last
      // column, giving 339. When the sum falls short, any column qualifies and the last one takes
      // the shortfall.
      if (*it > sum - printableWidth) {
        *it += printableWidth - sum;
        break;
      }
    }
  }
  return units;
}

}  // namespace vistrelon
