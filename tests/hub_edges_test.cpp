// tavsat-hub at the edge of the network: web pages of other origins and
// names that resolve here reach nothing, a web till the shop allowed reads
// its replies in headless Chromium, bytes on the wire that are careless or
// hostile are answered or refused without dropping a request or the hub,
// another till's sessions stay its own, and a hub refuses to start beside
// another or on files that are no files.
#include <sys/stat.h>

#include <algorithm>
#include <fstream>

#include "support/hub_fixture.h"

namespace {

namespace fs = std::filesystem;

class HubEdgeTest : public HubTest {
 protected:
  std::size_t AuditLines() {
    const std::string audit = ReadFile(dir_ + "/hub/audit.log");
    return static_cast<std::size_t>(std::count(audit.begin(), audit.end(), '\n'));
  }
  // The commands the device has answered, by its own log.
  std::size_t DeviceCommands() {
    const std::string log = DeviceLog();
    std::size_t n = 0;
    for (std::size_t at = 0; (at = log.find("|info|", at)) != std::string::npos; ++at) ++n;
    return n;
  }
  std::pair<int, std::string> Edge(const std::string& which, const std::string& n = "0") {
    const std::string port = url_.substr(url_.rfind(':') + 1);
    return RunTool("/usr/bin/python3", {TAVSAT_TEST_SUPPORT "/hub_edges.py", "127.0.0.1", port, which, n}, 60000);
  }
  // The hub's own command line and what it says on both streams, within a few seconds.
  std::pair<int, std::string> HubSays(std::vector<std::string> args) {
    std::vector<std::string> shell = {"-c", "exec timeout 5 \"$@\" 2>&1", "hub", TAVSAT_HUB_PATH};
    shell.insert(shell.end(), args.begin(), args.end());
    return RunTool("/bin/sh", shell, 10000);
  }
  std::string TokenFile(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& l : lines) text += l + "\n";
    WriteFile("tokens.txt", text);
    fs::permissions(dir_ + "/tokens.txt", fs::perms::owner_read | fs::perms::owner_write);
    return dir_ + "/tokens.txt";
  }
  long HubResidentKb() {
    std::ifstream status("/proc/" + std::to_string(hub_.pid) + "/status");
    for (std::string line; std::getline(status, line);)
      if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    return -1;
  }
  const std::string kOne = "token-of-till-one-0123456789", kTwo = "token-of-till-two-0123456789";
};

// A page open on the till, or a name of the attacker's that resolves to
// 127.0.0.1, sends requests that a browser sends without asking first:
// none reaches the device, none is audited.
TEST_F(HubEdgeTest, PagesOfOtherOriginsAndForeignHostNamesReachNothing) {
  ActivateAndAssociate();
  StartHub();
  const std::size_t commands = DeviceCommands();
  const std::string sale = "dados_venda@" + std::string(TAVSAT_SAMPLES) + "/sale-one-item.xml";
  struct Case {
    const char* what;
    std::string method, path;
    std::vector<std::string> args;
    int status;
  };
  const Case cases[] = {
      {"a sale from a page (no-cors form)", "POST", "/hub/v1/enviardadosvenda",
       {"-H", "Origin: http://127.0.0.1:8080", "-d", "numero_caixa=1", "--data-urlencode", sale}, 403},
      {"text/plain JSON from a page", "POST", "/v1/DesbloquearSAT",
       {"-H", "Origin: http://127.0.0.1:8080", "-H", "Content-Type: text/plain", "-d", "{\"numero_caixa\": 1}"}, 403},
      {"a page opened from a file", "POST", "/v1/ConsultarSAT", {"-H", "Origin: null", "-d", "{\"numero_caixa\": 1}"},
       403},
      {"a preflight of a page not allowed", "OPTIONS", "/v1/ConsultarSAT",
       {"-H", "Origin: http://evil.example", "-H", "Access-Control-Request-Method: POST"}, 403},
      {"DNS rebinding", "POST", "/hub/v1/consultarsat", {"-H", "Host: rebind.evil.example:5000", "-d", "numero_caixa=1"},
       421},
      {"DNS rebinding, the status page", "GET", "/", {"-H", "Host: rebind.evil.example"}, 421},
  };
  for (const Case& c : cases) {
    const HttpReply r = Request(c.method, c.path, c.args);
    EXPECT_EQ(r.status, c.status) << c.what << ": " << r.body;
    EXPECT_TRUE(r.json().contains("erro")) << c.what << ": " << r.body;
    EXPECT_EQ(r.head.find("Access-Control-Allow-Origin"), std::string::npos) << c.what;
  }
  EXPECT_EQ(AuditLines(), 0u);
  EXPECT_EQ(DeviceCommands(), commands + 1);  // the ExtrairLogs that read the first count
  // Tills without a browser send no Origin, and name the hub as they reach it.
  for (const char* host : {"127.0.0.1", "localhost:1234"})
    EXPECT_EQ(Post("/hub/v1/consultarsat", {"-H", std::string("Host: ") + host, "-d", "numero_caixa=1"}).status, 200)
        << host;
}

