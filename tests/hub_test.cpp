// tavsat-hub in front of tavsat-emu, spoken to as tills speak to it: with
// curl, and from Python as the existing hub's client does. Its replies, its
// refusals, its session ranges across a restart, its tokens, its queue, its
// audit log and its status page in headless Chromium.
#include <set>
#include <thread>

#include "support/hub_fixture.h"

namespace {

namespace fs = std::filesystem;

// The pixels of a screenshot in the page's alert red.
long AlertPixels(const std::string& png) {
  const auto [status, out] = RunTool("/usr/bin/python3", {TAVSAT_TEST_SUPPORT "/png_colours.py", png, "b00020"});
  return status == 0 ? std::atol(out.c_str()) : -1;
}

TEST_F(HubTest, TillsOfTheExistingHubCallEveryFunctionUnchanged) {
  StartHub({"--allow-admin"});
  WriteFile("sale.xml", Sample("sale-buyer-cpf.xml"));
  const std::string cnpjs = "sequencia_cnpj=" + kCnpjs, sign = "assinatura_ac=" + kSign;
  struct Step { const char* caixa; const char* function; std::vector<std::string> fields; const char* code; };
  const Step steps[] = {
      {"1", "consultarsat", {}, "08000"},
      {"1", "ativarsat", {"tipo_certificado=1", "cnpj=08723218000186", "codigo_uf=35"}, "04000"},
      {"2", "associarassinatura", {cnpjs, sign}, "13000"},
      {"2", "enviardadosvenda", {"dados_venda=@sale.xml"}, "06000"},
      {"3", "consultarstatusoperacional", {}, "10000"},
      {"3", "consultarultimasessaofiscal", {}, "06000"},
      {"4", "extrairlogs", {}, "15000"},
      {"4", "testefimafim", {"dados_venda=@sale.xml"}, "09000"},
      {"5", "consultarnumerosessao", {"numero_sessao=999"}, "11003"},
      {"5", "desbloquearsat", {}, "17005"},
  };
  for (const Step& s : steps) {
    const auto [status, retorno] = Python(s.caixa, s.function, s.fields);
    ASSERT_EQ(status, 0) << s.function << ": " << retorno;
    EXPECT_EQ(retorno.substr(7, 5), s.code) << s.function << ": " << retorno.substr(0, 120);
    // Each till its own range of 899 numbers (the last fiscal session is the sale's reply).
    if (std::string(s.function) == "consultarultimasessaofiscal") continue;
    const int first = 100000 + 900 * std::atoi(s.caixa);
    EXPECT_GE(SessionOf(retorno), first) << s.function;
    EXPECT_LE(SessionOf(retorno), first + 898) << s.function;
  }
  // A refusal of the device and the library's failure text are replies too (200).
  const auto [refused, text] = Python("6", "enviardadosvenda", {"dados_venda=<CFe/>"});
  EXPECT_EQ(refused, 0) << text;
  EXPECT_EQ(text.substr(7, 5), "06010") << text;
  emu_.reset();
  const auto [failed, failure] = Python("6", "consultarsat");
  EXPECT_EQ(failed, 0) << failure;
  EXPECT_EQ(failure.rfind("SAT Erro[", 0), 0u) << failure;
  Start();
  EXPECT_EQ(Python("6", "consultarsat").second.substr(7, 5), "08000");
}

TEST_F(HubTest, TheJsonInterfaceNamesTheReplysFields) {
  ActivateAndAssociate();
  StartHub();
  const HttpReply sale = Json("EnviarDadosVenda", {{"numero_caixa", 7}, {"dados_venda", Sample("sale-buyer-cpf.xml")}});
  ASSERT_EQ(sale.status, 200) << sale.body;
  const nlohmann::json j = sale.json();
  const std::vector<std::string> f = Fields(j["retorno"].get<std::string>());
  EXPECT_EQ(j["funcao"], "EnviarDadosVenda");
  EXPECT_EQ(j["sessao"], f[0]);
  EXPECT_EQ(j["codigo"], "06000");
  EXPECT_EQ(j["codigo_detalhe"], "0000");
  EXPECT_EQ(j["chave"], f[8]);
  EXPECT_EQ(j["total"], f[9]);
  EXPECT_EQ(j["cpf_cnpj"], f[10]);
  EXPECT_EQ(j["xml"], Base64Decode(f[6]));
  const HttpReply status = Json("ConsultarStatusOperacional", {{"numero_caixa", 7}});
  EXPECT_EQ(status.json()["status"]["NSERIE"], "900004019") << status.body;
  // The till number also as a header.
  EXPECT_EQ(Json("ConsultarSAT", nlohmann::json::object(), {"-H", "numero_caixa: 8"}).json()["codigo"], "08000");
  emu_.reset();
  const HttpReply unreachable = Json("ConsultarSAT", {{"numero_caixa", 7}});
  EXPECT_EQ(unreachable.status, 502) << unreachable.body;
  EXPECT_EQ(unreachable.json()["retorno"].get<std::string>().rfind("SAT Erro[", 0), 0u);
}

TEST_F(HubTest, RefusalsOfTheHubNameTheirCause) {
  StartHub();
  const std::string big(9u << 20, 'x');
  WriteFile("big.txt", big);
  struct Case { const char* what; std::string path; std::vector<std::string> args; int status; const char* field; };
  const Case cases[] = {
      {"an unknown function", "/hub/v1/nadafazer", {"-d", "numero_caixa=1"}, 404, nullptr},
      {"an unknown JSON function", "/v1/NadaFazer", {"-d", "{}"}, 404, nullptr},
      {"no till", "/hub/v1/consultarsat", {"-d", "x=1"}, 400, "numero_caixa"},
      {"a till out of range", "/hub/v1/consultarsat", {"-d", "numero_caixa=1000"}, 400, "numero_caixa"},
      {"a till that is no number", "/hub/v1/consultarsat", {"-d", "numero_caixa=um"}, 400, "numero_caixa"},
      {"a missing field", "/hub/v1/enviardadosvenda", {"-d", "numero_caixa=1"}, 400, "dados_venda"},
      {"a session number that is no number", "/hub/v1/consultarnumerosessao", {"-d", "numero_caixa=1&numero_sessao=x"},
       400, "numero_sessao"},
      {"a session number out of range", "/hub/v1/consultarnumerosessao",
       {"-d", "numero_caixa=1&numero_sessao=1000000"}, 400, "numero_sessao"},
      {"a body that is no JSON", "/v1/ConsultarSAT", {"-d", "{numero_caixa"}, 400, nullptr},
      {"a dangerous function", "/hub/v1/bloquearsat", {"-d", "numero_caixa=1"}, 403, nullptr},
      {"a body of 9 MB", "/hub/v1/enviardadosvenda", {"--data-binary", "@big.txt"}, 413, nullptr},
      // Far longer than any page's: matched without a regex recursing once per character.
      {"a path of 8 KB", "/hub/v1/" + std::string(8000, 'a'), {"-d", "numero_caixa=1"}, 404, nullptr},
  };
  for (const Case& c : cases) {
    const HttpReply r = Post(c.path, c.args);
    EXPECT_EQ(r.status, c.status) << c.what << ": " << r.body;
    const nlohmann::json j = r.json();
    EXPECT_TRUE(j.is_object() && j.contains("erro")) << c.what << ": " << r.body;
    EXPECT_EQ(j.value("campo", ""), c.field == nullptr ? "" : c.field) << c.what;
  }
  EXPECT_EQ(Form("consultarsat", {"numero_caixa=1"}).status, 200);  // and it still serves
}

TEST_F(HubTest, SessionRangesGoOnAcrossARestart) {
  StartHub();
  std::set<int> seen;
  for (int i = 0; i < 20; ++i) seen.insert(SessionOf(Form("consultarsat", {"numero_caixa=2"}).json()["retorno"]));
  EXPECT_EQ(seen.size(), 20u);
  EXPECT_EQ(*seen.begin(), 101800);
  const int lastBefore = *seen.rbegin();
  tplat::Stop(&hub_, true);  // killed, as by a power cut
  StartHub();
  for (int i = 0; i < 20; ++i) {
    const int s = SessionOf(Form("consultarsat", {"numero_caixa=2"}).json()["retorno"]);
    EXPECT_TRUE(seen.insert(s).second) << "session " << s << " repeated after the restart";
    EXPECT_GT(s, lastBefore);
    EXPECT_LE(s, 102698);
  }
  // The audit log: one line a call, and never the activation code.
  const std::string audit = ReadFile(dir_ + "/hub/audit.log");
  EXPECT_EQ(std::count(audit.begin(), audit.end(), '\n'), 40);
  const nlohmann::json line = nlohmann::json::parse(audit.substr(0, audit.find('\n')));
  for (const char* key : {"time", "numero_caixa", "funcao", "sessao", "codigo", "ms", "status"})
    EXPECT_TRUE(line.contains(key)) << key;
  EXPECT_EQ(line["funcao"], "ConsultarSAT");
  EXPECT_EQ(audit.find(kCode), std::string::npos);
}

// Killed with calls in its queue, the hub starts again past every number it
// used: the device sees no session twice (it would answer xx097).
TEST_F(HubTest, AHubKilledMidQueueRepeatsNoSessionAfterItsRestart) {
  Restart({"--delay-reply", "300", "--report-commands"});
  StartHub();
  std::vector<std::thread> tills;
  for (int i = 0; i < 4; ++i) tills.emplace_back([&] { Form("consultarsat", {"numero_caixa=6"}); });
  EXPECT_TRUE(emu_->WaitForCommand("ConsultarSAT"));
  tplat::Stop(&hub_, true);
  for (std::thread& t : tills) t.join();
  const std::string before = ReadFile(dir_ + "/hub/sessions.txt");
  StartHub();
  for (int i = 0; i < 3; ++i) {
    const HttpReply r = Form("consultarsat", {"numero_caixa=6"});
    ASSERT_EQ(r.status, 200) << r.body;
    const std::string retorno = r.json()["retorno"];
    EXPECT_EQ(retorno.substr(7, 5), "08000") << retorno << "\nsessions before the restart: " << before;
    EXPECT_GE(SessionOf(retorno), 105400 + 16);  // past the numbers reserved before the kill
  }
}

TEST_F(HubTest, BeyondThisMachineEveryTillShowsItsToken) {
  // Without tokens the hub does not listen beyond 127.0.0.1, not even on 127.0.0.2.
  const auto [refused, out] =
      RunTool(TAVSAT_HUB_PATH, {"--port", "0", "--listen", "127.0.0.2", "--state", dir_ + "/hub"});
  EXPECT_EQ(refused, 64);
  const std::string one = "token-of-till-one-0123456789", two = "token-of-till-two-0123456789";
  WriteFile("tokens.txt", "# till token\n1 " + one + "\n2 " + two + "\n");
  fs::permissions("tokens.txt", fs::perms::owner_read | fs::perms::owner_write);
  StartHub({"--token-file", dir_ + "/tokens.txt"}, "127.0.0.2");
  struct Case { const char* what; std::vector<std::string> header; int status; };
  const Case cases[] = {
      {"no token", {}, 401},
      {"a wrong token", {"-H", "Authorization: Bearer token-of-nobody-0123456789"}, 401},
      {"not a bearer token", {"-H", "Authorization: Basic " + one}, 401},
      {"the token of till 2", {"-H", "Authorization: Bearer " + two}, 403},
      {"the till's own token", {"-H", "Authorization: Bearer " + one}, 200},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"-d", "numero_caixa=1"};
    args.insert(args.end(), c.header.begin(), c.header.end());
    EXPECT_EQ(Post("/hub/v1/consultarsat", args).status, c.status) << c.what;
  }
  EXPECT_EQ(ReadFile(dir_ + "/hub/audit.log").find("token-of"), std::string::npos);
}

