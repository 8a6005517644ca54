// zebd exposed safely, seen from real clients: HTTPS with a certificate made for the test,
// HTTP Basic authentication against hashes made by the usual tools, the throttle on failing
// addresses, and the refusal of an exposed listener.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <future>
#include <tuple>

#include "e2e/TlsConnection.h"
#include "e2e/ZebdProcess.h"

namespace zeb::test {
namespace {

using Clock = std::chrono::steady_clock;

const std::string kBody = SoapEnvelope("<fooBar/>");
const std::string kOk = "HTTP/1.1 200 OK";
const std::string kUnauthorized =
    "HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"ZEB API\"\r\nContent-Type: text/plain\r\n"
    "Content-Length: 25\r\n\r\nAuthentication required.\n";

struct User {
  std::string name;
  std::string password;
  std::vector<std::string> hashCommand;  // prints "hash" or "name:hash"
};

// One user per supported hash scheme, made with the tools an operator uses; the last name is
// as long as the trace record keeps.
const std::vector<User> kUsers = {
    {"alice", "alice-secret", {"mkpasswd", "-m", "yescrypt", "alice-secret"}},
    {"bob", "bob:secret", {"htpasswd", "-nbB", "bob", "bob:secret"}},
    {"carol", "carol-secret", {"mkpasswd", "-m", "sha512crypt", "carol-secret"}},
    {"administrator-of-zone-42", "zone-secret", {"mkpasswd", "-m", "yescrypt", "zone-secret"}},
};

// Replaces a file the way careful tools do: write a new one, then rename it over the old.
void ReplaceFile(const std::string& path, const std::string& text) {
  std::ofstream(path + ".new", std::ios::binary) << text;
  std::filesystem::rename(path + ".new", path);
}

class SecureTest : public ::testing::Test {
 protected:
  // Made once: a certificate for 127.0.0.1 with its key, a key of another certificate, and the
  // auth file line of every user.
  static void SetUpTestSuite() {
    dir_ = std::make_unique<TempDir>();
    MakeCertificate(Path("cert.pem"), Path("key.pem"));
    CommandResult otherKey = RunCommand({"openssl", "genpkey", "-algorithm", "EC", "-pkeyopt",
                                         "ec_paramgen_curve:P-256", "-out", Path("other-key.pem")});
    ASSERT_EQ(0, otherKey.exitCode) << otherKey.err;
    authLines_.clear();
    for (const User& user : kUsers) {
      CommandResult made = RunCommand(user.hashCommand);
      ASSERT_EQ(0, made.exitCode) << made.err;
      std::string line = made.out.substr(0, made.out.find('\n'));
      authLines_.push_back(line.rfind(user.name + ":", 0) == 0 ? line : user.name + ":" + line);
    }
  }
  static void TearDownTestSuite() { dir_.reset(); }

  static std::string Path(const std::string& name) { return *dir_ / name; }

  // A new auth file with the lines of the given users (all when none is named).
  static std::string AuthFile(const std::vector<std::string>& names = {}) {
    static int files = 0;
    const std::string path = Path("users-" + std::to_string(++files));
    std::ofstream out(path, std::ios::binary);
    out << "# users of the test\n";
    for (std::size_t i = 0; i < kUsers.size(); ++i) {
      if (names.empty() || std::find(names.begin(), names.end(), kUsers[i].name) != names.end())
        out << authLines_[i] << "\n";
    }
    return path;
  }

  // zebd over HTTPS with authentication; extra options come last.
  static std::unique_ptr<ZebdProcess> StartSecure(const std::string& authFile, std::vector<std::string> extra = {}) {
    extra.insert(extra.begin(), {"--tls-cert", Path("cert.pem"), "--tls-key", Path("key.pem"), "--auth-file", authFile});
    return std::make_unique<ZebdProcess>(extra);
  }

