// Camera model update figures: 18,000 models downloaded from a loopback server and written into
// a database file on disk, against the same rows written by plain SQLite in one transaction with
// one prepared statement (the engine's floor for that many rows).
#include <benchmark/benchmark.h>
#include <httplib.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include "data/engine/AdsDatabase.h"
#include "data/engine/DataLayer.h"
#include "services/SettingsStore.h"
#include "shared/CameraModelUpdate.h"

namespace {

using namespace vistrelon;

constexpr int kModels = 18000;

// Each model is a section such as "[M00000]" followed by its URLPath and Updated lines, 48
// characters in all, so it fits the 96-byte buffer.
std::string ModelText() {
  std::string text;
  char line[96];
  for (int i = 0; i < kModels; ++i) {
    std::snprintf(line, sizeof line, "[M%05d]\nURLPath=/v\nUpdated=2004-05-17 13:45:00\n", i);
    text += line;
  }
  return text;
}

// mkdtemp fills in the X's through data(). The returned path ends in a slash so that file names
// can be appended to it.
std::string TempFolder(const char* name) {
  std::string pattern = std::string("/var/tmp/") + name + "-XXXXXX";
  if (!::mkdtemp(pattern.data())) std::abort();
  return pattern + "/";
}

void BM_CameraModelUpdate18k(benchmark::State& state) {
  const std::string home = TempFolder("vistrelon-model-bench");
  ::setenv("VISTRELON_HOME", home.c_str(), 1);
  // These are restarted after VISTRELON_HOME changes so they start from the new home folder.
  TPSysToolsFinalize();
  TPSysToolsInitialize();
  std::string error;
  if (!ADSInitializeWithTables(home + "Data/", error)) std::abort();
  httplib::Server server;
  const std::string text = ModelText();
  // The handler captures text by reference. text stays alive until after server.stop() and the
  // join below.
  server.Get("/CameraModel.txt", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(text, "text/plain");
  });
  // The server binds a free port on loopback. listen_after_bind blocks until stop(), so it runs on
  // its own thread.
  const int port = server.bind_to_any_port("127.0.0.1");
  std::thread listener([&] { server.listen_after_bind(); });
  const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/CameraModel.txt";
  for (auto _ : state) {
    // Emptying the table is left out of the timing, so only the download and the write are
    // measured.
    state.PauseTiming();
    std::int64_t rows = 0;
    ADS_ExecQuery(kSharedConnectionName, "DELETE FROM \"CA_CAMERA\"", {}, rows, error);
    state.ResumeTiming();
    std::string message;
    // A failed update marks the run as skipped with the update's message.
    if (!RunCameraModelUpdate(url, message)) state.SkipWithError(message.c_str());
  }
  server.stop();
  listener.join();
  ADSFinalize();
  std::filesystem::remove_all(home);
}
// The update runs once per repetition. Home, database and server are set up fresh in each call,
// outside the timed part.
BENCHMARK(BM_CameraModelUpdate18k)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

void BM_PlainSqliteInsert18k(benchmark::State& state) {
  const std::string folder = TempFolder("vistrelon-sqlite-bench");
  sqlite3* db = nullptr;
  ::sqlite3_open((folder + "plain.sqlite").c_str(), &db);
  ::sqlite3_exec(db, "CREATE TABLE M (CameraGUID, Updated, Model UNIQUE, URLPath)", nullptr,
                 nullptr, nullptr);
  for (auto _ : state) {
    state.PauseTiming();
    ::sqlite3_exec(db, "DELETE FROM M", nullptr, nullptr, nullptr);
    state.ResumeTiming();
    ::sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    // Preparing the statement falls inside the timing, as does the transaction.
    sqlite3_stmt* insert = nullptr;
    ::sqlite3_prepare_v2(db, "INSERT INTO M VALUES (?, ?, ?, ?)", -1, &insert, nullptr);
    // Sixteen bytes hold "M17999" and its terminator.
    char name[16];
    for (int i = 0; i < kModels; ++i) {
      std::snprintf(name, sizeof name, "M%05d", i);
      // Key and name change on every row, so they are bound as SQLITE_TRANSIENT, while the fixed
      // literals are bound SQLITE_STATIC.
      const std::string key = ADS_NewGUID();
      ::sqlite3_bind_text(insert, 1, key.c_str(), -1, SQLITE_TRANSIENT);
      ::sqlite3_bind_text(insert, 2, "2004-05-17 13:45:00", -1, SQLITE_STATIC);
      ::sqlite3_bind_text(insert, 3, name, -1, SQLITE_TRANSIENT);
      ::sqlite3_bind_text(insert, 4, "/v", -1, SQLITE_STATIC);
      ::sqlite3_step(insert);
      ::sqlite3_reset(insert);
    }
    ::sqlite3_finalize(insert);
    ::sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  }
  ::sqlite3_close(db);
  std::filesystem::remove_all(folder);
}
BENCHMARK(BM_PlainSqliteInsert18k)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

}  // namespace

BENCHMARK_MAIN();