// A full queue is refused at once with Retry-After; the calls it took all
// come back, each to its own till.
TEST_F(HubTest, AFullQueueIsRefusedAndNoReplyGoesToTheWrongTill) {
  Restart({"--delay-reply", "300"});
  StartHub({"--queue-limit", "1"});
  std::vector<HttpReply> replies(6);
  std::vector<std::thread> tills;
  for (int i = 0; i < 6; ++i)
    tills.emplace_back([&, i] { replies[i] = Form("consultarsat", {"numero_caixa=" + std::to_string(10 + i)}); });
  for (std::thread& t : tills) t.join();
  int served = 0, full = 0;
  for (int i = 0; i < 6; ++i) {
    if (replies[i].status == 503) ++full;
    if (replies[i].status != 200) continue;
    ++served;
    const int s = SessionOf(replies[i].json()["retorno"]);
    EXPECT_EQ((s - 100000) / 900, 10 + i) << "till " << 10 + i << " got session " << s;
  }
  EXPECT_GE(full, 1);
  EXPECT_GE(served, 2);
  EXPECT_EQ(served + full, 6);
}

// The settings from a JSON file, the options over it; the activation code the
// hub holds follows a TrocarCodigoDeAtivacao made through it.
TEST_F(HubTest, ConfigFileAndAChangedActivationCode) {
  ActivateAndAssociate();
  WriteFile("hub.json", nlohmann::json{{"activation_code", kCode}, {"allow_admin", true}, {"queue_limit", 8},
                                       {"port", 1}}.dump());
  scratch::SetEnv("TAVSAT_CODE", "");
  std::vector<std::string> argv = {TAVSAT_HUB_PATH, "--config", dir_ + "/hub.json", "--port", "0", "--state", dir_ + "/hub"};
  ASSERT_TRUE(tplat::Spawn(argv, &hub_));
  const std::string ready = tplat::ReadLine(hub_, 10000);
  url_ = "http://127.0.0.1:" + ready.substr(ready.rfind(':') + 1);
  const HttpReply changed =
      Form("trocarcodigodeativacao", {"numero_caixa=1", "novo_codigo_ativacao=novo-codigo-1", "opcao=1"});
  ASSERT_EQ(changed.status, 200) << changed.body;
  EXPECT_EQ(changed.json()["retorno"].get<std::string>().substr(7, 5), "18000") << changed.body;
  EXPECT_EQ(Form("consultarstatusoperacional", {"numero_caixa=1"}).json()["retorno"].get<std::string>().substr(7, 5),
            "10000");
  // A file that is no JSON object, or names a wrong type, is a usage error.
  for (const char* bad : {"[1, 2]", "{\"port\": \"five\"}", "{\"queue_limit\": 0}"}) {
    WriteFile("bad.json", bad);
    EXPECT_EQ(RunTool(TAVSAT_HUB_PATH, {"--config", dir_ + "/bad.json", "--state", dir_ + "/hub"}).first, 64) << bad;
  }
}

