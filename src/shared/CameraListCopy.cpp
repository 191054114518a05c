#include "shared/CameraListCopy.h"

#include <algorithm>
#include <map>
#include <memory>
#include <stdexcept>
#include <unordered_set>

#include "data/camera/CameraDb.h"
#include "data/engine/AdsConnection.h"
#include "data/engine/AdsDatabase.h"
#include "data/engine/BoundStatements.h"
#include "services/IniFile.h"

namespace vistrelon {

namespace {

constexpr const char* kOperation = "CopyCameraList exception: ";
// Rows read from the source at a time, and the most values one INSERT binds (the embedded
// engine's oldest limit is 999).
constexpr std::size_t kPageRows = 1000;
constexpr std::size_t kMaxBoundValues = 900;

std::vector<std::string> ColumnsOf(const std::string& connection, const std::string& table) {
  return SelectBoundOn(connection, "SELECT * FROM \"" + table + "\" WHERE 1 = 0")->FieldNames();
}

// Which destination columns a copied row fills, and from what: a source column of the same name,
// or, for a column the source's release did not have, what a row of that release holds in it.
// Columns of neither kind (and the destination's own numbering) are left to their defaults.
class ColumnPlan {
 public:
  ColumnPlan(const std::vector<std::string>& sourceColumns,
             const std::vector<std::string>& destinationColumns,
             const std::map<std::string, std::string>& earlierReleaseValues,
             const std::string& numbering) {
    for (const auto& column : destinationColumns) {
      const std::string key = AsciiUpper(column);
      if (!numbering.empty() && key == AsciiUpper(numbering)) continue;
      const auto source = std::find_if(sourceColumns.begin(), sourceColumns.end(),
                                       [&](const std::string& s) { return AsciiUpper(s) == key; });
      if (source != sourceColumns.end()) {
        names_.push_back(column);
        sources_.push_back(*source);
        constants_.emplace_back();
      } else if (const auto value = earlierReleaseValues.find(key);
                 value != earlierReleaseValues.end()) {
        names_.push_back(column);
        sources_.emplace_back();
        constants_.push_back(value->second);
      }
    }
  }

  std::size_t Size() const { return names_.size(); }
  // The position of a written column, or Size().
  std::size_t IndexOf(const std::string& column) const {
    for (std::size_t i = 0; i < names_.size(); ++i)
      if (AsciiUpper(names_[i]) == AsciiUpper(column)) return i;
    return names_.size();
  }
  // The values of the current row of a source result, in the order of the columns.
  std::vector<std::string> Values(const AdsQuery& row) const {
    std::vector<std::string> values;
    values.reserve(names_.size());
    for (std::size_t i = 0; i < names_.size(); ++i)
      values.push_back(sources_[i].empty() ? constants_[i] : row.FieldByName(sources_[i]));
    return values;
  }
  // "INSERT INTO table (columns) VALUES (?, ...), ..." for that many rows; a row that meets a
  // unique key of the destination (written there since it was read) is left out.
  std::string InsertSql(const std::string& table, std::size_t rows) const {
    std::string columns;
    std::string marks;
    for (const auto& name : names_) {
      columns += (columns.empty() ? "" : ", ") + name;
      marks += marks.empty() ? "?" : ", ?";
    }
    std::string sql = "INSERT INTO \"" + table + "\" (" + columns + ") VALUES ";
    for (std::size_t r = 0; r < rows; ++r) sql += (r ? ", (" : "(") + marks + ")";
    return sql + " ON CONFLICT DO NOTHING";
  }

 private:
  std::vector<std::string> names_;
  std::vector<std::string> sources_;  // "" for a constant
  std::vector<std::string> constants_;
};

// Rows written to one destination table in groups; counts what was really written.
class RowWriter {
 public:
  RowWriter(std::string connection, std::string table, const ColumnPlan& plan)
      : connection_(std::move(connection)), table_(std::move(table)), plan_(plan) {}

