// Grid frame figures: loading 10,000 rows into the grid (query, captions, count, column fit)
// against running the same SELECT through the data layer alone, and a find that walks every
// row against a plain case-insensitive scan of the same texts.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <QApplication>
#include <QComboBox>
#include <QMainWindow>
#include <filesystem>
#include <string>
#include <vector>

#include "data/engine/AdsDatabase.h"
#include "framework/FormUtilities.h"
#include "framework/Tlframe_CXGrid.h"

namespace {

using namespace vistrelon;

// Both the select benchmark and the grid load run this same text, so the gap between their times
// is the grid's own work: captions, count, column fit and painting.
constexpr const char* kSql =
    "SELECT K, Description, Host, Port, Path, Flag FROM T ORDER BY Description";

// Stays empty until Seed has run once; main removes the folder only when it is set.
std::string g_folder;

// Every benchmark calls this first. Only the first call creates and fills the database, and later
// calls return at once.
void Seed() {
  if (!g_folder.empty()) return;
  // mkdtemp replaces the XXXXXX in place, so the pattern must be a writable array and not a string
  // literal.
  char folder[] = "/tmp/vistrelon-grid-bench-XXXXXX";
  if (!::mkdtemp(folder)) std::abort();
  g_folder = folder;
  std::string error;
  std::int64_t rows = 0;
  if (!ADSInitializeAt(std::string(folder) + "/", error)) std::abort();
  ADS_ExecQuery(kSharedConnectionName, "CREATE TABLE T (K, Description, Host, Port, Path, Flag)",
                {}, rows, error);
  // The recursive CTE counts i from 1 to 10000. The descriptions are zero-padded ("Camera 00001"
  // to "Camera 10000"), so ORDER BY Description keeps the rows in order of i and host-10000 comes
  // last.
  ADS_ExecQuery(kSharedConnectionName,
                "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 10000) "
                "INSERT INTO T SELECT hex(randomblob(16)), printf('Camera %05d', i), "
                "'host-' || i || '.example.net', '8080', '/video.mjpg', '1' FROM n",
                {}, rows, error);
}

void BM_SelectQuery10k(benchmark::State& state) {
  Seed();
  for (auto _ : state) {
    std::unique_ptr<AdsQuery> query;
    std::int64_t count = 0;
    std::string error;
    // Only the query and its row count are timed here. DoNotOptimize keeps the call from being
    // dropped.
    ADS_SelectQuery(kSharedConnectionName, kSql, {"K"}, {}, query, count, error);
    benchmark::DoNotOptimize(count);
  }
}
BENCHMARK(BM_SelectQuery10k)->Unit(benchmark::kMillisecond);

void BM_GridLoad10k(benchmark::State& state) {
  Seed();
  QMainWindow window;
  // The window is the Qt parent and owns the grid, so the grid is never deleted here.
  auto* grid = new Tlframe_CXGrid(&window);
  window.setCentralWidget(grid);
  window.resize(1000, 700);
  window.show();
  for (auto _ : state) {
    std::string error;
    std::int64_t count = 0;
    grid->ExecuteQuery(kSharedConnectionName, kSql, error, count, {}, {"K"});
    grid->SetDBGridCaptions({"Description", "Host", "R;Port", "Path", "c;Flag"}, error);
    grid->ShowItemCount("", false);
    grid->FitColumns(true, true);
    // The window is shown above so this pass has a visible view to lay out and paint.
    QCoreApplication::processEvents();  // the view lays out and paints what it shows
  }
}
BENCHMARK(BM_GridLoad10k)->Unit(benchmark::kMillisecond);

void BM_FindNextThroughAllRows(benchmark::State& state) {
  Seed();
  QMainWindow window;
  auto* grid = new Tlframe_CXGrid(&window);
  window.setCentralWidget(grid);
  std::string error;
  std::int64_t count = 0;
  grid->ExecuteQuery(kSharedConnectionName, kSql, error, count, {}, {"K"});
  // The upper case matches "host-10000.example.net" only without regard to case. The trailing dot
  // rules out any longer number, so the find must walk all 10,000 rows.
  grid->lstFind->setEditText("HOST-10000.");  // only in the last row
  for (auto _ : state) {
    // The search goes back to the top each round. Without this, every find after the first would
    // start at the last row.
    grid->SetCurrentRow(0);
    benchmark::DoNotOptimize(grid->FindNext());
  }
}
BENCHMARK(BM_FindNextThroughAllRows)->Unit(benchmark::kMillisecond);

// The rows are built outside the timed loop with the same five texts the SQL writes, minus the key
// column.
void BM_ContainsScanReference(benchmark::State& state) {
  std::vector<std::vector<QString>> rows;
  for (int i = 1; i <= 10000; ++i)
    rows.push_back({QString("Camera %1").arg(i, 5, 10, QChar('0')),
                    QString("host-%1.example.net").arg(i), "8080", "/video.mjpg", "1"});
  const QString text = "HOST-10000.";
  for (auto _ : state) {
    int found = -1;
    // found < 0 ends the row loop after the first hit. The inner break only leaves that row's
    // cells.
    for (int r = 0; r < static_cast<int>(rows.size()) && found < 0; ++r)
      for (const auto& cell : rows[static_cast<std::size_t>(r)])
        if (cell.contains(text, Qt::CaseInsensitive)) {
          found = r;
          break;
        }
    benchmark::DoNotOptimize(found);
  }
}
BENCHMARK(BM_ContainsScanReference)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Runs without a display by default, but a platform set by the caller is kept.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  InstallFrameworkHooks();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // The database is closed before its folder is removed.
  ADSFinalize();
  if (!g_folder.empty()) std::filesystem::remove_all(g_folder);
  return 0;
}