// The activation code from the first line of a file, over TAVSAT_CODE: how a
// service gets it without a command line or an environment that others read.
TEST_F(HubTest, TheCodeFromAFileComesOverTheEnvironment) {
  ActivateAndAssociate();
  WriteFile("code.txt", kCode + "\r\n");
  scratch::SetEnv("TAVSAT_CODE", "not-the-code");
  std::vector<std::string> argv = {TAVSAT_HUB_PATH, "--code-file", dir_ + "/code.txt", "--port", "0", "--state", dir_ + "/hub"};
  ASSERT_TRUE(tplat::Spawn(argv, &hub_));
  const std::string ready = tplat::ReadLine(hub_, 10000);
  url_ = "http://127.0.0.1:" + ready.substr(ready.rfind(':') + 1);
  EXPECT_EQ(Form("consultarstatusoperacional", {"numero_caixa=1"}).json()["retorno"].get<std::string>().substr(7, 5),
            "10000");
  WriteFile("empty.txt", "\nsecond line\n");
  const struct {
    std::vector<std::string> args;
    const char* says;
  } refusals[] = {
      {{"--code-file", dir_ + "/none.txt"}, "none.txt"},
      {{"--code-file", dir_ + "/empty.txt"}, "holds no activation code on its first line"},
      {{"--install-service", "--port", "5001"}, "--install-service is for Windows"},
  };
  for (const auto& r : refusals) {
    const auto [status, said] = RunToolWithErrors(TAVSAT_HUB_PATH, r.args);
    EXPECT_EQ(status, 64) << said;
    EXPECT_NE(said.find(r.says), std::string::npos) << said;
  }
}

