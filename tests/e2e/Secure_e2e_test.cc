// zebd exposed safely, seen from real clients: HTTPS with a certificate made for the test,
// HTTP Basic authentication against hashes made by the usual tools, the throttle on failing
// addresses, the refusal of an exposed listener, and the limits against slow clients.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "e2e/TlsConnection.h"
#include "e2e/ZebdProcess.h"

namespace zeb::test {
namespace {

using Clock = std::chrono::steady_clock;

long long ElapsedMs(Clock::time_point start) {
  return std::chrono::duration_cast<Millis>(Clock::now() - start).count();
}

const std::string kBody = SoapEnvelope("<fooBar/>");

const std::string kUnauthorized =
    "HTTP/1.1 401 Unauthorized\r\n"
    "WWW-Authenticate: Basic realm=\"ZEB API\"\r\n"
    "Content-Type: text/plain\r\n"
    "Content-Length: 25\r\n"
    "\r\n"
    "Authentication required.\n";

struct User {
  std::string name;
  std::string password;
  std::vector<std::string> hashCommand;  // prints "hash" or "name:hash"
};

// One user per supported hash scheme, made with the tools an operator uses; the last name is
// as long as the trace record keeps.
const std::vector<User>& Users() {
  static const std::vector<User> kUsers = {
      {"alice", "alice-secret", {"mkpasswd", "-m", "yescrypt", "alice-secret"}},
      {"bob", "bob:secret", {"htpasswd", "-nbB", "bob", "bob:secret"}},
      {"carol", "carol-secret", {"mkpasswd", "-m", "sha512crypt", "carol-secret"}},
      {"administrator-of-zone-42", "zone-secret", {"mkpasswd", "-m", "yescrypt", "zone-secret"}},
  };
  return kUsers;
}

void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// Replaces a file the way careful tools do: write a new one, then rename it over the old.
void ReplaceFile(const std::string& path, const std::string& text) {
  WriteFile(path + ".new", text);
  std::filesystem::rename(path + ".new", path);
}

class SecureTest : public ::testing::Test {
 protected:
  // Made once: a certificate for 127.0.0.1 with its key, a key of another certificate, and an
  // auth file with every user.
  static void SetUpTestSuite() {
    char pattern[] = "/tmp/zebd-secure-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(pattern));
    dir_ = pattern;
    Openssl({"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes", "-keyout",
             Path("key.pem"), "-out", Path("cert.pem"), "-days", "2", "-subj", "/CN=localhost", "-addext",
             "subjectAltName=IP:127.0.0.1,DNS:localhost"});
    Openssl({"genpkey", "-algorithm", "EC", "-pkeyopt", "ec_paramgen_curve:P-256", "-out",
             Path("other-key.pem")});
    authLines_.clear();
    for (const User& user : Users()) {
      CommandResult made = RunCommand(user.hashCommand);
      ASSERT_EQ(0, made.exitCode) << made.err;
      std::string line = made.out.substr(0, made.out.find('\n'));
      authLines_.push_back(line.rfind(user.name + ":", 0) == 0 ? line : user.name + ":" + line);
    }
  }

  static void TearDownTestSuite() { std::filesystem::remove_all(dir_); }

  static void Openssl(std::vector<std::string> args) {
    args.insert(args.begin(), "openssl");
    CommandResult result = RunCommand(args);
    ASSERT_EQ(0, result.exitCode) << result.err;
  }

  static std::string Path(const std::string& name) { return dir_ + "/" + name; }

  // The auth file with the lines of the given users (all when none is named), in a file of
  // this test.
  std::string AuthFile(const std::vector<std::string>& names = {}) {
    std::string text = "# users of the test\n";
    for (std::size_t i = 0; i < Users().size(); ++i) {
      if (names.empty() || std::find(names.begin(), names.end(), Users()[i].name) != names.end())
        text += authLines_[i] + "\n";
    }
    std::string path = Path("users-" + std::to_string(getpid()) + "-" + std::to_string(++files_));
    WriteFile(path, text);
    return path;
  }