// A till that runs in a browser page, of an origin the shop allowed: its
// preflight is answered, its reply carries the CORS headers.
TEST_F(HubEdgeTest, AnAllowedOriginGetsItsPreflightAndItsReplies) {
  StartHub({"--allow-origin", "http://127.0.0.1:8080"});
  const HttpReply preflight = Request("OPTIONS", "/v1/ConsultarSAT",
                                      {"-H", "Origin: http://127.0.0.1:8080", "-H", "Access-Control-Request-Method: POST",
                                       "-H", "Access-Control-Request-Headers: authorization, content-type",
                                       "-H", "Access-Control-Request-Private-Network: true"});
  EXPECT_EQ(preflight.status, 204) << preflight.head;
  for (const char* h : {"Access-Control-Allow-Origin: http://127.0.0.1:8080", "Access-Control-Allow-Methods: POST, GET",
                        "Access-Control-Allow-Headers: Authorization, Content-Type, numero_caixa",
                        "Access-Control-Max-Age: ", "Access-Control-Allow-Private-Network: true", "Vary: Origin"})
    EXPECT_NE(preflight.head.find(h), std::string::npos) << h << "\n" << preflight.head;
  const HttpReply call = Json("ConsultarSAT", {{"numero_caixa", 1}}, {"-H", "Origin: http://127.0.0.1:8080"});
  EXPECT_EQ(call.status, 200) << call.body;
  EXPECT_NE(call.head.find("Access-Control-Allow-Origin: http://127.0.0.1:8080"), std::string::npos) << call.head;
  EXPECT_EQ(Json("ConsultarSAT", {{"numero_caixa", 1}}, {"-H", "Origin: http://127.0.0.1:8081"}).status, 403);
  // The form of an origin is checked as the hub starts.
  for (const char* bad : {"*", "null", "http://127.0.0.1:8080/", "127.0.0.1:8080"})
    EXPECT_EQ(HubSays({"--allow-origin", bad, "--state", dir_ + "/other"}).first, 64) << bad;
}

// The web till in headless Chromium: its page, served from another port,
// reads its reply with its token; a page of an origin not allowed triggers
// nothing at all.
TEST_F(HubEdgeTest, AWebTillInChromiumReadsItsReplyAndAnotherPageTriggersNothing) {
  if (!fs::exists("/usr/bin/chromium")) GTEST_SKIP() << "no chromium here: apt-get install chromium";
  ActivateAndAssociate();
  fs::create_directories(dir_ + "/web");
  fs::copy_file(TAVSAT_TEST_SUPPORT "/web_till.html", dir_ + "/web/till.html");
  tplat::Child pages;
  ASSERT_TRUE(tplat::Spawn({"/bin/sh", "-c", "exec /usr/bin/python3 -u -m http.server 0 --bind 127.0.0.1 --directory '" +
                           dir_ + "/web' 2>/dev/null"}, &pages));
  const std::string serving = tplat::ReadLine(pages, 10000);  // "Serving HTTP on 127.0.0.1 port N (...)"
  const size_t at = serving.find(" port ");
  ASSERT_NE(at, std::string::npos) << serving;
  const std::string pagePort = std::to_string(std::atoi(serving.c_str() + at + 6));
  StartHub({"--token-file", TokenFile({"1 " + kOne}), "--allow-origin", "http://127.0.0.1:" + pagePort});
  const std::string query = "?hub=" + url_ + "&token=" + kOne;
  ASSERT_EQ(Chromium({"--virtual-time-budget=10000", "--dump-dom",
                      "http://127.0.0.1:" + pagePort + "/till.html" + query + "&mode=till"}, dir_ + "/till.html"), 0);
  const std::string till = ReadFile(dir_ + "/till.html");
  EXPECT_NE(till.find("<p id=\"out\">200 08000 1009"), std::string::npos) << till;  // till 1's own session range
  EXPECT_EQ(AuditLines(), 1u);
  const std::size_t commands = DeviceCommands();
  ASSERT_EQ(Chromium({"--virtual-time-budget=10000", "--dump-dom",
                      "http://localhost:" + pagePort + "/till.html" + query + "&mode=hostile"}, dir_ + "/hostile.html"), 0);
  const std::string hostile = ReadFile(dir_ + "/hostile.html");
  EXPECT_NE(hostile.find("<p id=\"out\">sent "), std::string::npos) << hostile;
  EXPECT_EQ(AuditLines(), 1u);
  EXPECT_EQ(DeviceCommands(), commands + 1);  // the ExtrairLogs that read the first count
  tplat::Stop(&pages);
}

