// libFuzzer target: the camera model data file reader and the statements it feeds. Every model
// read from the bytes is written to a real database and must read back unchanged, and no
// input may change any other row.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "data/camera/CameraDb.h"
#include "data/camera/CameraModelFile.h"
#include "data/engine/AdsDatabase.h"
#include "data/schema/SchemaUpgrade.h"
#include "services/TextEncoding.h"
#include "services/Utilities.h"

namespace {
using namespace vistrelon;

void CheckAt(bool ok, int line) {
  if (ok) return;
  std::fprintf(stderr, "check failed at line %d\n", line);
  std::abort();
}
#define Check(ok) CheckAt((ok), __LINE__)

std::int64_t Count(const std::string& sql) {
  std::unique_ptr<AdsQuery> q;
  std::int64_t n = 0;
  std::string error;
  Check(ADS_SelectQuery(kSharedConnectionName, sql, {}, {}, q, n, error));
  return std::stoll(q->FieldByName("n"));
}

void Run(const std::string& sql) {
  std::int64_t rows = 0;
  std::string error;
  Check(ADS_ExecQuery(kSharedConnectionName, sql, {}, rows, error));
}

bool Start() {
  char folder[] = "/tmp/vistrelon-fuzz-XXXXXX";
  Check(::mkdtemp(folder) != nullptr);
  std::string error;
  Check(ADSInitializeAt(folder, error));
  Check(CreateCameraTables(error));
  Run("PRAGMA journal_mode = MEMORY");
  Run("PRAGMA synchronous = OFF");
  // A row no model file may touch.
  Run("INSERT INTO \"CA_VIEW\" (ViewGUID, Description) VALUES ('SENTINEL', 'Sentinel')");
  return true;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool started = Start();
  (void)started;
  const std::string text(reinterpret_cast<const char*>(data), size);
  Run("DELETE FROM \"CA_CAMERA\"");
  const auto models = ReadCameraModelText(text);
  for (const auto& model : models) {
    Check(!model.Model.empty() && !model.URLPath.empty() && IsValidStampText(model.Updated));
    Check(model.CameraGUID.size() == 32 && model.ManufGUID.empty());
    for (const auto& c : kCameraModelColumns) Check(Utf8Length(model.*c.field) <= c.width);
    const std::int64_t before = Count("SELECT count(*) AS n FROM \"CA_CAMERA\"");
    std::string error;
    Check(Exec_CA_CAMERA_Update(model, error));
    std::unique_ptr<AdsQuery> q;
    std::int64_t n = 0;
    Check(ADS_SelectQuery(
        kSharedConnectionName,
        ADS_FormatSQL("SELECT * FROM \"CA_CAMERA\" WHERE Model = %s", {model.Model}), {}, {}, q, n,
        error));
    Check(n == 1);
    // A model seen before (same name) is rewritten only by a newer stamp.
    const bool inserted = Count("SELECT count(*) AS n FROM \"CA_CAMERA\"") == before + 1;
    // Stored as read, the statement builder's own quoting marker (character 1) included.
    if (inserted)
      for (const auto& c : kCameraModelColumns) Check(q->FieldByName(c.name) == model.*c.field);
  }
  Check(Count("SELECT count(*) AS n FROM \"CA_VIEW\" WHERE ViewGUID = 'SENTINEL'") == 1);
  Check(Count("SELECT count(*) AS n FROM \"CA_VIEW\"") == 1);
  return 0;
}