  // zebd over HTTPS with authentication; extra options come last.
  std::unique_ptr<ZebdProcess> StartSecure(const std::string& authFile, std::vector<std::string> extra = {}) {
    std::vector<std::string> args = {"--tls-cert",    Path("cert.pem"), "--tls-key",
                                     Path("key.pem"), "--auth-file",    authFile};
    args.insert(args.end(), extra.begin(), extra.end());
    return std::make_unique<ZebdProcess>(args);
  }

  // POSTs kBody with curl over HTTPS, verifying the server against the test's certificate.
  // out is the whole response as received, headers included.
  static CommandResult Curl(int port, const std::vector<std::string>& extra) {
    std::vector<std::string> args = {
        "curl",          "-sS", "-i", "--cacert", Path("cert.pem"), "-H", "Content-Type: text/xml",
        "--data-binary", kBody};
    args.insert(args.end(), extra.begin(), extra.end());
    args.push_back("https://127.0.0.1:" + std::to_string(port) + "/zebapi");
    // Password hashing is slow on purpose, and slower still on a loaded machine.
    return RunCommand(args, Millis(30'000));
  }

  static CommandResult CurlAs(int port, const std::string& user, const std::string& password,
                              std::vector<std::string> extra = {}) {
    extra.insert(extra.end(), {"-u", user + ":" + password});
    return Curl(port, extra);
  }

  static std::string dir_;
  static std::vector<std::string> authLines_;
  int files_ = 0;
};

std::string SecureTest::dir_;
std::vector<std::string> SecureTest::authLines_;

// ---------------------------------------------------------------------------------------------
// Authentication

TEST_F(SecureTest, RightPasswordOfEveryHashSchemeIsServedAndTracedAsTheUser) {
  auto zebd = StartSecure(AuthFile());
  for (const User& user : Users()) {
    CommandResult result = CurlAs(zebd->port(), user.name, user.password);
    ASSERT_EQ(0, result.exitCode) << user.name << ": " << result.err;
    EXPECT_EQ("HTTP/1.1 200 OK", StatusLineOf(result.out)) << user.name;
    EXPECT_NE(std::string::npos, BodyOf(result.out).find("<faultcode>SOAP-ENV:Client</faultcode>"))
        << user.name;
  }
  ASSERT_EQ(0, zebd->Stop());
  const std::string trace = zebd->TraceFile();
  for (std::size_t i = 0; i < Users().size(); ++i) {
    std::string expected =
        "Client User ID: " + Users()[i].name + "\r\nRequestID: " + std::to_string(i + 1) + "\r\n";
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
  ASSERT_EQ("HTTP/1.1 200 OK", StatusLineOf(CurlAs(zebd->port(), "bob", "bob:secret").out));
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

TEST_F(SecureTest, RefusedClientRetriesOnTheSameConnection) {
  auto zebd = StartSecure(AuthFile({"alice"}));
  TlsConnection client(zebd->port(), Path("cert.pem"));
  ASSERT_TRUE(client.Send(SoapRequest(kBody)));
  EXPECT_EQ(kUnauthorized, client.ReadResponse());
  // "alice:alice-secret" in base64.
  ASSERT_TRUE(client.Send(SoapRequest(kBody, "Authorization: Basic YWxpY2U6YWxpY2Utc2VjcmV0\r\n")));
  EXPECT_EQ("HTTP/1.1 200 OK", StatusLineOf(client.ReadResponse()));
}

// The service documents are behind the same TLS and credentials as the SOAP requests, and the
// WSDL's address names HTTPS.
TEST_F(SecureTest, DocumentsNeedCredentialsAndTheWsdlNamesHttps) {
  auto zebd = StartSecure(AuthFile({"alice"}));
  TlsConnection client(zebd->port(), Path("cert.pem"));
  const std::string get = "GET /QMSApi/ZEB/V1/zebsoap.wsdl HTTP/1.1\r\nHost: zeb.example:8443\r\n";
  ASSERT_TRUE(client.Send(get + "\r\n"));
  EXPECT_EQ(kUnauthorized, client.ReadResponse());
  ASSERT_TRUE(client.Send(get + "Authorization: Basic YWxpY2U6YWxpY2Utc2VjcmV0\r\n\r\n"));
  const std::string response = client.ReadResponse();
  EXPECT_EQ("HTTP/1.1 200 OK", StatusLineOf(response));
  EXPECT_NE(std::string::npos,
            response.find("<soap:address location=\"https://zeb.example:8443/QMSApi/ZEB/V1/\"/>"));
}

TEST_F(SecureTest, RefusedClientAnnouncingABodyIsNotInvitedToSendIt) {
  auto zebd = StartSecure(AuthFile({"alice"}));
  TlsConnection client(zebd->port(), Path("cert.pem"));
  std::string request = SoapRequest(kBody, "Expect: 100-continue\r\n");
  ASSERT_TRUE(client.Send(request.substr(0, request.find("\r\n\r\n") + 4)));
  std::string expected = kUnauthorized;
  expected.insert(expected.find("\r\n\r\n") + 2, "Connection: close\r\n");
  EXPECT_EQ(expected, client.ReadResponse());
  EXPECT_TRUE(client.WaitClosed(Millis(3000)));
}

TEST_F(SecureTest, ChangedAuthFileTakesEffectWithoutARestart) {
  std::string authFile = AuthFile({"alice"});
  auto zebd = StartSecure(authFile);
  ASSERT_EQ("HTTP/1.1 200 OK", StatusLineOf(CurlAs(zebd->port(), "alice", "alice-secret").out));
  EXPECT_EQ(kUnauthorized, CurlAs(zebd->port(), "carol", "carol-secret").out);

  // carol comes in; alice leaves, and her recently verified password stops working at once.
  const std::string carolOnly = authLines_[2] + "\n";
  ReplaceFile(authFile, carolOnly);
  EXPECT_EQ("HTTP/1.1 200 OK", StatusLineOf(CurlAs(zebd->port(), "carol", "carol-secret").out));
  EXPECT_EQ(kUnauthorized, CurlAs(zebd->port(), "alice", "alice-secret").out);

  // A file that cannot be read lets nobody in, until it is back.
  std::filesystem::remove(authFile);
  EXPECT_EQ(kUnauthorized, CurlAs(zebd->port(), "carol", "carol-secret").out);
  ReplaceFile(authFile, carolOnly);
  EXPECT_EQ("HTTP/1.1 200 OK", StatusLineOf(CurlAs(zebd->port(), "carol", "carol-secret").out));
  EXPECT_NE(std::string::npos, zebd->StderrText().find("no request is accepted until it can be read"));
}

TEST_F(SecureTest, RepeatedFailuresSlowThatAddressDownButNoOtherClient) {
  auto zebd = StartSecure(AuthFile({"alice"}));
  // Four failures from 127.0.0.1: the next check there waits 1.6 s.
  for (int i = 0; i < 4; ++i) ASSERT_EQ(kUnauthorized, CurlAs(zebd->port(), "alice", "guess").out);

  auto start = Clock::now();
  auto attempt = [&](const std::string& password, const std::string& address) {
    return std::async(std::launch::async, [&, password, address] {
      CommandResult result = CurlAs(zebd->port(), "alice", password, {"--interface", address});
      return std::make_pair(StatusLineOf(result.out), ElapsedMs(start));
    });
  };
  auto throttled = attempt("alice-secret", "127.0.0.1");
  auto otherRight = attempt("alice-secret", "127.0.0.2");
  auto otherWrong = attempt("guess", "127.0.0.3");
  auto [throttledStatus, throttledMs] = throttled.get();
  auto [rightStatus, rightMs] = otherRight.get();
  auto [wrongStatus, wrongMs] = otherWrong.get();

  // Even the right password waits its turn at the failing address; the others do not wait.
  EXPECT_EQ("HTTP/1.1 200 OK", throttledStatus);
  EXPECT_GE(throttledMs, 1500);
  EXPECT_EQ("HTTP/1.1 200 OK", rightStatus);
  EXPECT_LT(rightMs, throttledMs);
  EXPECT_EQ("HTTP/1.1 401 Unauthorized", wrongStatus);
  EXPECT_LT(wrongMs, throttledMs);
}

// ---------------------------------------------------------------------------------------------
// TLS

TEST_F(SecureTest, OnlyTls12AndTls13AreSpoken) {
  auto zebd = StartSecure(AuthFile({"alice"}));
  for (const char* version : {"--tlsv1.2", "--tlsv1.3"}) {
    CommandResult result = CurlAs(zebd->port(), "alice", "alice-secret", {version, "--tls-max", version + 6});
    EXPECT_EQ("HTTP/1.1 200 OK", StatusLineOf(result.out)) << version << ": " << result.err;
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

TEST_F(SecureTest, BadCertificateOrKeyOrAuthFileStopsTheStartWithStatus1) {
  WriteFile(Path("garbage.pem"), "not a key\n");
  const std::string authFile = AuthFile({"alice"});
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"--tls-cert", Path("cert.pem"), "--tls-key", Path("other-key.pem")},
       "the TLS private key in '" + Path("other-key.pem") + "' does not belong to the certificate in '" +
           Path("cert.pem") + "'"},
      {{"--tls-cert", Path("missing.pem"), "--tls-key", Path("key.pem")},
       "cannot read the TLS certificate '" + Path("missing.pem") + "': No such file or directory"},
      {{"--tls-cert", Path("cert.pem"), "--tls-key", Path("garbage.pem")},
       "cannot load the TLS private key from '" + Path("garbage.pem") + "'"},
      {{"--tls-cert", Path("key.pem"), "--tls-key", Path("key.pem")},
       "cannot load the TLS certificate from '" + Path("key.pem") + "'"},
      {{"--auth-file", Path("missing-users")},
       "cannot read auth file '" + Path("missing-users") + "': No such file or directory"},
  };
  for (const auto& [options, message] : cases) {
    std::vector<std::string> args = {"--listen",       "127.0.0.1:0", "--db",
                                     Path("never.db"), "--trace-dir", Path("trace")};
    args.insert(args.end(), options.begin(), options.end());
    CommandResult result = RunZebd(args);
    EXPECT_EQ(1, result.exitCode) << message;
    EXPECT_NE(std::string::npos, result.err.find("zebd: " + message)) << result.err;
    EXPECT_EQ("", result.out) << message;
    EXPECT_FALSE(std::filesystem::exists(Path("never.db"))) << message;
  }
}

// ---------------------------------------------------------------------------------------------
// Exposure

TEST_F(SecureTest, NonLoopbackListenerNeedsTlsAndAuthenticationOrInsecure) {
  const std::string authFile = AuthFile({"alice"});
  const std::vector<std::string> tls = {"--tls-cert", Path("cert.pem"), "--tls-key", Path("key.pem")};
  const std::vector<std::pair<std::vector<std::string>, std::string>> refused = {
      {{}, "without TLS (--tls-cert and --tls-key) and --auth-file:"},
      {{"--auth-file", authFile}, "without TLS (--tls-cert and --tls-key):"},
      {tls, "without --auth-file:"},
  };
  for (const char* listen : {"0.0.0.0:0", "[::]:0"}) {
    for (const auto& [options, reason] : refused) {
      std::vector<std::string> args = {"--listen", listen, "--db", Path("never.db")};
      args.insert(args.end(), options.begin(), options.end());
      CommandResult result = RunZebd(args);
      EXPECT_EQ(2, result.exitCode) << listen << " " << reason;
      EXPECT_NE(std::string::npos, result.err.find("zebd: refusing to listen on ")) << result.err;
      EXPECT_NE(std::string::npos, result.err.find(reason)) << result.err;
      EXPECT_EQ("", result.out);
    }
  }
  EXPECT_FALSE(std::filesystem::exists(Path("never.db")));

  // Accepted: TLS and authentication, or the operator's explicit --insecure (with a warning).
  std::vector<std::string> secured = tls;
  secured.insert(secured.end(), {"--auth-file", authFile, "--listen", "0.0.0.0:0"});
  ZebdProcess exposed(secured);
  EXPECT_EQ("HTTP/1.1 200 OK", StatusLineOf(CurlAs(exposed.port(), "alice", "alice-secret").out));
  ZebdProcess insecure({"--listen", "0.0.0.0:0", "--insecure"});
  EXPECT_EQ("HTTP/1.1 200 OK", StatusLineOf(PostSoap(insecure.port(), kBody)));
  EXPECT_NE(std::string::npos, insecure.StderrText().find("without TLS and authentication (--insecure)"));
}

// ---------------------------------------------------------------------------------------------
// Limits

TEST_F(SecureTest, SlowLorisHeaderIsCutOffWhileOthersAreServed) {
  auto zebd = StartSecure(AuthFile({"alice"}), {"--header-timeout", "4", "--threads", "1"});
  TlsConnection loris(zebd->port(), Path("cert.pem"));
  const std::string request = SoapRequest(kBody);
  auto start = Clock::now();
  // One header byte a second, until the server hangs up.
  auto cutOffAfterMs = std::async(std::launch::async, [&] {
    for (std::size_t i = 0; i < request.size() && ElapsedMs(start) < 10000; ++i) {
      if (!loris.Send(request.substr(i, 1)) || loris.WaitClosed(Millis(1000))) break;
    }
    return ElapsedMs(start);
  });
  // Meanwhile others are served, each at once.
  for (int i = 0; i < 3; ++i) {
    auto requestStart = Clock::now();
    EXPECT_EQ("HTTP/1.1 200 OK", StatusLineOf(CurlAs(zebd->port(), "alice", "alice-secret").out));
    EXPECT_LT(ElapsedMs(requestStart), 3000);
  }
  long long cutOff = cutOffAfterMs.get();
  EXPECT_GE(cutOff, 3800);
  EXPECT_LT(cutOff, 7000);
}

TEST_F(SecureTest, StalledHandshakeIsCutOffAfterTheHeaderTimeout) {
  auto zebd = StartSecure(AuthFile({"alice"}), {"--header-timeout", "1"});
  RawConnection silent(zebd->port());
  ASSERT_TRUE(silent.Send(std::string("\x16\x03\x01", 3)));  // the first bytes of a ClientHello
  auto start = Clock::now();
  EXPECT_TRUE(silent.WaitClosedWithoutData(Millis(5000)));
  EXPECT_GE(ElapsedMs(start), 800);
}

TEST_F(SecureTest, ConnectionsPerAddressAreCappedWithoutLockingOthersOut) {
  ZebdProcess zebd({"--max-connections-per-address", "2"});
  RawConnection first(zebd.port()), second(zebd.port());
  for (RawConnection* held : {&first, &second}) {
    ASSERT_TRUE(held->Send(SoapRequest(kBody) + "POST / HTTP/1.1\r\n"));  // busy with the next one
    ASSERT_EQ("HTTP/1.1 200 OK", StatusLineOf(held->ReadResponse()));
  }
  RawConnection third(zebd.port());
  third.Send(SoapRequest(kBody));
  EXPECT_TRUE(third.WaitClosedWithoutData(Millis(3000)));

  RawConnection elsewhere(zebd.port(), "127.0.0.2");
  ASSERT_TRUE(elsewhere.Send(SoapRequest(kBody)));
  EXPECT_EQ("HTTP/1.1 200 OK", StatusLineOf(elsewhere.ReadResponse()));
}

TEST_F(SecureTest, HelpListsTheSecurityOptionsAndLimits) {
  CommandResult result = RunZebd({"--help"});
  EXPECT_EQ(0, result.exitCode);
  for (const char* expected :
       {"--tls-cert FILE", "--tls-key FILE", "--auth-file FILE", "--insecure ", "--write-timeout S",
        "(default: 30)", "--max-connections-per-address N", "(default: 256)", "other than a loopback one"}) {
    EXPECT_NE(std::string::npos, result.out.find(expected)) << expected;
  }
  CommandResult lonely = RunZebd({"--tls-cert", Path("cert.pem")});
  EXPECT_EQ(2, lonely.exitCode);
  EXPECT_NE(std::string::npos, lonely.err.find("'--tls-cert' and '--tls-key' must be given together"));
  EXPECT_EQ(2, RunZebd({"--insecure=yes"}).exitCode);
}

}  // namespace
}  // namespace zeb::test
