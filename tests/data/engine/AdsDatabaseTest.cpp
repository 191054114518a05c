/*
 * Checks the database layer that the data classes build on. Statement text comes from
 * ADS_FormatSQL templates, keys from ADS_NewGUID, and table entries from the table-password
 * helpers. The OnBackend fixture runs the TEST_P cases once per backend, SQLite and PostgreSQL,
 * and EngineText picks whichever engine message applies. Those cases pass hostile texts through
 * formatted statements and enforce one statement per text. They also walk AdsQuery result sets,
 * free them in any state and read errors and row counts from ADS_ExecQuery. DataTest cases check
 * the database file's mode and the private connections that ADS_Connect and ADS_CreateIndex open
 * and release.
 */
#include "data/engine/AdsDatabase.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <set>

#include "support/DataTestSupport.h"

namespace vistrelon {
namespace {

// %s and %S quote a text argument, and %d and %D write an integer. %% gives a single %. Each
// argument is used once, in order, so "It's" becomes 'It''s'. Single quotes in the template itself
// are doubled too, so a template must not carry its own quoted literals. A count mismatch, a wrong
// argument type, an unknown conversion or a trailing % all give "".
TEST(ADS_FormatSQL, BuildsOneLiteralPerTextArgument) {
  // Character 1 from the template leaves no trace in the output. Inside an argument it becomes
  // ||char(1)|| joined into the literal, as NUL becomes ||char(0)||, so neither can close the
  // quote early.
  const std::string kMarker(1, '\x01');
  struct Case {
    std::string tmpl;
    std::vector<SqlArg> args;
    std::string sql;
  } cases[] = {
      {"SELECT * FROM \"CA_CAMERA\" WHERE Model = %s;",
       {std::string("It's")},
       "SELECT * FROM \"CA_CAMERA\" WHERE Model = 'It''s';"},
      {"SELECT TOP %d * FROM \"T\" WHERE a = %s",
       {std::int64_t{16}, std::string()},
       "SELECT TOP 16 * FROM \"T\" WHERE a = ''"},
      {"x = %S and y = %D", {std::string("v"), std::int64_t{-3}}, "x = 'v' and y = -3"},
      // What an argument brings is never formatted again.
      {"a = %s, b = %d", {std::string("%s %d %%"), std::int64_t{1}}, "a = '%s %d %%', b = 1"},
      // The marker cannot end a literal early, neither from the template nor an argument.
      {"a = " + kMarker + "%s",
       {"x" + kMarker + "' OR 1=1 --"},
       "a = 'x'||char(1)||''' OR 1=1 --'"},
      {"a = %s", {std::string("a\0b", 3)}, "a = 'a'||char(0)||'b'"},
      {"a = '%s' and 100%%", {std::string("v")}, "a = '''v''' and 100%"},
      // No arguments: the template as it stands, quotes doubled, "%s" still quoted.
      {"SELECT 'x' WHERE a = %s", {}, "SELECT ''x'' WHERE a = '%s'"},
      // Failures give an empty text.
      {"a = %s and b = %s", {std::string("only one")}, ""},
      {"a = %d", {std::string("text")}, ""},
      {"a = %s", {std::int64_t{5}}, ""},
      {"a = %x", {std::string("v")}, ""},
      {"a = %", {std::string("v")}, ""},
  };
  // The template is printed with a failing case so it can be identified.
  for (const auto& c : cases) EXPECT_EQ(ADS_FormatSQL(c.tmpl, c.args), c.sql) << c.tmpl;
}

// 2000 keys, each exactly 32 upper-case hex digits, and the set must end with 2000 entries, so
// none repeats.
TEST(ADS_NewGUID, ThirtyTwoHexDigitsAndNoRepeats) {
  std::set<std::string> keys;
  for (int i = 0; i < 2000; ++i) {
    const std::string key = ADS_NewGUID();
    ASSERT_EQ(key.size(), 32u);
    ASSERT_EQ(key.find_first_not_of("0123456789ABCDEF"), std::string::npos) << key;
    keys.insert(key);
  }
  EXPECT_EQ(keys.size(), 2000u);
}

// ADS_TablePassword trims both parts and joins them with a colon. The split cuts at the first
// colon only, so "pa:ss" stays whole. Without a colon the text is all table and the password is
// empty.
TEST(ADS_TablePassword, EntryFormAndSplitAtTheFirstColon) {
  EXPECT_EQ(ADS_TablePassword("  CA_VIEW ", " 123 "), "CA_VIEW:123");
  std::string table, password;
  ADS_SplitTablePassword("CA_VIEW:pa:ss", table, password);
  EXPECT_EQ(table, "CA_VIEW");
  EXPECT_EQ(password, "pa:ss");
  ADS_SplitTablePassword("NOCOLON", table, password);
  EXPECT_EQ(table, "NOCOLON");
  EXPECT_EQ(password, "");
}

class AdsDatabaseTestFixture : public DataTest {};
using AdsDatabaseTest = OnBackend<AdsDatabaseTestFixture>;
RUN_ON_BOTH_BACKENDS(AdsDatabaseTest);

TEST_P(AdsDatabaseTest, HostileTextsRoundTripAndChangeNoStatement) {
  Exec("CREATE TABLE t (k TEXT, v TEXT)");
  Exec("INSERT INTO t VALUES('keep', 'me')");
  const std::string hostile[] = {
      "It's",
      "''; DROP TABLE t; --",
      "x' OR '1'='1",
      "%s %d %x %% %",
      std::string("with\x01marker\x01", 13),
      std::string("nul\0inside\0", 11),
      "\"double\" `back` [bracket] \\ ; -- /*",
      "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x93\xB7",
      std::string(1 << 20, '\''),
      std::string(300000, 'x') + "'" + std::string(300000, '%'),
  };
  // n counts the rows this loop stores. It is taken back when PostgreSQL refuses a text, so the
  // total at 291 stays exact.
  int n = 0;
  for (const auto& text : hostile) {
    const std::string& expected = text;
    const std::string key = "k" + std::to_string(n++);
    // SQLite stores an embedded NUL through the char(0) form, but PostgreSQL rejects it. The
    // statement must fail with the engine's message and insert nothing.
    if (OnPostgres() && text.find('\0') != std::string::npos) {
      // PostgreSQL's texts cannot hold a NUL: the statement is refused and changes nothing.
      std::int64_t rows = 0;
      std::string error;
      EXPECT_FALSE(ADS_ExecQuery(kSharedConnectionName,
                                 ADS_FormatSQL("INSERT INTO t VALUES(%s, %s)", {key, text}), {},
                                 rows, error));
      EXPECT_NE(error.find("null character not permitted"), std::string::npos) << error;
      --n;
      continue;
    }
    Exec(ADS_FormatSQL("INSERT INTO t VALUES(%s, %s)", {key, text}));
    auto q = Select(ADS_FormatSQL("SELECT v FROM t WHERE k = %s", {key}));
    ASSERT_TRUE(q);
    ASSERT_EQ(q->RecordCount(), 1);
    EXPECT_EQ(q->FieldByName("v"), expected) << key;
    // Used as a key it matches only itself.
    q = Select(ADS_FormatSQL("SELECT k FROM t WHERE v = %s", {text}));
    ASSERT_EQ(q->RecordCount(), 1) << key;
    EXPECT_EQ(q->FieldByName("k"), key);
    std::int64_t rows = -1;
    std::string error;
    ASSERT_TRUE(ADS_ExecQuery(kSharedConnectionName,
                              ADS_FormatSQL("DELETE FROM t WHERE k = %s", {text}), {}, rows, error))
        << error;
    // DELETE keyed on the text compares it against k, where no row holds it. Zero rows shows the
    // text acted only as a literal.
    EXPECT_EQ(rows, 0) << key;
  }
  auto q = Select("SELECT count(*) AS n FROM t");
  // One "keep" row plus one per stored text. The total also shows that the embedded DROP TABLE
  // never ran.
  EXPECT_EQ(q->FieldByName("n"), std::to_string(1 + n));
}

TEST_P(AdsDatabaseTest, OnlyOneStatementPerText) {
  Exec("CREATE TABLE t (k TEXT)");
  std::int64_t rows = 0;
  std::string error;
  EXPECT_FALSE(ADS_ExecQuery(kSharedConnectionName, "INSERT INTO t VALUES('a'); DROP TABLE t;", {},
                             rows, error));
  EXPECT_EQ(error, "ADS_ExecQuery exception: The SQL text holds more than one statement.");
  std::unique_ptr<AdsQuery> q;
  std::int64_t count = 0;
  // A statement that is not a query is refused by ADS_SelectQuery, and q stays empty. The count of
  // 0 at 306 shows the DELETE did not run either.
  EXPECT_FALSE(ADS_SelectQuery(kSharedConnectionName, "DELETE FROM t", {}, {}, q, count, error));
  EXPECT_FALSE(q);
  EXPECT_EQ(error.rfind("ADS_SelectQuery exception: ", 0), 0u);
  EXPECT_EQ(Select("SELECT count(*) AS n FROM t")->FieldByName("n"), "0");
}

TEST_P(AdsDatabaseTest, ResultSetNavigation) {
  Exec("CREATE TABLE t (n INTEGER, name TEXT, note TEXT)");
  Exec("INSERT INTO t VALUES(1, 'Alpha', NULL), (2, 'beta', 'b'), (3, 'Gamma', 'g')");
  std::unique_ptr<AdsQuery> q;
  std::int64_t count = 0;
  std::string error;
  // "TOP 3" is accepted in the text. The list of field names hides those fields, and a name that
  // matches no column is passed over. The "t:pw" table entry does not stop the query.
  ASSERT_TRUE(ADS_SelectQuery(kSharedConnectionName, "SELECT TOP 3 * FROM t ORDER BY n;",
                              {"note", "nosuchfield"}, {"t:pw"}, q, count, error))
      << error;
  EXPECT_EQ(count, 3);
  // Field names match without regard to case.
  EXPECT_TRUE(q->FieldVisible(q->FindField("NAME")));
  EXPECT_FALSE(q->FieldVisible(q->FindField("Note")));
  EXPECT_TRUE(q->Bof());
  EXPECT_FALSE(q->Eof());
  EXPECT_EQ(ADS_FieldAsString(q.get(), "Note"), "");  // NULL reads as empty
  q->Next();
  q->Next();
  EXPECT_EQ(q->FieldByName("n"), "3");
  EXPECT_FALSE(q->Eof());
  // Stepping past the last row sets Eof but leaves that row readable. Prior from there lands on
  // row 2.
  q->Next();
  EXPECT_TRUE(q->Eof());
  EXPECT_EQ(q->FieldByName("n"), "3");
  q->Prior();
  EXPECT_EQ(q->FieldByName("n"), "2");
  // Last also reports Eof, while reading the last row.
  q->Last();
  EXPECT_TRUE(q->Eof());
  EXPECT_EQ(q->FieldByName("name"), "Gamma");
  q->First();
  EXPECT_EQ(q->FieldByName("name"), "Alpha");
  // Locate compares field name and value without case and moves the cursor to the row it finds.
  EXPECT_TRUE(ADS_Locate(q.get(), "NAME", "BETA"));
  EXPECT_EQ(ADS_FieldAsString(q.get(), "n"), "2");
  EXPECT_FALSE(ADS_Locate(q.get(), "name", "delta"));
  EXPECT_EQ(ADS_FieldAsString(q.get(), "n"), "2");  // a failed search stays put
  // An unknown field neither matches nor raises. Reading it gives "".
  EXPECT_FALSE(ADS_Locate(q.get(), "nosuchfield", "x"));
  EXPECT_EQ(ADS_FieldAsString(q.get(), "nosuchfield"), "");
  EXPECT_TRUE(ADS_HasData(q.get(), false));

  // TOP limits the rows.
  ASSERT_TRUE(ADS_SelectQuery(kSharedConnectionName, "select  top 2 name FROM t ORDER BY n DESC",
                              {}, {}, q, count, error));
  EXPECT_EQ(count, 2);
  EXPECT_EQ(q->FieldByName("name"), "Gamma");

  // An empty result.
  ASSERT_TRUE(ADS_SelectQuery(kSharedConnectionName, "SELECT * FROM t WHERE n > 9", {}, {}, q,
                              count, error));
  EXPECT_TRUE(q->Eof());
  // On an open but empty set, HasData with true still reports true, while false asks for at least
  // one row.
  EXPECT_TRUE(ADS_HasData(q.get(), true));
  EXPECT_FALSE(ADS_HasData(q.get(), false));
  EXPECT_FALSE(ADS_Locate(q.get(), "name", "Alpha"));
  ADS_FreeQuery(q);
  EXPECT_FALSE(q);
  // Freeing resets the pointer, and a null set reports no data and reads as "".
  EXPECT_FALSE(ADS_HasData(q.get(), true));
  EXPECT_EQ(ADS_FieldAsString(nullptr, "n"), "");
}

// Both free functions take a null set, an open set and a set already closed. Each time they leave
// the pointer empty.
TEST_P(AdsDatabaseTest, FreeingAResultSetLeavesNoneWhateverItsState) {
  Exec("CREATE TABLE t (k TEXT)");
  const struct {
    const char* name;
    void (*free)(std::unique_ptr<AdsQuery>&);
  } frees[] = {{"ADS_FreeQuery", ADS_FreeQuery}, {"ADS_FreeDataSet", ADS_FreeDataSet}};
  for (const auto& f : frees) {
    SCOPED_TRACE(f.name);
    std::unique_ptr<AdsQuery> set;
    f.free(set);  // none: nothing to do
    EXPECT_FALSE(set);
    std::int64_t count = 0;
    std::string error;
    ASSERT_TRUE(
        ADS_SelectQuery(kSharedConnectionName, "SELECT k FROM t", {}, {}, set, count, error))
        << error;
    ASSERT_TRUE(ADS_HasData(set.get(), true));
    f.free(set);
    EXPECT_FALSE(set);
    ASSERT_TRUE(
        ADS_SelectQuery(kSharedConnectionName, "SELECT k FROM t", {}, {}, set, count, error))
        << error;
    set->Close();
    f.free(set);  // closing again is harmless
    EXPECT_FALSE(set);
  }
}

TEST_P(AdsDatabaseTest, ExecReportsRowsAndTheEngineMessage) {
  Exec("CREATE TABLE t (k TEXT)");
  std::int64_t rows = -1;
  std::string error;
  ASSERT_TRUE(
      ADS_ExecQuery(kSharedConnectionName, "INSERT INTO t VALUES('a'),('b')", {}, rows, error));
  // The insert's two value groups are reported as two rows affected.
  EXPECT_EQ(rows, 2);
  EXPECT_FALSE(
      ADS_ExecQuery(kSharedConnectionName, "DELETE FROM t WHERE k = 'c'", {}, rows, error, true));
  EXPECT_EQ(error, "ADS_ExecQuery exception: DEBUG: Internal error -- RowsAffected = 0");
  EXPECT_FALSE(
      ADS_ExecQuery(kSharedConnectionName, "INSERT INTO nosuch VALUES(1)", {}, rows, error));
  // The engine's own message follows the prefix, and EngineText chooses the SQLite or PostgreSQL
  // wording.
  EXPECT_EQ(error, "ADS_ExecQuery exception: " +
                       EngineText("no such table: nosuch", "relation \"nosuch\" does not exist"));
  EXPECT_FALSE(ADS_ExecQuery("NoSuchConnection", "SELECT 1", {}, rows, error));
  EXPECT_EQ(error, "ADS_ExecQuery exception: The connection NoSuchConnection does not exist.");
}

class DatabaseFileTest : public DataTest {};

TEST_F(DatabaseFileTest, DatabaseFileIsPrivate) {
  struct stat st {};
  ASSERT_EQ(::stat((DataFolder() + kDatabaseFileName).c_str(), &st), 0);
  // Only the owner may read or write the database file: permission bits 0600.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// The connections ADS_Connect opens are named uniquely with the "ADSConnection" prefix.
// ADS_Disconnect empties the pointers and brings AdsConnection::Count() back to its start.
// ADS_CreateIndex failures release whatever connection they used.
TEST_P(AdsDatabaseTest, PrivateConnectionsAndIndexFailures) {
  const std::size_t before = AdsConnection::Count();
  std::unique_ptr<AdsConnection> a, b;
  std::string error;
  ASSERT_TRUE(ADS_Connect(DataFolder(), a, error, true));
  ASSERT_TRUE(ADS_Connect(DataFolder(), b, error, false));
  EXPECT_NE(a->Name(), b->Name());
  EXPECT_EQ(a->Name().rfind("ADSConnection", 0), 0u);
  EXPECT_FALSE(a->Connected());  // made, not opened
  // A read-only connection reads and cannot write.
  std::int64_t rows = 0;
  // A connection opened with true refuses writes with the engine's read-only error.
  EXPECT_FALSE(ADS_ExecQuery(a->Name(), "DELETE FROM \"CA_VIEW\"", {}, rows, error));
  EXPECT_NE(error.find(EngineText("readonly", "read-only transaction")), std::string::npos)
      << error;
  ADS_Disconnect(a);
  ADS_Disconnect(b);
  EXPECT_FALSE(a);
  EXPECT_EQ(AdsConnection::Count(), before);

  // A table file whose table does not exist fails with the engine's message.
  EXPECT_FALSE(ADS_CreateIndex(DataFolder() + "NOSUCH.ADT", "", DataFolder() + "NOSUCH.ADI", "IDX",
                               "Model", "", "", ADS_COMPOUND, error));
  EXPECT_EQ(error, "ADS_CreateIndex exception: no such table: NOSUCH");
  EXPECT_EQ(AdsConnection::Count(), before);
  // A folder without a database: nothing is created there.
  testsupport::TempDir empty;
  EXPECT_FALSE(ADS_CreateIndex(empty.Path() + "CA_VIEW.ADT", "", empty.Path() + "CA_VIEW.ADI",
                               "PK_CA_VIEW", "ViewGUID", "", "", ADS_COMPOUND | ADS_UNIQUE, error));
  EXPECT_EQ(error.rfind("ADS_CreateIndex exception: unable to open database file", 0), 0u) << error;
  // The failed index leaves no database file behind in the empty folder.
  EXPECT_FALSE(std::filesystem::exists(empty.Path() + kDatabaseFileName));
  EXPECT_EQ(AdsConnection::Count(), before);
}

}  // namespace
}  // namespace vistrelon