// The emulator killed while the hub waits for its reply: the call gets the
// library's failure text, and the calls after it work once the device is back.
TEST_F(HubTest, ADeviceLostMidCallGivesTheLibrarysText) {
  Restart({"--delay-reply", "800", "--report-commands"});
  StartHub();
  HttpReply lost;
  std::thread till([&] { lost = Form("consultarsat", {"numero_caixa=5"}); });
  EXPECT_TRUE(emu_->WaitForCommand("ConsultarSAT"));
  tplat::Stop(&emu_->child(), true);
  till.join();
  ASSERT_EQ(lost.status, 200) << lost.body;
  EXPECT_EQ(lost.json()["retorno"].get<std::string>().rfind("SAT Erro[", 0), 0u) << lost.body;
  Restart();
  EXPECT_EQ(Form("consultarsat", {"numero_caixa=5"}).json()["retorno"].get<std::string>().substr(7, 5), "08000");
}

// Eight tills at once, fifty mixed calls each: every reply comes back to the
// till that asked, and no session number is handed out twice.
TEST_F(HubTest, EightTillsAtOnceEachGetTheirOwnReplies) {
  ActivateAndAssociate();
  StartHub();
  // Fifty a till mix the tills' calls as thoroughly as more would, and keep
  // the test short under qemu-user and on two cores.
  const int perTill = 50;
  // It prints only at the end.
  const auto [status, out] = RunTool("/usr/bin/python3", {TAVSAT_TEST_SUPPORT "/hub_load.py", url_, "8",
                                                          std::to_string(perTill),
                                                          std::string(TAVSAT_SAMPLES) + "/sale-one-item.xml"},
                                     115000);
  ASSERT_EQ(status, 0) << out;
  const nlohmann::json r = nlohmann::json::parse(out, nullptr, false);
  ASSERT_TRUE(r.is_object()) << out;
  EXPECT_EQ(r["calls"], 8 * perTill) << out;
  EXPECT_EQ(r["lost"], 0) << out;
  EXPECT_EQ(r["wrong_till"], 0) << out;
  EXPECT_EQ(r["repeated_sessions"], 0) << out;
  EXPECT_TRUE(r["not_ok"].empty()) << out;
}

