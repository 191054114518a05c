// A statement on a named connection and, for a SELECT, its result set: every row read at open,
// navigable like a data set (first, prior, next, last, end and start flags, record count,
// fields by name as text, a visible flag per field, locate).
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace vistrelon {

// The engine's table formats; every table of the program is a native table.
enum class AdsTableType { ttAdsADT };

class AdsQuery {
 public:
  std::string DatabaseName;  // the connection's name
  AdsTableType SourceTableType = AdsTableType::ttAdsADT;

  void SetSQL(std::string sql) { sql_ = std::move(sql); }
  const std::string& SQL() const { return sql_; }
  // Texts bound, in order, to the statement's "?" parameters; each arrives whole, whatever
  // characters it holds.
  void SetParams(std::vector<std::string> params) { params_ = std::move(params); }
  // Table passwords are taken in their entry form and kept; the engine has no encryption.
  void ClearTablePasswords() { passwords_.clear(); }
  void SetTablePassword(const std::string& table, const std::string& password);

  // Runs a reading statement and keeps its rows. Throws std::runtime_error with the engine's
  // message.
  void Open();
  // Runs any statement; the number of rows it changed.
  std::int64_t ExecSQL();
  void Close();
  bool Active() const { return active_; }

  std::int64_t RecordCount() const { return static_cast<std::int64_t>(rows_.size()); }
  bool Eof() const { return eof_; }
  bool Bof() const { return bof_; }
  void First();
  void Prior();
  void Next();
  void Last();
  // Moves to the first record whose field equals the value (ASCII letters without case when
  // asked); a failed search leaves the record where it was.
  bool Locate(const std::string& fieldName, const std::string& value, bool caseInsensitive);

  const std::vector<std::string>& FieldNames() const { return fields_; }
  // Index of the first field of that name (without case), or -1.
  int FindField(const std::string& name) const;
  // Text of the field in the current record; a NULL is the empty text. Throws when there is no
  // such field or no current record.
  std::string FieldByName(const std::string& name) const;
  bool FieldVisible(int index) const { return visible_.at(static_cast<std::size_t>(index)); }
  void SetFieldVisible(int index, bool visible) {
    visible_.at(static_cast<std::size_t>(index)) = visible;
  }

 private:
  std::string sql_;
  std::vector<std::string> params_;
  std::vector<std::pair<std::string, std::string>> passwords_;
  bool active_ = false;
  std::vector<std::string> fields_;
  std::vector<bool> visible_;
  std::vector<std::vector<std::string>> rows_;
  std::size_t current_ = 0;
  bool eof_ = true;
  bool bof_ = true;
};

// The statement as the engine runs it: "SELECT TOP n ..." becomes "SELECT ... LIMIT n".
std::string RewriteTopClause(const std::string& sql);

}  // namespace vistrelon
