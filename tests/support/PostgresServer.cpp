/*
 * Runs a throwaway PostgreSQL cluster with Debian's version 15 server programs. Construction runs
 * initdb, then pg_ctl start, then psql to create kRole and kDatabase, and each failure throws
 * after stopping a server that was started. Every server program goes through AsServerUser, which
 * under root drops to nobody with setpriv and runs the program in the test's folder with the C
 * locale. Stop is guarded by started_, and the destructor and both failure paths share it.
 */
#include "support/PostgresServer.h"

#include <unistd.h>

#include <fstream>
#include <stdexcept>

namespace testsupport {

namespace {
const std::string kBin = "/usr/lib/postgresql/15/bin/";
// The user `nobody` of Debian, for servers started by root.
constexpr unsigned kNobody = 65534;
const char* const kSuperuser = "postgres";

bool RunningAsRoot() {
  return ::geteuid() == 0;
}
}  // namespace

bool HavePostgres() {
  for (const char* program : {"initdb", "pg_ctl", "postgres", "psql"})
    if (::access((kBin + program).c_str(), X_OK) != 0) return false;
  // Under root the server programs can only run through setpriv, so it must be present as well.
  return !RunningAsRoot() || HaveProgram("setpriv");
}

std::vector<std::string> PostgresServer::AsServerUser(
    const std::vector<std::string>& command) const {
  std::vector<std::string> argv;
  // Under root, setpriv switches both user and group to nobody and drops supplementary groups
  // before the env part runs.
  if (RunningAsRoot())
    argv = {"setpriv", "--reuid=" + std::to_string(kNobody), "--regid=" + std::to_string(kNobody),
            "--clear-groups", "--"};
  // A folder and a home the server's user may enter, and no settings of the caller's locale.
  const std::vector<std::string> env = {"env", "-C", folder_.Path(), "HOME=" + folder_.Path(),
                                        "LC_ALL=C"};
  argv.insert(argv.end(), env.begin(), env.end());
  argv.insert(argv.end(), command.begin(), command.end());
  return argv;
}

PostgresServer::PostgresServer(Login login, const std::string& password,
                               const std::string& alsoListenOn)
    : dataFolder_(folder_.Path() + "data") {
  // The data folder is made inside this folder by nobody, so nobody must own it.
  if (RunningAsRoot()) {
    if (::chown(folder_.Path().c_str(), kNobody, kNobody) != 0)
      throw std::runtime_error("cannot give the server's folder to nobody");
  }
  std::string output;
  const std::string hostLogin = login == Login::trust ? "trust" : "scram-sha-256";
  // Local socket logins are always trust, so the superuser's psql calls over the socket need no
  // password; only TCP logins follow the login mode.
  if (RunCommand(AsServerUser({kBin + "initdb", "-D", dataFolder_, "-U", kSuperuser,
                               "--auth-local=trust", "--auth-host=" + hostLogin, "--locale=C",
                               "--encoding=UTF8", "--no-sync", "--no-instructions"}),
                 output, std::chrono::seconds(180)) != 0)
    throw std::runtime_error("initdb failed: " + output);

  // With an extra address, an added pg_hba line lets in hosts on the server's own subnets
  // ("samenet") with the same method as loopback.
  if (!alsoListenOn.empty())
    std::ofstream(dataFolder_ + "/pg_hba.conf", std::ios::app)
        << "host all all samenet " << hostLogin << "\n";
  // Only loopback (and the address asked for), the socket in the test's folder, and no
  // durability a test does not need.
  const std::string options = "-c listen_addresses=127.0.0.1" +
                              (alsoListenOn.empty() ? "" : "," + alsoListenOn) + " -p " +
                              port_.Text() + " -k " + folder_.Path() +
                              " -c fsync=off -c synchronous_commit=off -c full_page_writes=off"
                              " -c shared_buffers=16MB -c max_connections=20";
  const std::string log = folder_.Path() + "server.log";
  // pg_ctl -w waits up to 120 seconds for the server to accept connections, and the 150-second
  // limit leaves pg_ctl itself some margin.
  const int status = RunCommand(AsServerUser({kBin + "pg_ctl", "-D", dataFolder_, "-l", log, "-w",
                                              "-t", "120", "-o", options, "start"}),
                                output, std::chrono::seconds(150));
  started_ = true;  // stopping a server that did not start does no harm
  if (status != 0) {
    // The log is read before Stop, so the exception carries the server's own account of the
    // failure.
    const std::string serverLog = ReadFile(log);
    Stop();
    throw std::runtime_error("the PostgreSQL server did not start: " + output + serverLog);
  }

  // psql's :'password' inserts the -v value as a quoted SQL literal, so the password is never
  // spliced into the SQL text; with trust the clause is empty and the value goes unused.
  const std::string passwordClause = login == Login::password ? " PASSWORD :'password'" : "";
  std::string setup;
  // Connects over the socket in the test's folder as the superuser; ON_ERROR_STOP makes psql exit
  // nonzero at the first failing statement.
  if (RunWithInput(
          {kBin + "psql", "-X", "-q", "-v", "ON_ERROR_STOP=1", "-v", "password=" + password, "-h",
           folder_.Path(), "-p", port_.Text(), "-U", kSuperuser, "-d", "postgres"},
          std::string("CREATE ROLE ") + kRole + " LOGIN" + passwordClause + ";\n" +
              "CREATE DATABASE " + kDatabase + " OWNER " + kRole + ";\n",
          setup) != 0) {
    Stop();
    throw std::runtime_error("the test role and database were not made: " + setup);
  }
}

PostgresServer::~PostgresServer() {
  Stop();
}

void PostgresServer::Stop() {
  // Clearing the flag first makes every later call do nothing.
  if (!started_) return;
  started_ = false;
  std::string output;
  // Immediate mode stops without a clean shutdown, and the result is ignored.
  RunCommand(AsServerUser({kBin + "pg_ctl", "-D", dataFolder_, "-m", "immediate", "-w", "stop"}),
             output, std::chrono::seconds(60));
}

void PostgresServer::RunAsSuperuser(const std::string& sql, const std::string& database) const {
  std::string output;
  // Uses the same socket connection as setup, so no password is needed.
  if (RunWithInput({kBin + "psql", "-X", "-q", "-v", "ON_ERROR_STOP=1", "-h", folder_.Path(), "-p",
                    port_.Text(), "-U", kSuperuser, "-d", database},
                   sql, output) != 0)
    throw std::runtime_error("psql failed: " + output);
}

std::string PostgresServer::NewDatabase() {
  // Names count up per server (db1, db2, ...), and a psql failure throws from RunAsSuperuser
  // before any URL is returned.
  const std::string name = "db" + std::to_string(++databases_);
  RunAsSuperuser("CREATE DATABASE " + name + " OWNER " + kRole + ";\n");
  return std::string("postgresql://") + kRole + "@127.0.0.1:" + port_.Text() + "/" + name;
}

PostgresServer& PostgresServer::Shared() {
  // Left to the end of the program, when the folder's owner stops it.
  static PostgresServer server;
  // A function-local static is built on the first call; if its constructor throws, a later call
  // tries again.
  return server;
}

std::string PostgresServer::Url(const std::string& query) const {
  // The "?" appears only when a query is given.
  return std::string("postgresql://") + kRole + "@127.0.0.1:" + port_.Text() + "/" + kDatabase +
         (query.empty() ? "" : "?" + query);
}

std::string PostgresServer::UrlOn(const std::string& host) const {
  return std::string("postgresql://") + kRole + "@" + host + ":" + port_.Text() + "/" + kDatabase;
}

}  // namespace testsupport