  void Add(std::vector<std::string> values) {
    for (auto& v : values) pending_.push_back(std::move(v));
    ++rows_;
    if ((rows_ + 1) * plan_.Size() > kMaxBoundValues) Flush();
  }
  void Flush() {
    if (rows_ == 0) return;
    written_ += RunBoundOn(connection_, plan_.InsertSql(table_, rows_), pending_);
    pending_.clear();
    rows_ = 0;
  }
  std::int64_t Written() const { return written_; }

 private:
  std::string connection_;
  std::string table_;
  const ColumnPlan& plan_;
  std::vector<std::string> pending_;
  std::size_t rows_ = 0;
  std::int64_t written_ = 0;
};

template <typename Rec, std::size_t N>
std::map<std::string, std::string> EarlierReleaseValues(
    const std::array<TableColumn<Rec>, N>& columns) {
  std::map<std::string, std::string> values;
  for (const auto& c : columns) values.emplace(AsciiUpper(c.name), c.defaultValue);
  return values;
}

struct Copy {
  const std::string& source;
  const std::string& destination;

  ColumnPlan Plan(const std::string& table, const std::map<std::string, std::string>& earlier,
                  const std::string& numbering = "") const {
    return ColumnPlan(ColumnsOf(source, table), ColumnsOf(destination, table), earlier, numbering);
  }

  // Models: a model is there under its key, or under its name with another key; the views of
  // the second kind are pointed at the destination's model of that name.
  CopiedTable Models(std::map<std::string, std::string>& destinationKeyOf) const {
    CopiedTable count{"CA_CAMERA"};
    const ColumnPlan plan = Plan("CA_CAMERA", EarlierReleaseValues(kCameraModelColumns));
    const auto rows = SelectBoundOn(source, "SELECT * FROM \"CA_CAMERA\"");
    const auto findThere = [&](const std::string& key, const std::string& model) {
      auto there = SelectBoundOn(
          destination, "SELECT CameraGUID FROM \"CA_CAMERA\" WHERE CameraGUID = ?", {key});
      if (there->RecordCount() == 0)
        there = SelectBoundOn(destination, "SELECT CameraGUID FROM \"CA_CAMERA\" WHERE Model = ?",
                              {model});
      if (there->RecordCount() == 0) return false;
      there->First();
      destinationKeyOf[AsciiUpper(key)] = there->FieldByName("CameraGUID");
      return true;
    };
    for (rows->First(); !rows->Eof(); rows->Next()) {
      const std::string key = rows->FieldByName("CameraGUID");
      const std::string model = rows->FieldByName("Model");
      if (findThere(key, model)) {
        ++count.alreadyThere;
        continue;
      }
      if (RunBoundOn(destination, plan.InsertSql("CA_CAMERA", 1), plan.Values(*rows)) == 1) {
        ++count.copied;
      } else {
        // Written there by another program since it was looked for.
        ++count.alreadyThere;
        findThere(key, model);
      }
    }
    return count;
  }

  CopiedTable Views(const std::map<std::string, std::string>& destinationKeyOf) const {
    CopiedTable count{"CA_VIEW"};
    const ColumnPlan plan = Plan("CA_VIEW", EarlierReleaseValues(kCameraViewColumns));
    const std::size_t modelColumn = plan.IndexOf("CameraGUID");
    const auto rows = SelectBoundOn(source, "SELECT * FROM \"CA_VIEW\"");
    for (rows->First(); !rows->Eof(); rows->Next()) {
      const std::string key = rows->FieldByName("ViewGUID");
      if (SelectBoundOn(destination, "SELECT ViewGUID FROM \"CA_VIEW\" WHERE ViewGUID = ?", {key})
              ->RecordCount() > 0) {
        ++count.alreadyThere;
        continue;
      }
      auto values = plan.Values(*rows);
      if (modelColumn < values.size()) {
        const auto model = destinationKeyOf.find(AsciiUpper(values[modelColumn]));
        if (model != destinationKeyOf.end()) values[modelColumn] = model->second;
      }
      const std::int64_t written = RunBoundOn(destination, plan.InsertSql("CA_VIEW", 1), values);
      count.copied += written;
      count.alreadyThere += 1 - written;
    }
    return count;
  }

