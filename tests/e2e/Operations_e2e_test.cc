// zebd run as a service, seen from outside: the admin listener's metrics, health and readiness,
// the audit log of changes read back with `zebd audit`, a stop under load, a certificate swapped
// by SIGHUP, and idle keep-alive connections making room at the connection cap.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "e2e/TlsConnection.h"
#include "e2e/ZebdProcess.h"

namespace zeb::test {
namespace {

// GETs path from the admin listener; returns the whole response.
std::string AdminGet(int port, const std::string& path, const std::string& method = "GET") {
  RawConnection connection(port);
  connection.Send(method + " " + path + " HTTP/1.1\r\nHost: zebd\r\n\r\n");
  return connection.ReadResponse();
}

// The value of one sample line of the exposition ("name{labels}"), or -1 when absent.
double Sample(const std::string& metrics, const std::string& series) {
  const std::string key = "\n" + series + " ";
  const std::size_t at = ("\n" + metrics).find(key);
  if (at == std::string::npos) return -1;
  return std::atof(metrics.c_str() + at + key.size() - 1);
}

std::string Post(int port, const std::string& element) {
  return BodyOf(PostSoap(port, SoapEnvelope(element)));
}

std::string ReturnOf(const std::string& envelope) {
  const std::size_t from = envelope.find("<return>");
  const std::size_t to = envelope.find("</return>");
  if (from == std::string::npos || to == std::string::npos) return "";
  return envelope.substr(from + 8, to - from - 8);
}

std::string AddPartition(int port, const std::string& name) {
  return ReturnOf(Post(port, "<addRoutePartition><newRoutePartition><name>" + name +
                                 "</name></newRoutePartition></addRoutePartition>"));
}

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
  Post(zebd.port(), "<fooBar/>");
  Post(zebd.port(), "<fooBar/>");
  AddPartition(zebd.port(), "P1");
  AddPartition(zebd.port(), "P1");  // the name is taken: library fault 3
  Post(zebd.port(), "<getRoutePartition><partitionName>none</partitionName></getRoutePartition>");
  RawConnection get(zebd.port());
  get.Send("GET / HTTP/1.1\r\nHost: zebd\r\n\r\n");
  ASSERT_NE("", get.ReadResponse());

  const std::string response = AdminGet(zebd.adminPort(), "/metrics");
  ASSERT_EQ("HTTP/1.1 200 OK", StatusLineOf(response));
  const std::string metrics = BodyOf(response);
  EXPECT_EQ(2, Sample(metrics, "zebd_requests_total{method=\"unknown\",outcome=\"5002\"}"));
  EXPECT_EQ(1, Sample(metrics, "zebd_requests_total{method=\"addRoutePartition\",outcome=\"response\"}"));
  EXPECT_EQ(1, Sample(metrics, "zebd_requests_total{method=\"addRoutePartition\",outcome=\"3\"}"));
  EXPECT_EQ(1, Sample(metrics, "zebd_requests_total{method=\"getRoutePartition\",outcome=\"2\"}"));
  EXPECT_EQ(1, Sample(metrics, "zebd_refusals_total{status=\"405\"}"));
  EXPECT_EQ(2, Sample(metrics, "zebd_request_duration_seconds_count{family=\"add\"}"));
  EXPECT_LE(1, Sample(metrics, "zebd_open_connections"));  // the GET's, still open
  EXPECT_LT(0, Sample(metrics, "zebd_trace_bytes_written_total"));
  EXPECT_EQ(1, Sample(metrics, "zebd_build_info{version=\"1.0.0\"}"));