  // POSTs kBody with curl over HTTPS, verifying the server against the test's certificate.
  // out is the whole response as received, headers included.
  static CommandResult Curl(int port, std::vector<std::string> args) {
    args.insert(args.begin(), {"curl", "-sS", "-i", "--cacert", Path("cert.pem"), "-H", "Content-Type: text/xml",
                               "--data-binary", kBody});
    args.push_back("https://127.0.0.1:" + std::to_string(port) + "/zebapi");
    // Password hashing is slow on purpose, and slower still on a loaded machine.
    return RunCommand(args, Millis(30'000));
  }
  static CommandResult CurlAs(int port, const std::string& user, const std::string& password,
                              std::vector<std::string> extra = {}) {
    extra.insert(extra.end(), {"-u", user + ":" + password});
    return Curl(port, extra);
  }

  inline static std::unique_ptr<TempDir> dir_;
  inline static std::vector<std::string> authLines_;
};

// ---------------------------------------------------------------------------------------------
// Authentication

TEST_F(SecureTest, RightPasswordOfEveryHashSchemeIsServedAndTracedAsTheUser) {
  auto zebd = StartSecure(AuthFile());
  for (const User& user : kUsers) {
    CommandResult result = CurlAs(zebd->port(), user.name, user.password);
    ASSERT_EQ(0, result.exitCode) << user.name << ": " << result.err;
    EXPECT_EQ(kOk, StatusLineOf(result.out)) << user.name;
    EXPECT_NE(std::string::npos, BodyOf(result.out).find("<faultcode>SOAP-ENV:Client</faultcode>"))
        << user.name;
  }
  ASSERT_EQ(0, zebd->Stop());
  const std::string trace = zebd->TraceFile();
  for (std::size_t i = 0; i < kUsers.size(); ++i) {
    std::string expected =
        "Client User ID: " + kUsers[i].name + "\r\nRequestID: " + std::to_string(i + 1) + "\r\n";
    EXPECT_NE(std::string::npos, trace.find(expected)) << expected;
  }
}

TEST_F(SecureTest, RequestsWithoutValidCredentialsGet401AndNeverReachTheExtension) {
  auto zebd = StartSecure(AuthFile());
  const std::vector<std::pair<std::string, std::vector<std::string>>> refused = {
      {"no credentials", {}},
      {"wrong password", {"-u", "alice:alice-secreT"}},
      {"password of another user", {"-u", "alice:bob:secret"}},
      {"unknown user", {"-u", "mallory:alice-secret"}},
      {"user name in another case", {"-u", "Alice:alice-secret"}},
      {"empty password", {"-u", "alice:"}},
      {"another scheme", {"-H", "Authorization: Bearer YWxpY2U6YWxpY2Utc2VjcmV0"}},
      {"malformed base64", {"-H", "Authorization: Basic YWxpY2U6YWxpY2Utc2VjcmV0="}},
      {"two authorization fields",
       {"-H", "Authorization: Basic YWxpY2U6YWxpY2Utc2VjcmV0", "-H",
        "Authorization: Basic Ym9iOmJvYjpzZWNyZXQ="}},
  };
  // Each from an address of its own, so that the throttle does not slow the test down.
  int client = 10;
  for (auto [what, args] : refused) {
    args.insert(args.end(), {"--interface", "127.0.0." + std::to_string(++client)});
    CommandResult result = Curl(zebd->port(), args);
    EXPECT_EQ(kUnauthorized, result.out) << what << ": " << result.err;
  }
  // Nothing was traced and no request ID was taken: the first admitted request gets ID 1.
  ASSERT_EQ(kOk, StatusLineOf(CurlAs(zebd->port(), "bob", "bob:secret").out));
  ASSERT_EQ(0, zebd->Stop());
  const std::string trace = zebd->TraceFile();
  EXPECT_NE(std::string::npos, trace.find("Client User ID: bob\r\nRequestID: 1\r\n"));
  EXPECT_EQ(std::string::npos, trace.find("RequestID: 2"));
  // A failed check names a user the auth file knows, never what was typed for an unknown one.
  const std::string log = zebd->StderrText();
  EXPECT_NE(std::string::npos, log.find("authentication of 'alice' from 127.0.0.12 failed")) << log;
  EXPECT_NE(std::string::npos, log.find("authentication of an unknown user from 127.0.0.14 failed")) << log;
  EXPECT_EQ(std::string::npos, log.find("mallory")) << log;
  // The trace holds whole requests: the owner alone may read it.
  struct stat info {};
  ASSERT_EQ(0, stat(zebd->traceDir().c_str(), &info));
  EXPECT_EQ(0700u, info.st_mode & 0777);
  ASSERT_EQ(0, stat((zebd->traceDir() + "/ZEBAPI-0.txt").c_str(), &info));
  EXPECT_EQ(0600u, info.st_mode & 0777);
}

// A refused client may retry on the same connection, for the service documents too; one that
// announced its body is not invited to send it, and the connection ends.
TEST_F(SecureTest, RefusedClientRetriesOnTheSameConnectionUnlessItAwaitsAnInvitation) {
  auto zebd = StartSecure(AuthFile({"alice"}));
  TlsConnection client(zebd->port(), Path("cert.pem"));
  const std::string alice = "Authorization: Basic YWxpY2U6YWxpY2Utc2VjcmV0\r\n";  // alice:alice-secret
  ASSERT_TRUE(client.Send(SoapRequest(kBody)));
  EXPECT_EQ(kUnauthorized, client.ReadResponse());
  ASSERT_TRUE(client.Send(SoapRequest(kBody, alice)));
  EXPECT_EQ(kOk, StatusLineOf(client.ReadResponse()));

  // The service documents are behind the same credentials, and the WSDL's address names HTTPS.
  const std::string get = "GET /QMSApi/ZEB/V1/zebsoap.wsdl HTTP/1.1\r\nHost: zeb.example:8443\r\n";
  ASSERT_TRUE(client.Send(get + "\r\n"));
  EXPECT_EQ(kUnauthorized, client.ReadResponse());
  ASSERT_TRUE(client.Send(get + alice + "\r\n"));
  const std::string wsdl = client.ReadResponse();
  EXPECT_EQ(kOk, StatusLineOf(wsdl));
  EXPECT_NE(std::string::npos, wsdl.find("<soap:address location=\"https://zeb.example:8443/QMSApi/ZEB/V1/\"/>"));

  const std::string request = SoapRequest(kBody, "Expect: 100-continue\r\n");
  ASSERT_TRUE(client.Send(request.substr(0, request.find("\r\n\r\n") + 4)));
  std::string expected = kUnauthorized;
  expected.insert(expected.find("\r\n\r\n") + 2, "Connection: close\r\n");
  EXPECT_EQ(expected, client.ReadResponse());
  EXPECT_TRUE(client.WaitClosedWithoutData(Millis(3000)));
}

TEST_F(SecureTest, ChangedAuthFileTakesEffectWithoutARestart) {
  std::string authFile = AuthFile({"alice"});
  auto zebd = StartSecure(authFile);
  ASSERT_EQ(kOk, StatusLineOf(CurlAs(zebd->port(), "alice", "alice-secret").out));
  EXPECT_EQ(kUnauthorized, CurlAs(zebd->port(), "carol", "carol-secret").out);

  // carol comes in; alice leaves, and her recently verified password stops working at once.
  const std::string carolOnly = authLines_[2] + "\n";
  ReplaceFile(authFile, carolOnly);
  EXPECT_EQ(kOk, StatusLineOf(CurlAs(zebd->port(), "carol", "carol-secret").out));
  EXPECT_EQ(kUnauthorized, CurlAs(zebd->port(), "alice", "alice-secret").out);

  // A file that cannot be read lets nobody in, until it is back.
  std::filesystem::remove(authFile);
  EXPECT_EQ(kUnauthorized, CurlAs(zebd->port(), "carol", "carol-secret").out);
  ReplaceFile(authFile, carolOnly);
  EXPECT_EQ(kOk, StatusLineOf(CurlAs(zebd->port(), "carol", "carol-secret").out));
  EXPECT_NE(std::string::npos, zebd->StderrText().find("no request is accepted until it can be read"));
}

TEST_F(SecureTest, RepeatedFailuresSlowThatAddressDownButNoOtherClient) {
  auto zebd = StartSecure(AuthFile({"alice", "carol"}));
  // Four failures from 127.0.0.1: the next check there waits 1.6 s.
  for (int i = 0; i < 4; ++i) ASSERT_EQ(kUnauthorized, CurlAs(zebd->port(), "alice", "guess").out);

  auto start = Clock::now();
  auto attempt = [&](const std::string& user, const std::string& password, const std::string& address) {
    return std::async(std::launch::async, [&, user, password, address] {
      CommandResult result = CurlAs(zebd->port(), user, password, {"--interface", address});
      return std::make_pair(StatusLineOf(result.out), ElapsedMs(start));
    });
  };
  // The other client signs in as another user: a success remembered for alice's exact
  // credentials would let hers in at once, wherever they come from.
  auto throttled = attempt("alice", "alice-secret", "127.0.0.1");
  auto otherRight = attempt("carol", "carol-secret", "127.0.0.2");
  auto otherWrong = attempt("alice", "guess", "127.0.0.3");
  const auto [throttledStatus, throttledMs] = throttled.get();
  const auto [rightStatus, rightMs] = otherRight.get();
  const auto [wrongStatus, wrongMs] = otherWrong.get();
  // Even the right password waits its turn at the failing address; the others do not wait.
  EXPECT_EQ(kOk, throttledStatus);
  EXPECT_GE(throttledMs, 1500);
  EXPECT_EQ(kOk, rightStatus);
  EXPECT_EQ("HTTP/1.1 401 Unauthorized", wrongStatus);
  EXPECT_LT(std::max(rightMs, wrongMs), throttledMs);
}

// ---------------------------------------------------------------------------------------------
// TLS

TEST_F(SecureTest, OnlyTls12AndTls13AreSpoken) {
  auto zebd = StartSecure(AuthFile({"alice"}));
  for (const char* version : {"--tlsv1.2", "--tlsv1.3"}) {
    CommandResult result = CurlAs(zebd->port(), "alice", "alice-secret", {version, "--tls-max", version + 6});
    EXPECT_EQ(kOk, StatusLineOf(result.out)) << version << ": " << result.err;
  }
  // The client offers TLS 1.1 with every cipher it has; the server answers with an alert.
  for (const char* version : {"1.0", "1.1"}) {
    CommandResult result = CurlAs(zebd->port(), "alice", "alice-secret",
                                  {"--tlsv1.0", "--tls-max", version, "--ciphers", "DEFAULT@SECLEVEL=0"});
    EXPECT_EQ(35, result.exitCode) << version << ": " << result.err;
    EXPECT_NE(std::string::npos, result.err.find("alert protocol version")) << version << ": " << result.err;
    EXPECT_EQ("", result.out) << version;
  }
}

// ---------------------------------------------------------------------------------------------
// Starting exposed

// A start that cannot serve safely ends with status 1 (unusable files) or 2 (an exposed listener
// without TLS and authentication) before the database is made.
TEST_F(SecureTest, UnsafeOrBrokenSetupsStopTheStart) {
  std::ofstream(Path("garbage.pem")) << "not a key\n";
  const std::string authFile = AuthFile({"alice"});
  const std::vector<std::string> tls = {"--tls-cert", Path("cert.pem"), "--tls-key", Path("key.pem")};
  // Options, exit status, message.
  std::vector<std::tuple<std::vector<std::string>, int, std::string>> cases = {
      {{"--tls-cert", Path("cert.pem"), "--tls-key", Path("other-key.pem")}, 1,
       "the TLS private key in '" + Path("other-key.pem") + "' does not belong to the certificate in '" +
           Path("cert.pem") + "'"},
      {{"--tls-cert", Path("missing.pem"), "--tls-key", Path("key.pem")}, 1,
       "cannot read the TLS certificate '" + Path("missing.pem") + "': No such file or directory"},
      {{"--tls-cert", Path("cert.pem"), "--tls-key", Path("garbage.pem")}, 1,
       "cannot load the TLS private key from '" + Path("garbage.pem") + "'"},
      {{"--tls-cert", Path("key.pem"), "--tls-key", Path("key.pem")}, 1,
       "cannot load the TLS certificate from '" + Path("key.pem") + "'"},
      {{"--auth-file", Path("missing-users")}, 1,
       "cannot read auth file '" + Path("missing-users") + "': No such file or directory"},
  };
  for (const char* listen : {"0.0.0.0:0", "[::]:0"}) {
    cases.push_back({{"--listen", listen}, 2, "without TLS (--tls-cert and --tls-key) and --auth-file:"});
    cases.push_back({{"--listen", listen, "--auth-file", authFile}, 2, "without TLS (--tls-cert and --tls-key):"});
    cases.push_back({{"--listen", listen, tls[0], tls[1], tls[2], tls[3]}, 2, "without --auth-file:"});
  }
  for (const auto& [options, status, message] : cases) {
    std::vector<std::string> args = {"--db", Path("never.db"), "--trace-dir", Path("trace")};
    if (std::find(options.begin(), options.end(), "--listen") == options.end()) args.insert(args.end(), {"--listen", "127.0.0.1:0"});
    args.insert(args.end(), options.begin(), options.end());
    CommandResult result = RunZebd(args);
    EXPECT_EQ(status, result.exitCode) << message;
    EXPECT_NE(std::string::npos, result.err.find(status == 1 ? "zebd: " + message : "zebd: refusing to listen on "))
        << result.err;
    EXPECT_NE(std::string::npos, result.err.find(message)) << result.err;
    EXPECT_EQ("", result.out) << message;
  }
  EXPECT_FALSE(std::filesystem::exists(Path("never.db")));
}

TEST_F(SecureTest, NonLoopbackListenerIsServedWithTlsAndAuthenticationOrInsecure) {
  ZebdProcess exposed({"--tls-cert", Path("cert.pem"), "--tls-key", Path("key.pem"), "--auth-file",
                       AuthFile({"alice"}), "--listen", "0.0.0.0:0"});
  EXPECT_EQ(kOk, StatusLineOf(CurlAs(exposed.port(), "alice", "alice-secret").out));
  ZebdProcess insecure({"--listen", "0.0.0.0:0", "--insecure"});
  EXPECT_EQ(kOk, StatusLineOf(PostSoap(insecure.port(), kBody)));
  EXPECT_NE(std::string::npos, insecure.StderrText().find("without TLS and authentication (--insecure)"));
}

TEST_F(SecureTest, StalledHandshakeIsCutOffAfterTheHeaderTimeout) {
  auto zebd = StartSecure(AuthFile({"alice"}), {"--header-timeout", "1"});
  RawConnection silent(zebd->port());
  ASSERT_TRUE(silent.Send(std::string("\x16\x03\x01", 3)));  // the first bytes of a ClientHello
  auto start = Clock::now();
  EXPECT_TRUE(silent.WaitClosedWithoutData(Millis(5000)));
  EXPECT_GE(ElapsedMs(start), 800);
}

}  // namespace
}  // namespace zeb::test