  // A table of many rows, read in pages in the order of its numbering; `keyOf` is the natural
  // key of the current row, which `there` holds for the destination's rows.
  template <typename KeyOf>
  CopiedTable Numbered(const std::string& table, const std::string& numbering,
                       std::unordered_set<std::string> there, KeyOf keyOf) const {
    CopiedTable count{table};
    if (!TableExistsOn(source, table)) return count;
    const ColumnPlan plan = Plan(table, {}, numbering);
    RowWriter writer(destination, table, plan);
    std::int64_t read = 0;
    std::string last = "-9223372036854775808";
    for (;;) {
      const auto page =
          SelectBoundOn(source,
                        "SELECT * FROM \"" + table + "\" WHERE " + numbering + " > ? ORDER BY " +
                            numbering + " LIMIT " + std::to_string(kPageRows),
                        {last});
      for (page->First(); !page->Eof(); page->Next()) {
        ++read;
        last = page->FieldByName(numbering);
        if (there.insert(keyOf(*page)).second) writer.Add(plan.Values(*page));
      }
      if (page->RecordCount() < static_cast<std::int64_t>(kPageRows)) break;
    }
    writer.Flush();
    count.copied = writer.Written();
    count.alreadyThere = read - count.copied;
    return count;
  }

  CopiedTable Recordings() const {
    // A path is relative to the root of its recorder: the two make the key.
    const auto keyOf = [](const AdsQuery& row) {
      return AsciiUpper(row.FieldByName("Recorder")) + "\n" + row.FieldByName("FilePath");
    };
    std::unordered_set<std::string> there;
    const auto rows = SelectBoundOn(destination, "SELECT Recorder, FilePath FROM \"CA_RECORDING\"");
    for (rows->First(); !rows->Eof(); rows->Next()) there.insert(keyOf(*rows));
    return Numbered("CA_RECORDING", "RecordingID", std::move(there), keyOf);
  }

  // The recorders' roots, so that the copied paths can be found: a recorder's root there stays.
  CopiedTable RecorderRoots() const {
    CopiedTable count{"CA_RECORDER_ROOT"};
    if (!TableExistsOn(source, count.table)) return count;
    const ColumnPlan plan = Plan(count.table, {});
    const auto rows = SelectBoundOn(source, "SELECT * FROM \"CA_RECORDER_ROOT\"");
    for (rows->First(); !rows->Eof(); rows->Next()) {
      if (SelectBoundOn(destination, "SELECT Recorder FROM \"CA_RECORDER_ROOT\" WHERE Recorder = ?",
                        {rows->FieldByName("Recorder")})
              ->RecordCount() > 0) {
        ++count.alreadyThere;
        continue;
      }
      count.copied += RunBoundOn(destination, plan.InsertSql(count.table, 1), plan.Values(*rows));
    }
    return count;
  }

  // The web's users: a name the destination has in any case is its user, left as it is.
  CopiedTable Users(std::unordered_set<std::string>& copiedUsers) const {
    CopiedTable count{"CA_USER"};
    if (!TableExistsOn(source, count.table)) return count;
    const ColumnPlan plan = Plan(count.table, {});
    const auto rows = SelectBoundOn(source, "SELECT * FROM \"CA_USER\"");
    for (rows->First(); !rows->Eof(); rows->Next()) {
      const std::string name = rows->FieldByName("UserName");
      if (SelectBoundOn(destination, "SELECT UserName FROM \"CA_USER\" WHERE UserName = ?", {name})
              ->RecordCount() > 0) {
        ++count.alreadyThere;
        continue;
      }
      const std::int64_t written =
          RunBoundOn(destination, plan.InsertSql(count.table, 1), plan.Values(*rows));
      if (written == 1) copiedUsers.insert(AsciiUpper(name));
      count.copied += written;
      count.alreadyThere += 1 - written;
    }
    return count;
  }

