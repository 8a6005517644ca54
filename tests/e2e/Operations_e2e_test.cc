// zebd run as a service, seen from outside: the admin listener's metrics, health and readiness,
// the audit log of changes read back with `zebd audit`, a stop under load, a certificate swapped
// by SIGHUP, and idle keep-alive connections making room at the connection cap.
#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

#include "e2e/TlsConnection.h"
#include "e2e/ZebdProcess.h"
#include "e2e/ZebdTest.h"

namespace zeb::test {
namespace {

// A PostgreSQL cluster of the test's own (tests/pg/cluster.sh), stopped when the test ends.
class PrivateCluster {
 public:
  PrivateCluster() {
    // Under root the cluster runs as another user, who must be able to reach its directory.
    std::filesystem::permissions(base_.path(), std::filesystem::perms::others_exec,
                                 std::filesystem::perm_options::add);
    const CommandResult started = Run("start");
    uri_ = started.exitCode == 0 ? started.out.substr(0, started.out.find('\n')) : "";
    error_ = started.err;
  }
  ~PrivateCluster() { Run("stop"); }
  // Runs cluster.sh with action ("pause", "resume", "freeze", "thaw") on this cluster.
  CommandResult Run(const std::string& action) const {
    return RunCommand({"bash", std::string(ZEB_SOURCE_DIR) + "/tests/pg/cluster.sh", action, base_ / "pg"},
                      Millis(120'000));
  }
  const std::string& uri() const { return uri_; }  // "" when the start failed, with error()
  const std::string& error() const { return error_; }

 private:
  TempDir base_;
  std::string uri_, error_;
};

// `zebd audit --db` on the server's database with extra filters: its JSON lines.
std::vector<std::string> AuditLines(const ZebdProcess& zebd, std::vector<std::string> filters = {}) {
  filters.insert(filters.begin(), {"audit", "--db", zebd.dbPath()});
  CommandResult result = RunZebd(filters);
  EXPECT_EQ(0, result.exitCode) << result.err;
  std::vector<std::string> lines;
  for (std::size_t from = 0, lf; (lf = result.out.find('\n', from)) != std::string::npos; from = lf + 1)
    lines.push_back(result.out.substr(from, lf - from));
  return lines;
}

TEST(AdminListener, CountsRequestsByMethodOutcomeAndRefusal) {
  ZebdProcess zebd({"--admin-listen", "0"});
  ASSERT_NE(0, zebd.adminPort());
  PostElement(zebd.port(), "<fooBar/>");
  PostElement(zebd.port(), "<fooBar/>");
  AddPartition(zebd.port(), "P1");
  AddPartition(zebd.port(), "P1");  // the name is taken: library fault 3
  PostElement(zebd.port(), "<getRoutePartition><partitionName>none</partitionName></getRoutePartition>");
  RawConnection get(zebd.port());
  get.Send("GET / HTTP/1.1\r\nHost: zebd\r\n\r\n");
  ASSERT_NE("", get.ReadResponse());
  ASSERT_NE("", Exchange(zebd.port(), "POST / HTTP/1.1\r\nContent-Length: x\r\n\r\n"));

  const std::string response = AdminRequest(zebd.adminPort(), "/metrics");
  ASSERT_EQ("HTTP/1.1 200 OK", StatusLineOf(response));
  const std::string metrics = BodyOf(response);
  EXPECT_EQ(2, Sample(metrics, "zebd_requests_total{method=\"unknown\",outcome=\"5002\"}"));
  EXPECT_EQ(1, Sample(metrics, "zebd_requests_total{method=\"addRoutePartition\",outcome=\"response\"}"));
  EXPECT_EQ(1, Sample(metrics, "zebd_requests_total{method=\"addRoutePartition\",outcome=\"3\"}"));
  EXPECT_EQ(1, Sample(metrics, "zebd_requests_total{method=\"getRoutePartition\",outcome=\"2\"}"));
  EXPECT_EQ(1, Sample(metrics, "zebd_refusals_total{status=\"405\"}"));
  EXPECT_EQ(1, Sample(metrics, "zebd_refusals_total{status=\"400\"}"));
  EXPECT_EQ(0, Sample(metrics, "zebd_refusals_total{status=\"431\"}"));
  EXPECT_EQ(2, Sample(metrics, "zebd_request_duration_seconds_count{family=\"add\"}"));
  EXPECT_LE(1, Sample(metrics, "zebd_open_connections"));  // the GET's, still open
  EXPECT_LT(0, Sample(metrics, "zebd_trace_bytes_written_total"));
  EXPECT_EQ(1, Sample(metrics, "zebd_build_info{version=\"1.0.0\"}"));

  PostElement(zebd.port(), "<fooBar/>");
  EXPECT_EQ(3, Sample(BodyOf(AdminRequest(zebd.adminPort(), "/metrics")),
                      "zebd_requests_total{method=\"unknown\",outcome=\"5002\"}"));
}

TEST(AdminListener, AnswersOnlyGetOnItsPathsAndNeverSoap) {
  ZebdProcess zebd({"--admin-listen", "127.0.0.1:0"});
  EXPECT_EQ("ok\n", BodyOf(AdminRequest(zebd.adminPort(), "/healthz")));
  EXPECT_EQ("HTTP/1.1 200 OK", StatusLineOf(AdminRequest(zebd.adminPort(), "/readyz")));
  for (const std::string request :
       {"POST /metrics", "HEAD /healthz", "GET /", "GET /metrics/x", "DELETE /readyz"}) {
    const std::size_t blank = request.find(' ');
    EXPECT_EQ("HTTP/1.1 404 Not Found", StatusLineOf(AdminRequest(zebd.adminPort(), request.substr(blank + 1),
                                                                  request.substr(0, blank))))
        << request;
  }
  EXPECT_EQ("HTTP/1.1 404 Not Found",
            StatusLineOf(Exchange(zebd.adminPort(), SoapRequest(SoapEnvelope("<fooBar/>")))));
  EXPECT_EQ("", zebd.TraceFile());  // nothing reached the extension
  EXPECT_EQ(
      "HTTP/1.1 400 Bad Request\r\nContent-Type: text/plain\r\nContent-Length: 51\r\n"
      "Connection: close\r\n\r\nThe request is not valid HTTP: bad Content-Length.\n",
      Exchange(zebd.adminPort(), "GET /metrics HTTP/1.1\r\nContent-Length: x\r\n\r\n"));
  EXPECT_EQ(
      "HTTP/1.1 413 Request Entity Too Large\r\nContent-Type: text/plain\r\nContent-Length: 44\r\n"
      "Connection: close\r\n\r\nThe request body is larger than 1024 bytes.\n",
      Exchange(zebd.adminPort(), "GET /metrics HTTP/1.1\r\nContent-Length: 1025\r\n\r\n"));
  EXPECT_EQ(1, Sample(BodyOf(AdminRequest(zebd.adminPort(), "/metrics")), "zebd_refusals_total{status=\"413\"}"));

  CommandResult exposed = RunZebd({"--admin-listen", "0.0.0.0:0", "--db", zebd.dir() + "/x.db"});
  EXPECT_EQ(2, exposed.exitCode);
  EXPECT_NE(std::string::npos, exposed.err.find("admin listener")) << exposed.err;

  // The admin listener on the SOAP port is refused before anything is made.
  const std::string db = zebd.dir() + "/same-port.db";
  CommandResult samePort = RunZebd({"--listen", "127.0.0.1:18080", "--admin-listen", "18080", "--db", db});
  EXPECT_EQ(2, samePort.exitCode);
  EXPECT_EQ("zebd: --admin-listen 127.0.0.1:18080 is the SOAP listener's port: the admin listener needs a port of "
            "its own\n",
            samePort.err);
  EXPECT_FALSE(std::filesystem::exists(db));
}

// An address that failed on either listener waits its turn on both, and is then checked: the
// right password is never refused. The admin listener's refusals are counted and logged as the
// SOAP listener's are.
TEST(AdminListener, RefusesAndThrottlesAsTheSoapListenerDoes) {
  TempDir dir;
  std::ofstream(dir / "users") << AuthLine("mon", "admin-secret") << "\n";
  ZebdProcess zebd({"--auth-file", dir / "users", "--admin-listen", "0"});
  auto adminAs = [&](const std::string& credentials, const std::string& path) {
    const std::string request =
        "GET " + path + " HTTP/1.1\r\nHost: zebd\r\nAuthorization: Basic " + credentials;
    return Exchange(zebd.adminPort(), request + "\r\n\r\n", Millis(30'000));
  };
  const std::string wrong = "bW9uOndyb25n", right = "bW9uOmFkbWluLXNlY3JldA==";
  for (int i = 0; i < 4; ++i) {
    const std::string soap = SoapRequest(SoapEnvelope("<fooBar/>"), "Authorization: Basic " + wrong + "\r\n");
    EXPECT_EQ("HTTP/1.1 401 Unauthorized", StatusLineOf(Exchange(zebd.port(), soap, Millis(30'000))));
  }
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ("HTTP/1.1 200 OK", StatusLineOf(adminAs(right, "/healthz")));
  EXPECT_LE(800, ElapsedMs(start));  // after four failures the address waits 1.6 s for a check
  EXPECT_EQ("HTTP/1.1 401 Unauthorized", StatusLineOf(adminAs(wrong, "/metrics")));
  const std::string metrics = BodyOf(adminAs(right, "/metrics"));
  EXPECT_EQ(5, Sample(metrics, "zebd_refusals_total{status=\"401\"}"));
  EXPECT_EQ(5, Sample(metrics, "zebd_authentication_failures_total"));
  EXPECT_NE(std::string::npos, zebd.StderrText().find("zebd: admin listener: authentication of 'mon' from 127.0.0.1 failed"))
      << zebd.StderrText();
}

TEST(AdminListener, ReadinessFollowsTheEmbeddedDatabaseFile) {
  if (std::getenv("ZEB_TEST_DB")) GTEST_SKIP() << "about the embedded file";
  ZebdProcess zebd({"--admin-listen", "0"});
  ASSERT_EQ("ready\n", BodyOf(AdminRequest(zebd.adminPort(), "/readyz")));
  std::filesystem::rename(zebd.dbPath(), zebd.dbPath() + ".away");
  const std::string away = AdminRequest(zebd.adminPort(), "/readyz");
  EXPECT_EQ("HTTP/1.1 503 Service Unavailable", StatusLineOf(away));
  EXPECT_EQ(0u, BodyOf(away).find("database: ")) << away;
  EXPECT_EQ(BodyOf(away).size() - 1, BodyOf(away).find('\n'));  // one line
  EXPECT_EQ("ok\n", BodyOf(AdminRequest(zebd.adminPort(), "/healthz")));
  std::filesystem::rename(zebd.dbPath() + ".away", zebd.dbPath());
  EXPECT_EQ("HTTP/1.1 200 OK", StatusLineOf(AdminRequest(zebd.adminPort(), "/readyz")));
}

// A database server whose every process is stopped costs a request its time limit and no more:
// the request gets ID 7, its write is rolled back, and once the server goes on the next request
// works on a fresh connection, counted as a reconnect. Readiness follows the server, hung or down.
TEST(RequestDeadline, AHungDatabaseServerCostsARequestItsTimeLimit) {
  if (!std::getenv("ZEB_TEST_PG")) GTEST_SKIP() << "needs ZEB_TEST_PG";
  const PrivateCluster cluster;
  ASSERT_NE("", cluster.uri()) << cluster.error();
  {
    ZebdProcess zebd({"--admin-listen", "0", "--db", cluster.uri(), "--request-timeout", "2"});
    const auto readiness = [&] { return StatusLineOf(AdminRequest(zebd.adminPort(), "/readyz")); };
    const std::string get = "<getRoutePartition><partitionName>before</partitionName></getRoutePartition>";
    ASSERT_FALSE(AddPartition(zebd.port(), "before").empty());
    EXPECT_EQ("HTTP/1.1 200 OK", readiness());
    ASSERT_EQ(0, cluster.Run("freeze").exitCode);
    for (const std::string& request : {get, AddPartitionRequest("cut")}) {
      const auto start = std::chrono::steady_clock::now();
      const std::string answer = PostElement(zebd.port(), request);
      const long long elapsed = ElapsedMs(start);
      EXPECT_NE(std::string::npos, answer.find("<code>7</code>")) << answer;
      EXPECT_NE(std::string::npos, answer.find("The configuration database cannot be used")) << answer;
      EXPECT_LE(1900, elapsed);
      EXPECT_GT(4000, elapsed);
    }
    EXPECT_EQ("HTTP/1.1 503 Service Unavailable", readiness());
    ASSERT_EQ(0, cluster.Run("thaw").exitCode);
    EXPECT_NE(std::string::npos, PostElement(zebd.port(), get).find("<name>before</name>"));
    EXPECT_NE(
        std::string::npos,
        PostElement(zebd.port(), "<getRoutePartition><partitionName>cut</partitionName></getRoutePartition>")
            .find("<code>2</code>"));
    // A broken connection is replaced when its thread serves again, and which thread serves a
    // request is up to the host (on a busy machine one thread may take them all): ask with
    // several requests at once, so that every thread serves, until one of those threads has.
    std::string metrics = BodyOf(AdminRequest(zebd.adminPort(), "/metrics"));
    for (int i = 0; i < 40 && Sample(metrics, "zebd_database_reconnects_total") < 1; ++i) {
      std::vector<std::thread> askers;
      for (int k = 0; k < 4; ++k) askers.emplace_back([&] { PostElement(zebd.port(), get); });
      for (std::thread& asker : askers) asker.join();
      metrics = BodyOf(AdminRequest(zebd.adminPort(), "/metrics"));
    }
    EXPECT_LE(1, Sample(metrics, "zebd_database_reconnects_total"));
    EXPECT_LE(2, Sample(metrics, "zebd_database_errors_total{kind=\"unavailable\"}"));
    EXPECT_EQ(0, Sample(metrics, "zebd_directory_errors_total{kind=\"unavailable\"}"));

    ASSERT_EQ(0, cluster.Run("pause").exitCode);
    EXPECT_EQ("HTTP/1.1 503 Service Unavailable", readiness());
    ASSERT_EQ(0, cluster.Run("resume").exitCode);
    EXPECT_EQ("HTTP/1.1 200 OK", readiness());
  }
}

TEST(AuditTest, ChangesLeaveOneRowEachWithUserAndMaskedSecrets) {
  TempDir dir;
  std::ofstream(dir / "users") << AuthLine("auditor", "audit-secret") << "\n";
  ZebdProcess zebd({"--auth-file", dir / "users"});
  auto postAsAuditor = [&](const std::string& element) {
    const std::string auditor = "Authorization: Basic YXVkaXRvcjphdWRpdC1zZWNyZXQ=\r\n";
    return BodyOf(Exchange(zebd.port(), SoapRequest(SoapEnvelope(element), auditor), Millis(30'000)));
  };
  const std::string partition = ReturnText(postAsAuditor(AddPartitionRequest("A1")));
  ASSERT_FALSE(partition.empty());
  for (const std::string& element :
       {AddPartitionRequest("A1"), std::string("<getRoutePartition><name>A1</name></getRoutePartition>"),
        std::string("<fooBar/>"),
        std::string("<addUser><newUser><firstname>Al</firstname><lastname>Bo</lastname><ldapRN>albo</ldapRN>"
                    "<ldapDN>x</ldapDN><email>albo@example.org</email><userid>albo</userid>"
                    "<password>hunter2</password><pin>4711</pin></newUser></addUser>")})
    postAsAuditor(element);

  const std::vector<std::string> rows = AuditLines(zebd);
  ASSERT_EQ(2u, rows.size()) << testing::PrintToString(rows);
  EXPECT_NE(std::string::npos,
            rows[0].find("\"user\":\"auditor\",\"clientAddress\":\"127.0.0.1\","
                         "\"method\":\"addRoutePartition\",\"recordTable\":\"RoutePartition\","
                         "\"recordId\":\"" +
                         partition + "\",\"request\":\"<"))
      << rows[0];
  EXPECT_NE(std::string::npos, rows[0].find("\"requestId\":1,"));
  EXPECT_NE(std::string::npos, rows[1].find("\"method\":\"addUser\""));
  EXPECT_NE(std::string::npos, rows[1].find("<password>********</password><pin>********</pin>")) << rows[1];
  for (const std::string& row : rows) EXPECT_EQ(std::string::npos, row.find("hunter2"));
  EXPECT_EQ(std::string::npos, zebd.TraceFile().find("hunter2"));
  EXPECT_EQ(std::string::npos, zebd.TraceFile().find("4711"));

  EXPECT_EQ(1u, AuditLines(zebd, {"--method", "addUser"}).size());
  EXPECT_EQ(1u, AuditLines(zebd, {"--record", partition}).size());
  EXPECT_EQ(2u, AuditLines(zebd, {"--user", "auditor", "--since", "1h"}).size());
  EXPECT_EQ(0u, AuditLines(zebd, {"--user", "someone"}).size());
  EXPECT_EQ(0u, AuditLines(zebd, {"--since", "2999-01-01"}).size());
  EXPECT_EQ(2, RunZebd({"audit", "--db", zebd.dbPath(), "--since", "last tuesday"}).exitCode);
  EXPECT_EQ(2, RunZebd({"audit", "--db", zebd.dbPath(), "--user", "a", "--user", "b"}).exitCode);
  const CommandResult help = RunZebd({"audit", "--help"});
  EXPECT_EQ(0, help.exitCode);
  EXPECT_EQ(0u, help.out.find("usage: zebd audit --db LOCATION")) << help.out;
}

// On the embedded file a kept answer lasts until the next commit, whoever makes it: zebd itself,
// or another process, which tells zebd nothing.
TEST(KeptAnswers, OnTheEmbeddedFileEveryCommitDropsThem) {
  if (std::getenv("ZEB_TEST_DB")) GTEST_SKIP() << "about the embedded file";
  ZebdProcess zebd({"--read-cache", "60000", "--admin-listen", "0"});
  const std::string id = AddPartition(zebd.port(), "Desk");
  ASSERT_EQ(38u, id.size());
  const std::string get = "<getRoutePartition><partitionId>" + id + "</partitionId></getRoutePartition>";
  const auto hits = [&zebd] {
    return Sample(BodyOf(AdminRequest(zebd.adminPort(), "/metrics")), "zebd_read_cache_hits_total");
  };
  // A worker's first look drops what is kept; soon a get is answered from memory.
  ASSERT_TRUE(
      Eventually([&] { return PostElement(zebd.port(), get) == GotPartition(id, "Desk") && hits() > 0; },
                 Millis(5'000)));

  zebd.OpenDatabase()->Session().Execute("UPDATE RoutePartition SET Name = 'Quiet' WHERE Name = 'Desk'", {});
  EXPECT_EQ(GotPartition(id, "Quiet"), PostElement(zebd.port(), get));
  EXPECT_EQ(GotPartition(id, "Quiet"), PostElement(zebd.port(), get));
  ASSERT_NE(std::string::npos,
            PostElement(zebd.port(), "<updateRoutePartition><uuid>" + id +
                                         "</uuid><newName>Counter</newName></updateRoutePartition>")
                .find("<return>"));
  EXPECT_EQ(GotPartition(id, "Counter"), PostElement(zebd.port(), get));
}

// A record that cannot be written is dropped, not the request: the start says so once, the lost
// records are counted, and stderr says when records arrive again.
TEST(ServiceLifecycle, AnUnwritableTraceDirectoryIsToldAtStartAndItsLostRecordsCounted) {
  TempDir elsewhere;
  const std::string missing = elsewhere / "missing/trace";
  ZebdProcess untraced({"--trace-dir", missing, "--admin-listen", "0"});
  EXPECT_NE(std::string::npos, untraced.StderrText().find("zebd: the trace directory " + missing +
                                                          " cannot be written (No such file or directory): "
                                                          "requests are not traced until it can be\n"));
  EXPECT_NE("", AddPartition(untraced.port(), "Untraced"));
  EXPECT_NE(std::string::npos,
            AdminRequest(untraced.adminPort(), "/metrics").find("\nzebd_trace_records_lost_total 1\n"));
  std::filesystem::create_directories(missing);
  EXPECT_NE("", AddPartition(untraced.port(), "Traced"));
  EXPECT_TRUE(Eventually([&] {
    return untraced.StderrText().find("zebd: trace records reach the trace directory " + missing +
                                      " again (lost or cut short meanwhile: 1)\n") != std::string::npos;
  })) << untraced.StderrText();
  EXPECT_EQ(std::string::npos, untraced.StderrText().find("are being lost"));
  EXPECT_NE(std::string::npos, ReadFile(missing + "/ZEBAPI-0.txt").find("<name>Traced</name>"));
  ZebdProcess traced;
  EXPECT_EQ(std::string::npos, traced.StderrText().find("trace directory"));
}

TEST(ServiceLifecycle, SigtermFinishesInFlightRequestsAndLosesNoAcknowledgedOne) {
  ZebdProcess zebd({"--threads", "2"});
  // A request that has begun to arrive when the signal comes is still answered.
  RawConnection slow(zebd.port());
  const std::string request = SoapRequest(SoapEnvelope(AddPartitionRequest("slow")));
  slow.Send(request.substr(0, request.size() - 10));

  std::atomic<bool> stop{false};
  std::vector<std::set<std::string>> acknowledged(4);
  std::vector<std::thread> clients;
  for (int c = 0; c < 4; ++c) {
    clients.emplace_back([&, c] {
      for (int i = 0; !stop && i < 500; ++i) {
        const std::string name = "L" + std::to_string(c) + "-" + std::to_string(i);
        try {
          if (!AddPartition(zebd.port(), name).empty()) acknowledged[c].insert(name);
        } catch (const std::exception&) {
          return;  // refused: the listener has closed
        }
      }
    });
  }
  std::this_thread::sleep_for(Millis(300));
  zebd.Signal(SIGTERM);
  std::this_thread::sleep_for(Millis(200));  // the server has begun to shut down: new connections are refused
  EXPECT_THROW(RawConnection(zebd.port()), std::runtime_error);
  slow.Send(request.substr(request.size() - 10));
  EXPECT_NE(std::string::npos, slow.ReadResponse().find("<return>{"));
  EXPECT_TRUE(slow.WaitClosedWithoutData(Millis(3000)));
  stop = true;
  for (auto& client : clients) client.join();
  EXPECT_EQ(0, zebd.Stop());

  std::set<std::string> written;
  for (const std::string& row : AuditLines(zebd)) {
    const std::size_t name = row.find("<name>");
    if (name != std::string::npos) written.insert(row.substr(name + 6, row.find("</name>") - name - 6));
  }
  std::size_t total = 0;
  for (const auto& names : acknowledged) {
    total += names.size();
    for (const std::string& name : names) EXPECT_EQ(1u, written.count(name)) << name;
  }
  EXPECT_LT(0u, total);
  EXPECT_EQ(1u, written.count("slow"));
}

TEST(ServiceLifecycle, IdleKeepAliveConnectionsMakeRoomAtTheCap) {
  ZebdProcess zebd({"--max-connections", "4", "--max-connections-per-address", "3", "--admin-listen", "0"});
  const auto served = [](RawConnection& connection) {
    return connection.Send(SoapRequest(SoapEnvelope("<fooBar/>"))) && !connection.ReadResponse().empty();
  };
  std::vector<std::unique_ptr<RawConnection>> idle;
  for (const char* address : {"127.0.0.2", "127.0.0.3", "127.0.0.3", "127.0.0.3"}) {
    idle.push_back(std::make_unique<RawConnection>(zebd.port(), address));
    ASSERT_TRUE(served(*idle.back()));
    std::this_thread::sleep_for(Millis(20));  // distinct idle times
  }
  // At the cap of 4: the longest idle (127.0.0.2) makes room for a new client.
  RawConnection fresh(zebd.port(), "127.0.0.4");
  EXPECT_TRUE(served(fresh));
  EXPECT_TRUE(idle[0]->WaitClosedWithoutData());
  // At its own cap of 3, an address makes room among its own connections.
  RawConnection fourth(zebd.port(), "127.0.0.3");
  EXPECT_TRUE(served(fourth));
  EXPECT_TRUE(idle[1]->WaitClosedWithoutData());
  EXPECT_TRUE(served(*idle[2]));

  const std::string metrics = BodyOf(AdminRequest(zebd.adminPort(), "/metrics"));
  EXPECT_EQ(2, Sample(metrics, "zebd_idle_connections_evicted_total"));
  EXPECT_EQ(0, Sample(metrics, "zebd_connections_refused_total"));
}

TEST(ServiceLifecycle, SighupSwapsTheCertificateAndKeepsOpenConnections) {
  TempDir tempDir;
  const std::string& dir = tempDir.path();
  for (const char* name : {"old", "new"})
    MakeCertificate(dir + "/" + name + ".pem", dir + "/" + name + ".key", name);
  auto install = [&](const std::string& name) {
    const auto overwrite = std::filesystem::copy_options::overwrite_existing;
    std::filesystem::copy_file(dir + "/" + name + ".pem", dir + "/cert.pem", overwrite);
    std::filesystem::copy_file(dir + "/" + name + ".key", dir + "/key.pem", overwrite);
  };
  install("old");
  ZebdProcess zebd({"--tls-cert", dir + "/cert.pem", "--tls-key", dir + "/key.pem"});
  auto served = [](TlsConnection& client) {
    return client.Send(SoapRequest(SoapEnvelope("<fooBar/>"))) &&
           StatusLineOf(client.ReadResponse()) == "HTTP/1.1 200 OK";
  };
  TlsConnection open(zebd.port(), dir + "/old.pem");
  ASSERT_TRUE(served(open));

  install("new");
  zebd.Signal(SIGHUP);
  std::this_thread::sleep_for(Millis(500));
  EXPECT_THROW(TlsConnection(zebd.port(), dir + "/old.pem"), std::runtime_error);
  TlsConnection renewed(zebd.port(), dir + "/new.pem");
  EXPECT_TRUE(served(renewed));
  EXPECT_TRUE(served(open));

  // A key that does not load is reported; the certificate in use stays.
  std::ofstream(dir + "/key.pem", std::ios::trunc) << "not a key\n";
  zebd.Signal(SIGHUP);
  std::this_thread::sleep_for(Millis(500));
  EXPECT_NE(std::string::npos, zebd.StderrText().find("keeping the certificate in use")) << zebd.StderrText();
  TlsConnection still(zebd.port(), dir + "/new.pem");
  EXPECT_TRUE(served(still));
  EXPECT_EQ(0, zebd.Stop());
}

}  // namespace
}  // namespace zeb::test