TEST_F(HubEdgeTest, BytesOnTheWireAreAnsweredOrRefusedAndTheHubStaysUp) {
  StartHub();
  // Three requests in one write: three replies, in order.
  const auto [pipedStatus, piped] = Edge("pipelined");
  ASSERT_EQ(pipedStatus, 0) << piped;
  const nlohmann::json p = nlohmann::json::parse(piped, nullptr, false);
  EXPECT_EQ(p["statuses"], nlohmann::json({200, 200, 200})) << piped;
  ASSERT_EQ(p["sessions"].size(), 3u) << piped;
  EXPECT_LT(p["sessions"][0], p["sessions"][1]);
  EXPECT_LT(p["sessions"][1], p["sessions"][2]);
  // JSON nested 100,000 deep: refused, naming the field.
  const auto [nestedStatus, nested] = Edge("nested");
  ASSERT_EQ(nestedStatus, 0) << nested;
  const nlohmann::json n = nlohmann::json::parse(nested, nullptr, false);
  EXPECT_EQ(n["status"], 400) << nested;
  EXPECT_EQ(nlohmann::json::parse(n.value("body", "{}"), nullptr, false).value("campo", ""), "numero_sessao") << nested;
  // 300,000 header lines: refused at the head's bound, and the hub does not grow by them.
  const long before = HubResidentKb();
  const auto [headStatus, head] = Edge("big_head");
  ASSERT_EQ(headStatus, 0) << head;
  EXPECT_EQ(nlohmann::json::parse(head, nullptr, false)["status"], 431) << head;
  EXPECT_LT(HubResidentKb() - before, 16 * 1024);
  // A NUL in a field: the library would pass on only the text before it.
  const std::string sale = Sample("sale-one-item.xml");
  const HttpReply form = Post("/hub/v1/enviardadosvenda", {"-d", "numero_caixa=1&dados_venda=" + sale + "%00trailing"});
  EXPECT_EQ(form.status, 400) << form.body;
  EXPECT_EQ(form.json().value("campo", ""), "dados_venda") << form.body;
  const HttpReply json = Post("/v1/EnviarDadosVenda", {"-d", "{\"numero_caixa\": 1, \"dados_venda\": \"a\\u0000b\"}"});
  EXPECT_EQ(json.status, 400) << json.body;
  EXPECT_EQ(json.json().value("campo", ""), "dados_venda") << json.body;
  EXPECT_EQ(AuditLines(), 3u);  // the three pipelined calls alone
  EXPECT_EQ(Form("consultarsat", {"numero_caixa=1"}).status, 200);
}

// 4,200 connections that send their heads a line every 2 s hold no thread:
// a till is served at once meanwhile, and a head is not waited for past its bound.
TEST_F(HubEdgeTest, SlowHeadsHoldOnlyThemselves) {
  StartHub();
  const auto [status, out] = Edge("slow_heads", "4200");
  ASSERT_EQ(status, 0) << out;
  const nlohmann::json r = nlohmann::json::parse(out, nullptr, false);
  EXPECT_EQ(r["sound_status"], 200) << out;
  EXPECT_EQ(r["sound_code"], "08000") << out;
  // The bounds catch a till queued behind the slow heads, and a head waited for without end.
  EXPECT_LT(r["sound_seconds"].get<double>(), 5.0) << out;
  EXPECT_EQ(r["slow_status"], 408) << out;
  EXPECT_LT(r["slow_cut_seconds"].get<double>(), 15.0) << out;
}

