/*
 * Gives a data command the common services and the language file for the life of one object, and
 * the database only once Open or OpenAt succeeds. The destructor finalizes the database only when
 * an open succeeded, and it always stops the services, so a command may return at any point after
 * the session exists.
 */
#include "cli/DataSession.h"

#include <cstdio>

#include "data/engine/AdsDatabase.h"
#include "data/engine/DataLayer.h"
#include "data/schema/SchemaUpgrade.h"
#include "services/CommonServices.h"
#include "services/ErrorLog.h"
#include "services/Language.h"
#include "services/ProgramFiles.h"

namespace cli {

DataSession::DataSession() {
  vistrelon::StartCommonServices();
  vistrelon::LoadLanguageFile("");
}

DataSession::~DataSession() {
  if (open_) vistrelon::ADSFinalize();
  vistrelon::StopCommonServices();
}

bool DataSession::Open(std::string& errorText) {
  return OpenAt(vistrelon::DatabaseUrlSetting(), errorText);
}

bool DataSession::OpenAt(const std::string& databaseUrl, std::string& errorText) {
  // open_ keeps the result so that the destructor finalizes only a database that was initialized.
  open_ = vistrelon::ADSInitializeWithTables(vistrelon::DataFolder(), errorText, databaseUrl);
  // Every command says it, before what it lists or before the refusal of what it would change.
  if (open_ && !vistrelon::LastSchemaOpening().notice.empty())
    std::fprintf(stderr, "%s\n", vistrelon::LastSchemaOpening().notice.c_str());
  return open_;
}

vistrelon::FootagePlaces DataSession::Places() const {
  vistrelon::FootagePlaces places;
  std::string error;
  // A failed load is printed but does not stop the command; the caller gets the places as Load
  // left them.
  if (!vistrelon::FootagePlaces::Load(places, error)) std::fprintf(stderr, "%s\n", error.c_str());
  return places;
}

int Fail(const std::string& text) {
  std::fprintf(stderr, "%s\n", text.c_str());
  vistrelon::WriteErrorLog(text);
  return 1;
}

}  // namespace cli
