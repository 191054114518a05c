// The two ways a window fills a listing report: the rows of a table as they are shown, and one
// record of an inspector as a name/value list.
#pragma once

#include <QString>
#include <memory>

class QTableView;

namespace vistrelon {

class TCustomReport;
class Tlinspector;

// Title and footer; one column per visible column of the view with its caption, its header
// alignment and its width as a percentage of the screen width; one row per row of the view in
// display order, an empty cell printed as one blank so that no column shifts.
std::unique_ptr<TCustomReport> ReportFromTableView(const QTableView& view, const QString& title,
                                                   int screenWidth);

// Title (and subtitle, when there is one) and footer; columns "~NAME" and "~VALUE", half the
// width each; one row per visible inspector row: its caption, indented by three blanks for a
// row under a category, and its value as shown (masked values stay masked).
std::unique_ptr<TCustomReport> ReportFromInspector(const Tlinspector& inspector,
                                                   const QString& title, const QString& subtitle);

}  // namespace vistrelon
