#include "data/BoundStatements.h"

#include "data/AdsDatabase.h"

namespace vistrelon {

std::int64_t RunBound(const std::string& sql, const std::vector<std::string>& params) {
  std::int64_t rows = 0;
  std::string error;
  if (!ADS_ExecBound(kSharedConnectionName, sql, params, {}, rows, error))
    throw std::runtime_error(error);
  return rows;
}

std::unique_ptr<AdsQuery> SelectBound(const std::string& sql,
                                      const std::vector<std::string>& params) {
  std::unique_ptr<AdsQuery> query;
  std::int64_t count = 0;
  std::string error;
  if (!ADS_SelectBound(kSharedConnectionName, sql, params, {}, query, count, error))
    throw std::runtime_error(error);
  return query;
}

std::int64_t IntField(const AdsQuery& query, const char* field) {
  const std::string text = query.FieldByName(field);
  return text.empty() ? 0 : std::stoll(text);
}

}  // namespace vistrelon