// With tokens, a till asks only for the sessions of its own range.
TEST_F(HubEdgeTest, AnotherTillsSaleStaysItsOwn) {
  ActivateAndAssociate();
  StartHub({"--token-file", TokenFile({"1 " + kOne, "2 " + kTwo})});
  const HttpReply sale = Post("/hub/v1/enviardadosvenda",
                              {"-H", "Authorization: Bearer " + kOne, "-d", "numero_caixa=1", "--data-urlencode",
                               "dados_venda@" + std::string(TAVSAT_SAMPLES) + "/sale-buyer-cpf.xml"});
  ASSERT_EQ(sale.status, 200) << sale.body;
  const std::string session = std::to_string(SessionOf(sale.json()["retorno"]));
  struct Case {
    const char* what;
    const std::string& token;
    const char* till;
    int status;
  };
  const Case cases[] = {{"till 2 asks for till 1's sale", kTwo, "2", 403}, {"till 1 asks for its own", kOne, "1", 200}};
  for (const Case& c : cases) {
    const HttpReply r = Post("/hub/v1/consultarnumerosessao",
                             {"-H", "Authorization: Bearer " + c.token, "-d",
                              std::string("numero_caixa=") + c.till + "&numero_sessao=" + session});
    EXPECT_EQ(r.status, c.status) << c.what << ": " << r.body;
    // The sale's own reply comes back only to its till.
    EXPECT_EQ(r.body.find("|06000|") != std::string::npos, c.status == 200) << c.what << ": " << r.body.substr(0, 200);
  }
}

// A second hub on the same port, or on the same state folder, is refused;
// options and files that would hang or mislead it are refused at once.
TEST_F(HubEdgeTest, AHubStartsAloneAndOnlyOnSoundFiles) {
  StartHub();
  const std::string port = url_.substr(url_.rfind(':') + 1);
  const auto [samePort, portSays] = HubSays({"--port", port, "--state", dir_ + "/other"});
  EXPECT_EQ(samePort, 1) << portSays;
  EXPECT_NE(portSays.find("port " + port + ": Address already in use"), std::string::npos) << portSays;
  const auto [sameState, stateSays] = HubSays({"--port", "0", "--state", dir_ + "/hub"});
  EXPECT_EQ(sameState, 1) << stateSays;
  EXPECT_NE(stateSays.find("held by another running hub (process " + std::to_string(hub_.pid) + ")"), std::string::npos)
      << stateSays;
  ASSERT_EQ(mkfifo((dir_ + "/fifo").c_str(), 0600), 0);
  WriteFile("open-tokens.txt", "1 " + kOne + "\n");
  fs::permissions(dir_ + "/open-tokens.txt", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                                  fs::perms::others_read);
  struct Case {
    const char* what;
    std::vector<std::string> args;
    int status;
    std::string says;
  };
  const Case cases[] = {
      {"a queue limit with letters after it", {"--queue-limit", "1x"}, 64, "--queue-limit"},
      {"a port with letters after it", {"--port", "50o0"}, 64, "--port"},
      {"a FIFO as the config", {"--config", dir_ + "/fifo"}, 64, dir_ + "/fifo is not a regular file"},
      {"a device as the config", {"--config", "/dev/zero"}, 64, "/dev/zero is not a regular file"},
      {"a FIFO as the token file", {"--token-file", dir_ + "/fifo"}, 1, dir_ + "/fifo is not a regular file"},
      {"a token file others can read", {"--token-file", dir_ + "/open-tokens.txt"}, 1, "chmod 600"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"--port", "0", "--state", dir_ + "/state-" + std::to_string(&c - cases)};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const auto [rc, says] = HubSays(args);
    EXPECT_EQ(rc, c.status) << c.what << ": " << says;
    EXPECT_NE(says.find(c.says), std::string::npos) << c.what << ": " << says;
  }
}

}  // namespace