  Post(zebd.port(), "<fooBar/>");
  EXPECT_EQ(3, Sample(BodyOf(AdminGet(zebd.adminPort(), "/metrics")),
                      "zebd_requests_total{method=\"unknown\",outcome=\"5002\"}"));
}

TEST(AdminListener, AnswersOnlyGetOnItsPathsAndNeverSoap) {
  ZebdProcess zebd({"--admin-listen", "127.0.0.1:0"});
  EXPECT_EQ("ok\n", BodyOf(AdminGet(zebd.adminPort(), "/healthz")));
  EXPECT_EQ("HTTP/1.1 200 OK", StatusLineOf(AdminGet(zebd.adminPort(), "/readyz")));
  for (const auto& [method, path] : std::vector<std::pair<std::string, std::string>>{{"POST", "/metrics"},
                                                                                     {"HEAD", "/healthz"},
                                                                                     {"GET", "/"},
                                                                                     {"GET", "/metrics/x"},
                                                                                     {"DELETE", "/readyz"}}) {
    EXPECT_EQ("HTTP/1.1 404 Not Found", StatusLineOf(AdminGet(zebd.adminPort(), path, method)))
        << method << path;
  }
  RawConnection soap(zebd.adminPort());
  soap.Send(SoapRequest(SoapEnvelope("<fooBar/>")));
  EXPECT_EQ("HTTP/1.1 404 Not Found", StatusLineOf(soap.ReadResponse()));
  EXPECT_EQ("", zebd.TraceFile());  // nothing reached the extension

  CommandResult exposed = RunZebd({"--admin-listen", "0.0.0.0:0", "--db", zebd.dir() + "/x.db"});
  EXPECT_EQ(2, exposed.exitCode);
  EXPECT_NE(std::string::npos, exposed.err.find("admin listener")) << exposed.err;
}

TEST(AdminListener, ReadinessFollowsTheEmbeddedDatabaseFile) {
  if (std::getenv("ZEB_TEST_DB")) GTEST_SKIP() << "about the embedded file";
  ZebdProcess zebd({"--admin-listen", "0"});
  ASSERT_EQ("ready\n", BodyOf(AdminGet(zebd.adminPort(), "/readyz")));
  std::filesystem::rename(zebd.dbPath(), zebd.dbPath() + ".away");
  const std::string away = AdminGet(zebd.adminPort(), "/readyz");
  EXPECT_EQ("HTTP/1.1 503 Service Unavailable", StatusLineOf(away));
  EXPECT_EQ(0u, BodyOf(away).find("database: ")) << away;
  EXPECT_EQ(BodyOf(away).size() - 1, BodyOf(away).find('\n'));  // one line
  EXPECT_EQ("ok\n", BodyOf(AdminGet(zebd.adminPort(), "/healthz")));
  std::filesystem::rename(zebd.dbPath() + ".away", zebd.dbPath());
  EXPECT_EQ("HTTP/1.1 200 OK", StatusLineOf(AdminGet(zebd.adminPort(), "/readyz")));
}

TEST(AdminListener, ReadinessFollowsPostgresql) {
  if (!std::getenv("ZEB_TEST_PG")) GTEST_SKIP() << "needs ZEB_TEST_PG";
  char pattern[] = "/tmp/zebd-readyz-XXXXXX";
  ASSERT_NE(nullptr, mkdtemp(pattern));
  // Under root the cluster runs as another user, who must be able to reach its directory.
  std::filesystem::permissions(pattern, std::filesystem::perms::others_exec, std::filesystem::perm_options::add);
  const std::string dir = std::string(pattern) + "/pg";
  const std::string script = std::string(ZEB_SOURCE_DIR) + "/tests/pg/cluster.sh";
  CommandResult started = RunCommand({"bash", script, "start", dir}, Millis(120'000));
  ASSERT_EQ(0, started.exitCode) << started.err;
  const std::string uri = started.out.substr(0, started.out.find('\n'));
  {
    ZebdProcess zebd({"--admin-listen", "0", "--db", uri});
    EXPECT_EQ("HTTP/1.1 200 OK", StatusLineOf(AdminGet(zebd.adminPort(), "/readyz")));
    ASSERT_EQ(0, RunCommand({"bash", script, "pause", dir}, Millis(60'000)).exitCode);
    const std::string down = AdminGet(zebd.adminPort(), "/readyz");
    EXPECT_EQ("HTTP/1.1 503 Service Unavailable", StatusLineOf(down)) << down;
    ASSERT_EQ(0, RunCommand({"bash", script, "resume", dir}, Millis(60'000)).exitCode);
    EXPECT_EQ("HTTP/1.1 200 OK", StatusLineOf(AdminGet(zebd.adminPort(), "/readyz")));
    EXPECT_LE(1, Sample(BodyOf(AdminGet(zebd.adminPort(), "/metrics")), "zebd_database_reconnects_total"));
  }
  RunCommand({"bash", script, "stop", dir}, Millis(60'000));
  std::filesystem::remove_all(pattern);
}

class AuditTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    CommandResult hash = RunCommand({"mkpasswd", "-m", "sha512crypt", "audit-secret"});
    ASSERT_EQ(0, hash.exitCode) << hash.err;
    authLine_ = "auditor:" + hash.out.substr(0, hash.out.find('\n')) + "\n";
  }

  // POSTs as the auditor.
  std::string PostAs(int port, const std::string& element) {
    RawConnection connection(port);
    connection.Send(
        SoapRequest(SoapEnvelope(element), "Authorization: Basic YXVkaXRvcjphdWRpdC1zZWNyZXQ=\r\n"));
    return BodyOf(connection.ReadResponse(Millis(30'000)));
  }

  static std::string authLine_;
};
std::string AuditTest::authLine_;

TEST_F(AuditTest, ChangesLeaveOneRowEachWithUserAndMaskedSecrets) {
  char pattern[] = "/tmp/zebd-audit-XXXXXX";
  ASSERT_NE(nullptr, mkdtemp(pattern));
  const std::string users = std::string(pattern) + "/users";
  std::ofstream(users) << authLine_;
  ZebdProcess zebd({"--auth-file", users});
  const std::string partition = ReturnOf(
      PostAs(zebd.port(),
             "<addRoutePartition><newRoutePartition><name>A1</name></newRoutePartition></addRoutePartition>"));
  ASSERT_FALSE(partition.empty());
  PostAs(zebd.port(),
         "<addRoutePartition><newRoutePartition><name>A1</name></newRoutePartition></addRoutePartition>");
  PostAs(zebd.port(), "<getRoutePartition><name>A1</name></getRoutePartition>");
  PostAs(zebd.port(), "<fooBar/>");
  PostAs(zebd.port(),
         "<addUser><newUser><firstname>Al</firstname><lastname>Bo</lastname><ldapRN>albo</ldapRN><ldapDN>x</"
         "ldapDN>"
         "<email>albo@example.org</email><userid>albo</userid><password>hunter2</password><pin>4711</pin>"
         "</newUser></addUser>");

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
  std::filesystem::remove_all(pattern);
}

TEST(ServiceLifecycle, SigtermFinishesInFlightRequestsAndLosesNoAcknowledgedOne) {
  ZebdProcess zebd({"--threads", "2"});
  // A request that has begun to arrive when the signal comes is still answered.
  RawConnection slow(zebd.port());
  const std::string request = SoapRequest(SoapEnvelope(
      "<addRoutePartition><newRoutePartition><name>slow</name></newRoutePartition></addRoutePartition>"));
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
  std::this_thread::sleep_for(Millis(100));
  slow.Send(request.substr(request.size() - 10));
  EXPECT_NE(std::string::npos, slow.ReadResponse().find("<return>{"));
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
  std::vector<std::unique_ptr<RawConnection>> idle;
  for (const char* address : {"127.0.0.2", "127.0.0.3", "127.0.0.3", "127.0.0.3"}) {
    idle.push_back(std::make_unique<RawConnection>(zebd.port(), address));
    idle.back()->Send(SoapRequest(SoapEnvelope("<fooBar/>")));
    ASSERT_NE("", idle.back()->ReadResponse());
    std::this_thread::sleep_for(Millis(20));  // distinct idle times
  }
  // At the cap of 4: the longest idle (127.0.0.2) makes room for a new client.
  RawConnection fresh(zebd.port(), "127.0.0.4");
  fresh.Send(SoapRequest(SoapEnvelope("<fooBar/>")));
  EXPECT_NE("", fresh.ReadResponse());
  EXPECT_TRUE(idle[0]->WaitClosedWithoutData());
  // At its own cap of 3, an address makes room among its own connections.
  RawConnection fourth(zebd.port(), "127.0.0.3");
  fourth.Send(SoapRequest(SoapEnvelope("<fooBar/>")));
  EXPECT_NE("", fourth.ReadResponse());
  EXPECT_TRUE(idle[1]->WaitClosedWithoutData());
  idle[2]->Send(SoapRequest(SoapEnvelope("<fooBar/>")));
  EXPECT_NE("", idle[2]->ReadResponse());

  const std::string metrics = BodyOf(AdminGet(zebd.adminPort(), "/metrics"));
  EXPECT_EQ(2, Sample(metrics, "zebd_idle_connections_evicted_total"));
  EXPECT_EQ(0, Sample(metrics, "zebd_connections_refused_total"));
}

TEST(ServiceLifecycle, SighupSwapsTheCertificateAndKeepsOpenConnections) {
  char pattern[] = "/tmp/zebd-reload-XXXXXX";
  ASSERT_NE(nullptr, mkdtemp(pattern));
  const std::string dir = pattern;
  auto makeCertificate = [&](const std::string& name) {
    CommandResult made =
        RunCommand({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256",
                    "-nodes", "-keyout", dir + "/" + name + ".key", "-out", dir + "/" + name + ".pem",
                    "-days", "2", "-subj", "/CN=" + name, "-addext", "subjectAltName=IP:127.0.0.1"});
    ASSERT_EQ(0, made.exitCode) << made.err;
  };
  makeCertificate("old");
  makeCertificate("new");
  std::filesystem::copy_file(dir + "/old.pem", dir + "/cert.pem");
  std::filesystem::copy_file(dir + "/old.key", dir + "/key.pem");
  ZebdProcess zebd({"--tls-cert", dir + "/cert.pem", "--tls-key", dir + "/key.pem"});
  const std::string request = SoapRequest(SoapEnvelope("<fooBar/>"));
  TlsConnection open(zebd.port(), dir + "/old.pem");
  ASSERT_TRUE(open.Send(request));
  ASSERT_NE(std::string::npos, open.ReadResponse().find("200 OK"));

  std::filesystem::copy_file(dir + "/new.pem", dir + "/cert.pem",
                             std::filesystem::copy_options::overwrite_existing);
  std::filesystem::copy_file(dir + "/new.key", dir + "/key.pem",
                             std::filesystem::copy_options::overwrite_existing);
  zebd.Signal(SIGHUP);
  std::this_thread::sleep_for(Millis(500));
  EXPECT_THROW(TlsConnection(zebd.port(), dir + "/old.pem"), std::runtime_error);
  TlsConnection renewed(zebd.port(), dir + "/new.pem");
  ASSERT_TRUE(renewed.Send(request));
  EXPECT_NE(std::string::npos, renewed.ReadResponse().find("200 OK"));
  ASSERT_TRUE(open.Send(request));
  EXPECT_NE(std::string::npos, open.ReadResponse().find("200 OK"));

  // A key that does not load is reported; the certificate in use stays.
  std::ofstream(dir + "/key.pem", std::ios::trunc) << "not a key\n";
  zebd.Signal(SIGHUP);
  std::this_thread::sleep_for(Millis(500));
  EXPECT_NE(std::string::npos, zebd.StderrText().find("keeping the certificate in use")) << zebd.StderrText();
  TlsConnection still(zebd.port(), dir + "/new.pem");
  ASSERT_TRUE(still.Send(request));
  EXPECT_NE(std::string::npos, still.ReadResponse().find("200 OK"));
  EXPECT_EQ(0, zebd.Stop());
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace zeb::test