// A thousand idle connections, a body sent a byte a second, bytes that are
// no HTTP and a body announced at 1 GB: each gets its answer, and a till
// that calls meanwhile is served.
TEST_F(HubTest, HostileClientsLeaveTheOthersServed) {
  StartHub();
  const std::string port = url_.substr(url_.rfind(':') + 1);
  const auto [status, out] = RunTool("/usr/bin/python3", {TAVSAT_TEST_SUPPORT "/hostile_clients.py", "127.0.0.1", port, "1000"});
  ASSERT_EQ(status, 0) << out;
  const nlohmann::json r = nlohmann::json::parse(out, nullptr, false);
  ASSERT_TRUE(r.is_object()) << out;
  EXPECT_EQ(r["malformed"], 400) << out;
  EXPECT_EQ(r["huge_body"], 413) << out;
  EXPECT_EQ(r["sound_status"], 200) << out;
  EXPECT_EQ(r["sound_retorno"].get<std::string>().substr(7, 5), "08000") << out;
  // The figure is the time a till waits behind them; the bound only catches a hub that queues it behind them.
  EXPECT_LT(r["sound_seconds"].get<double>(), 5.0) << out;
}

// The device's busy reply is asked again by the hub within the call's time.
TEST_F(HubTest, ABusyDeviceIsAskedAgain) {
  Restart({"--busy", "2"});
  StartHub();
  const HttpReply r = Form("consultarsat", {"numero_caixa=3"});
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(r.json()["retorno"].get<std::string>().substr(7, 5), "08000") << r.body;
}

// HTTPS with the shop's certificate, checked by the client.
TEST_F(HubTest, WithACertificateItSpeaksHttps) {
  ASSERT_EQ(RunTool("/bin/sh", {"-c", "exec openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=127.0.0.1 "
                                      "-addext subjectAltName=IP:127.0.0.1 -keyout key.pem -out cert.pem 2>/dev/null"})
                .first, 0);
  StartHub({"--certificate", dir_ + "/cert.pem", "--private-key", dir_ + "/key.pem"});
  url_.replace(0, 4, "https");
  const HttpReply r = Post("/hub/v1/consultarsat", {"--cacert", dir_ + "/cert.pem", "-d", "numero_caixa=1"});
  EXPECT_EQ(r.status, 200) << r.body;
  url_.replace(0, 5, "http");
  EXPECT_NE(Post("/hub/v1/consultarsat", {"-d", "numero_caixa=1"}).status, 200);
}