  // Only the sessions of users copied now: one of a user the destination had already would log
  // its holder in as that other account.
  CopiedTable Sessions(const std::unordered_set<std::string>& copiedUsers) const {
    CopiedTable count{"CA_WEB_SESSION"};
    if (!TableExistsOn(source, count.table)) return count;
    const ColumnPlan plan = Plan(count.table, {});
    const auto rows = SelectBoundOn(source, "SELECT * FROM \"CA_WEB_SESSION\"");
    for (rows->First(); !rows->Eof(); rows->Next()) {
      if (SelectBoundOn(destination,
                        "SELECT SessionHash FROM \"CA_WEB_SESSION\" WHERE SessionHash = ?",
                        {rows->FieldByName("SessionHash")})
              ->RecordCount() > 0) {
        ++count.alreadyThere;
        continue;
      }
      if (!copiedUsers.count(AsciiUpper(rows->FieldByName("UserName")))) {
        ++count.leftOut;
        continue;
      }
      const std::int64_t written =
          RunBoundOn(destination, plan.InsertSql(count.table, 1), plan.Values(*rows));
      count.copied += written;
      count.alreadyThere += 1 - written;
    }
    return count;
  }

  CopiedTable Events() const {
    // An event has no key of its own: one view's event starting at the same millisecond is
    // the same event.
    const auto keyOf = [](const AdsQuery& row) {
      return AsciiUpper(row.FieldByName("ViewGUID")) + "\n" + row.FieldByName("StartMs");
    };
    std::unordered_set<std::string> there;
    const auto rows =
        SelectBoundOn(destination, "SELECT ViewGUID, StartMs FROM \"CA_MOTION_EVENT\"");
    for (rows->First(); !rows->Eof(); rows->Next()) there.insert(keyOf(*rows));
    return Numbered("CA_MOTION_EVENT", "EventID", std::move(there), keyOf);
  }
};

void CheckSource(const std::string& sourceConnection) {
  if (!TableExistsOn(sourceConnection, "CA_VIEW"))
    throw std::runtime_error("the source database holds no camera list (no table CA_VIEW)");
  // Every table read later must be readable now: a list of an earlier release has no model
  // table only when it is damaged.
  if (!TableExistsOn(sourceConnection, "CA_CAMERA"))
    throw std::runtime_error("the source database holds no camera models (no table CA_CAMERA)");
}

}  // namespace

bool CheckCopySource(const std::string& sourceConnection, std::string& errorText) {
  errorText.clear();
  try {
    CheckSource(sourceConnection);
    return true;
  } catch (const std::exception& e) {
    errorText = kOperation + std::string(e.what());
    return false;
  }
}

bool CopyCameraList(const std::string& sourceConnection, const std::string& destinationConnection,
                    std::vector<CopiedTable>& counts, std::string& errorText) {
  errorText.clear();
  counts.clear();
  try {
    CheckSource(sourceConnection);
    const Copy copy{sourceConnection, destinationConnection};
    RunBoundOn(destinationConnection, "BEGIN IMMEDIATE");
    try {
      std::map<std::string, std::string> destinationKeyOf;
      std::vector<CopiedTable> done;
      done.push_back(copy.Models(destinationKeyOf));
      done.push_back(copy.Views(destinationKeyOf));
      done.push_back(copy.Recordings());
      done.push_back(copy.Events());
      done.push_back(copy.RecorderRoots());
      std::unordered_set<std::string> copiedUsers;
      done.push_back(copy.Users(copiedUsers));
      done.push_back(copy.Sessions(copiedUsers));
      RunBoundOn(destinationConnection, "COMMIT");
      counts = std::move(done);
    } catch (...) {
      std::int64_t rows = 0;
      std::string ignored;
      ADS_ExecQuery(destinationConnection, "ROLLBACK", {}, rows, ignored);
      throw;
    }
    return true;
  } catch (const std::exception& e) {
    errorText = kOperation + std::string(e.what());
    return false;
  }
}

}  // namespace vistrelon
