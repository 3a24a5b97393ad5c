// The hub's reading of requests off the wire and its gate, without a
// socket: what a request is read as, what is refused with which status,
// where a request ends when another follows it, and which Host and Origin
// reach the routes.
#include <gtest/gtest.h>

#include <string>

#include "hub/request_gate.h"
#include "tools/platform/posix/http_wire.h"

namespace {

using tplat::ReadRequest;
using tplat::WireLimits;
using tplat::WireRead;
using tplat::WireReply;

using Verdict = WireRead::Verdict;

// The body "numero_caixa=1" is 14 bytes, just as Content-Length says. Other tests cut this text
// short or put another request behind it, so a change to the body needs the same change to the
// length.
const std::string kForm = "POST /hub/v1/consultarsat?x=1 HTTP/1.1\r\nHost: 127.0.0.1:5000\r\n"
                          "Content-Length: 14\r\n\r\nnumero_caixa=1";

// The caller's header lines must each end in CR LF, since the last "\r\n" here is the blank line
// that closes the head. A Host is already in place, so a case that adds its own Host sends two.
std::string Head(const std::string& headers) { return "GET / HTTP/1.1\r\nHost: localhost\r\n" + headers + "\r\n"; }

TEST(HubWireTest, RequestsAreReadOrRefusedWithTheirStatus) {
  WireLimits small;
  small.requestLine = 64;
  small.headerLine = 64;
  small.head = 256;
  small.headers = 4;
  small.body = 32;
  std::string manyHeaders;
  for (int i = 0; i < 5; ++i) manyHeaders += "X-" + std::to_string(i) + ": 1\r\n";
  std::string bigHead;
  for (int i = 0; i < 3; ++i) bigHead += "X-" + std::to_string(i) + ": " + std::string(60, 'v') + "\r\n";
  struct Case {
    const char* what;
    std::string in;
    Verdict verdict;
    int status;
  };
  const Case cases[] = {
      {"a form post", kForm, Verdict::kRequest, 0},
      {"a chunked body", "POST /v1/X HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n4\r\nabcd\r\n2;x=y\r\nef\r\n0\r\n\r\n",
       Verdict::kRequest, 0},
      {"half a head", "GET / HTTP/1.1\r\nHost: loc", Verdict::kNeedMore, 0},
      {"half a body", kForm.substr(0, kForm.size() - 3), Verdict::kNeedMore, 0},
      {"half a chunk", "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n9\r\nabc", Verdict::kNeedMore, 0},
      {"no HTTP at all", "THIS IS NOT HTTP\r\n\r\n", Verdict::kRefused, 400},
      {"another version", "GET / HTTP/2.0\r\n\r\n", Verdict::kRefused, 400},
      {"a target that is no path", "GET http://x/ HTTP/1.1\r\n\r\n", Verdict::kRefused, 400},
      {"a request line without end", "GET /" + std::string(100, 'a'), Verdict::kRefused, 414},
      {"a header line without end", "GET / HTTP/1.1\r\nX: " + std::string(100, 'a'), Verdict::kRefused, 431},
      {"too many headers", Head(manyHeaders), Verdict::kRefused, 431},
      {"a head past its bound", Head(bigHead), Verdict::kRefused, 431},
      {"a head past its bound, still coming", "GET / HTTP/1.1\r\n" + bigHead + "X: 1", Verdict::kRefused, 431},
      {"a folded header", Head("X: 1\r\n  more\r\n"), Verdict::kRefused, 400},
      {"a header without a name", Head(": 1\r\n"), Verdict::kRefused, 400},
      {"a NUL in a header", Head(std::string("X: a\0b\r\n", 8)), Verdict::kRefused, 400},
      {"two Hosts", Head("Host: evil.example\r\n"), Verdict::kRefused, 400},
      {"two lengths", "POST / HTTP/1.1\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\nab", Verdict::kRefused, 400},
      {"a length and chunks", "POST / HTTP/1.1\r\nContent-Length: 1\r\nTransfer-Encoding: chunked\r\n\r\n",
       Verdict::kRefused, 400},
      {"a length that is no number", "POST / HTTP/1.1\r\nContent-Length: 1x\r\n\r\n", Verdict::kRefused, 400},
      {"another coding", "POST / HTTP/1.1\r\nTransfer-Encoding: gzip\r\n\r\n", Verdict::kRefused, 501},
      {"a body past its bound", "POST / HTTP/1.1\r\nContent-Length: 33\r\n\r\n", Verdict::kRefused, 413},
      {"chunks past the bound", "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n21\r\n", Verdict::kRefused, 413},
      {"a chunk size that is no number", "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n",
       Verdict::kRefused, 400},
      {"a chunk longer than its size", "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n1\r\nab\r\n0\r\n\r\n",
       Verdict::kRefused, 400},
  };
  for (const Case& c : cases) {
    tplat::HttpRequest r;
    const WireRead read = ReadRequest(c.in, small, &r);
    EXPECT_EQ(read.verdict, c.verdict) << c.what << ": " << read.why;
    EXPECT_EQ(read.status, c.status) << c.what << ": " << read.why;
    if (c.status == 413) {
      EXPECT_TRUE(r.bodyTooLarge) << c.what;
    }
  }
}

TEST(HubWireTest, ARequestIsReadWithItsFields) {
  tplat::HttpRequest r;
  const WireRead read = ReadRequest(kForm, {}, &r);
  ASSERT_EQ(read.verdict, Verdict::kRequest);
  EXPECT_EQ(r.method, "POST");
  EXPECT_EQ(r.path, "/hub/v1/consultarsat");
  EXPECT_EQ(r.headers.at("host"), "127.0.0.1:5000");
  EXPECT_EQ(r.body, "numero_caixa=1");
  EXPECT_TRUE(read.keepAlive);
  EXPECT_EQ(read.consumed, kForm.size());
  tplat::HttpRequest chunked;
  ASSERT_EQ(ReadRequest("POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n2\r\nde\r\n0\r\nX: t\r\n\r\n", {},
                        &chunked).verdict, Verdict::kRequest);
  EXPECT_EQ(chunked.body, "abcde");
}

// Requests written together are read one after another, none dropped.
TEST(HubWireTest, PipelinedRequestsEndWhereTheNextBegins) {
  const std::string three = kForm + "GET / HTTP/1.0\r\n\r\n" + kForm.substr(0, 20);
  std::string_view in = three;
  tplat::HttpRequest r;
  WireRead read = ReadRequest(in, {}, &r);
  ASSERT_EQ(read.verdict, Verdict::kRequest);
  in.remove_prefix(read.consumed);
  read = ReadRequest(in, {}, &r);
  ASSERT_EQ(read.verdict, Verdict::kRequest);
  EXPECT_EQ(r.method, "GET");
  EXPECT_FALSE(read.keepAlive);  // HTTP/1.0 closes unless it asks to keep
  in.remove_prefix(read.consumed);
  EXPECT_EQ(ReadRequest(in, {}, &r).verdict, Verdict::kNeedMore);
}

TEST(HubWireTest, KeepingTheConnectionAndTheContinueFollowTheClient) {
  struct Case {
    const char* headers;
    bool keep;
  };
  const Case cases[] = {{"", true}, {"Connection: close\r\n", false}, {"Connection: Keep-Alive, Close\r\n", false}};
  for (const Case& c : cases) {
    tplat::HttpRequest r;
    EXPECT_EQ(ReadRequest(Head(c.headers), {}, &r).keepAlive, c.keep) << c.headers;
  }
  tplat::HttpRequest r;
  const WireRead waiting = ReadRequest("POST / HTTP/1.1\r\nExpect: 100-continue\r\nContent-Length: 5\r\n\r\n", {}, &r);
  EXPECT_EQ(waiting.verdict, Verdict::kNeedMore);
  EXPECT_TRUE(waiting.headComplete);
  EXPECT_TRUE(waiting.wantsContinue);
}

TEST(HubWireTest, RepliesCarryTheirLengthAndTheirEnd) {
  tplat::HttpResponse ok{200, "application/json; charset=utf-8", "{}", {{"Vary", "Origin"}}};
  EXPECT_EQ(WireReply(ok, false),
            "HTTP/1.1 200 OK\r\nContent-Type: application/json; charset=utf-8\r\nContent-Length: 2\r\nVary: Origin\r\n\r\n{}");
  tplat::HttpResponse preflight{204, "", "", {}};
  EXPECT_EQ(WireReply(preflight, true), "HTTP/1.1 204 No Content\r\nConnection: close\r\n\r\n");
}

TEST(HubGateTest, OnlyThisMachinesNamesAndTheShopsOriginsGetThrough) {
  // The arguments are the address listened on, the machine's own names, further host names to
  // serve, and the origins allowed.
  const RequestGate local = MakeGate("127.0.0.1", {"caixa-01", "caixa-01.loja.example"}, {"hub.loja"},
                                     {"http://127.0.0.1:8080"});
  const RequestGate everywhere = MakeGate("0.0.0.0", {"caixa-01"}, {}, {});
  const RequestGate v6 = MakeGate("::1", {}, {}, {});
  struct Case {
    const RequestGate* gate;
    const char* host;
    bool served;
  };
  const Case hosts[] = {
      {&local, "127.0.0.1:5000", true},       {&local, "LOCALHOST:5000", true},
      {&local, "localhost.", true},           {&local, "caixa-01", true},
      {&local, "caixa-01.loja.example:80", true}, {&local, "hub.loja:5000", true},
      {&local, "rebind.evil.example:5000", false}, {&local, "127.0.0.2:5000", false},
      {&local, "127.0.0.1:50x", false},       {&local, "", false},
      {&everywhere, "192.168.0.10:5000", true}, {&everywhere, "[fe80::1]:5000", true},
      {&everywhere, "evil.example", false},   {&everywhere, "300.1.1.1", false},
      {&v6, "[::1]:5000", true},              {&v6, "[::1", false},
  };
  for (const Case& c : hosts) EXPECT_EQ(HostServed(*c.gate, c.host), c.served) << c.host;
  EXPECT_TRUE(OriginAllowed(local, "http://127.0.0.1:8080"));
  // The port is part of an origin, so 8081 is a different one from the 8080 allowed.
  EXPECT_FALSE(OriginAllowed(local, "http://127.0.0.1:8081"));
  EXPECT_FALSE(OriginAllowed(local, "null"));
  // Listening everywhere widens the hosts served, not the origins: with an empty list this one is
  // refused.
  EXPECT_FALSE(OriginAllowed(everywhere, "http://127.0.0.1:8080"));
  struct Origin {
    const char* text;
    bool valid;
  };
  // An origin is a scheme, http or https in any letter case, a host and perhaps a port. Even a
  // single "/" after the host makes it invalid, and so does a colon without a port.
  const Origin origins[] = {{"http://127.0.0.1:8080", true}, {"HTTPS://Caixa.Loja", true}, {"*", false},
                            {"null", false}, {"http://x/", false}, {"ftp://x", false}, {"http://", false},
                            {"http://x:", false}};
  for (const Origin& o : origins) {
    std::string normal;
    EXPECT_EQ(ReadOrigin(o.text, &normal), o.valid) << o.text;
  }
}

}  // namespace