TEST_F(HubTest, StatusPageShowsTheDeviceInTheBrowser) {
  if (!fs::exists("/usr/bin/chromium")) GTEST_SKIP() << "no chromium here: apt-get install chromium";
  ActivateAndAssociate();
  // The expiry of the certificate the device was issued at its activation.
  const std::string expiry = Fields(ConsultarStatusOperacional(NextSession(), kCode.c_str()))[26];
  const std::string certificate =
      "<td id=\"certificate\">" + expiry.substr(0, 4) + "-" + expiry.substr(4, 2) + "-" + expiry.substr(6, 2) + "</td>";
  StartHub();
  ASSERT_EQ(Form("enviardadosvenda", {"numero_caixa=4", "dados_venda@" + std::string(TAVSAT_SAMPLES) +
                                                             "/sale-one-item.xml"}).status, 200);
  ASSERT_EQ(Chromium({"--dump-dom", url_ + "/"}, dir_ + "/dom.html"), 0);
  const std::string page = ReadFile(dir_ + "/dom.html");
  const std::string listening = "listening on " + url_;
  for (const char* fact : {"<td id=\"serial\">900004019</td>", "<td id=\"firmware\">01.00.00</td>",
                           "<td id=\"waiting\">0</td>", certificate.c_str(), "calls waiting",
                           "EnviarDadosVenda", "The doctor's checks", "<td>ConsultarSAT</td><td class=\"pass\">pass</td>",
                           TAVSAT_VERSION_TEXT, listening.c_str(), "<td id=\"shop-cnpj\">08723218000186</td>",
                           "<td id=\"shop-name\">LOJA EMULADA LTDA</td>"})
    EXPECT_NE(page.find(fact), std::string::npos) << fact << "\n" << page.substr(0, 2000);
  EXPECT_EQ(page.find("class=\"alert\""), std::string::npos) << page.substr(0, 2000);
  ASSERT_EQ(Chromium({"--screenshot=" + dir_ + "/status.png", "--window-size=900,900", url_ + "/"}), 0);
  ASSERT_TRUE(fs::exists(dir_ + "/status.png"));
  EXPECT_GT(fs::file_size(dir_ + "/status.png"), 10000u);  // a drawn page, not a blank one
  EXPECT_EQ(AlertPixels(dir_ + "/status.png"), 0);
}

// A failing check of the doctor, and a hub without the activation code,
// are what the page shows first, in red, with what to do.
TEST_F(HubTest, StatusPageMakesFailuresStandOut) {
  if (!fs::exists("/usr/bin/chromium")) GTEST_SKIP() << "no chromium here: apt-get install chromium";
  WriteFile("SAT.ini", ReadFile("SAT.ini") + "[SAT_EMULATR]\nEnable=1\n");  // a misspelt section: the doctor fails
  scratch::SetEnv("TAVSAT_CODE", "");
  std::vector<std::string> argv = {TAVSAT_HUB_PATH, "--port", "0", "--state", dir_ + "/hub"};
  ASSERT_TRUE(tplat::Spawn(argv, &hub_));
  const std::string ready = tplat::ReadLine(hub_, 10000);
  url_ = "http://127.0.0.1:" + ready.substr(ready.rfind(':') + 1);
  ASSERT_EQ(Chromium({"--dump-dom", url_ + "/"}, dir_ + "/dom.html"), 0);
  const std::string page = ReadFile(dir_ + "/dom.html");
  for (const char* fact : {"<p class=\"alert\" id=\"no-code\">No activation code",
                           "<p class=\"alert\" id=\"doctor-failed\">1 of the doctor's checks failed",
                           "<tr class=\"fail\"><td>SAT.ini</td><td class=\"fail\">fail</td>",
                           "correct or remove the unknown entries"})
    EXPECT_NE(page.find(fact), std::string::npos) << fact << "\n" << page.substr(0, 3000);
  ASSERT_EQ(Chromium({"--screenshot=" + dir_ + "/status.png", "--window-size=900,900", url_ + "/"}), 0);
  EXPECT_GT(AlertPixels(dir_ + "/status.png"), 5000);  // the two alerts and the verdict, drawn in red
}

}  // namespace
