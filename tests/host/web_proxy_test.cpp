#include "zel/web_proxy.h"

#include "codec.h"
#include "log.h"
#include "loopback_http.h"
#include "runtime.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <future>
#include <mutex>
#include <random>
#include <thread>

using namespace zel::web_proxy;
using testing_support::HttpConn;
using testing_support::HttpRequest;
using testing_support::LoopbackHttp;

namespace {

// Runs board commands with the local shell, as the board would.
RunnerResult run_locally(const std::string& command) {
  FILE* p = ::popen(("/bin/sh -c " + *zel::shell_quote(command)).c_str(), "r");
  if (!p) return std::unexpected(std::string("popen failed"));
  std::string out;
  char buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  int status = ::pclose(p);
  if (status != 0) return std::optional<std::string>{};
  return std::optional<std::string>(out);
}

std::shared_ptr<ProxyShared> make_shared_proxy(BoardRunner runner = {}) {
  runtime::start(4);
  if (!runner)
    runner = [](std::string command) -> asio::awaitable<RunnerResult> {
      auto job = [command] { return run_locally(command); };
      co_return co_await runtime::spawn_blocking(job);
    };
  return std::make_shared<ProxyShared>(runtime::io().get_executor(), runner);
}

template <class T>
T run(asio::awaitable<T> a) {
  return asio::co_spawn(runtime::io(), std::move(a), asio::use_future).get();
}

// One raw request to a local listener; answers the raw response.
std::string raw_exchange(uint16_t port, const std::string& request) {
  asio::io_context io;
  asio::ip::tcp::socket s(io);
  s.connect({asio::ip::make_address("127.0.0.1"), port});
  asio::write(s, asio::buffer(request));
  std::string out;
  asio::error_code ec;
  char buf[65536];
  while (true) {
    size_t n = s.read_some(asio::buffer(buf), ec);
    if (ec) break;
    out.append(buf, n);
  }
  return out;
}

// The Cookie header line of the listener's window.
std::string pass(const std::shared_ptr<ProxyShared>& shared, uint16_t port) {
  return "Cookie: " + window_cookie_name(port) + "=" + window_secret(*shared, port).value() + "\r\n";
}

// A GET as the listener's window sends it.
std::string get(const std::shared_ptr<ProxyShared>& shared, uint16_t port, const std::string& target,
                const std::string& extra = "") {
  return raw_exchange(port, "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n" +
                                pass(shared, port) + extra + "\r\n");
}

}  // namespace

TEST(WebProxyHead, ParsesCompleteHeadsAndRefusesMalformedOnes) {
  auto ok = parse_request_head("POST /a?b=1 HTTP/1.1\r\nHost: x\r\nX-A:  v \r\n\r\nbody");
  ASSERT_TRUE(ok && *ok);
  EXPECT_EQ((*ok)->request.method, "POST");
  EXPECT_EQ((*ok)->request.target, "/a?b=1");
  ASSERT_EQ((*ok)->request.headers.size(), 2u);
  EXPECT_EQ((*ok)->request.headers[1].second, "v");
  EXPECT_EQ((*ok)->head_size, std::string("POST /a?b=1 HTTP/1.1\r\nHost: x\r\nX-A:  v \r\n\r\n").size());

  auto partial = parse_request_head("GET / HTTP/1.1\r\nHost: x\r\n");
  ASSERT_TRUE(partial);
  EXPECT_FALSE(*partial);

  std::string many = "GET / HTTP/1.1\r\n";
  for (int i = 0; i < 65; ++i) many += "X-" + std::to_string(i) + ": v\r\n";
  const std::string bad[] = {"GET /\r\n\r\n", "GET / HTTP/2\r\n\r\n", "G(T / HTTP/1.1\r\n\r\n",
                             "GET / HTTP/1.1\r\nBad Name: v\r\n\r\n", "GET / HTTP/1.1\r\nX: a\rb\r\n\r\n",
                             std::string("GET / HTTP/1.1\r\nX: a\0b\r\n\r\n", 29), many + "\r\n"};
  for (const auto& b : bad) EXPECT_FALSE(parse_request_head(b).has_value()) << b;
  // A broken request line is refused as soon as it is complete, before the rest of the head comes.
  EXPECT_EQ(parse_request_head("GARBAGE\r\nHost: x\r\n").error(), "invalid request line");
  EXPECT_EQ(parse_request_head("GET / HTTP/9\r\n").error(), "invalid HTTP version");
  EXPECT_FALSE(*parse_request_head("GET / HTTP/1.1"));  // the line itself is not complete yet
}

TEST(WebProxyHead, ChecksComeInOrderWithTheirAnswers) {
  struct Case {
    std::string name;
    Headers headers;
    std::string target;
    int status;  // 0: accepted
    std::string text;
  };
  const Case cases[] = {
      {"loopback host", {{"Host", "127.0.0.1:5000"}}, "/", 0, ""},
      {"localhost", {{"host", "localhost:5000"}}, "/", 0, ""},
      {"capitals", {{"Host", "LOCALHOST:5000"}}, "/", 421, "unexpected Host"},
      {"ipv6", {{"Host", "[::1]:5000"}}, "/", 421, "unexpected Host"},
      {"no port", {{"Host", "127.0.0.1"}}, "/", 421, "unexpected Host"},
      {"other port", {{"Host", "127.0.0.1:5001"}}, "/", 421, "unexpected Host"},
      {"no host", {}, "/", 421, "unexpected Host"},
      {"chunked", {{"Host", "127.0.0.1:5000"}, {"Content-Length", "3"}, {"Transfer-Encoding", "chunked"}}, "/", 501,
       "chunked bodies and WebSockets cannot be carried over the ZEL connection"},
      {"upgrade", {{"Host", "127.0.0.1:5000"}, {"Upgrade", "websocket"}}, "/", 501,
       "chunked bodies and WebSockets cannot be carried over the ZEL connection"},
      {"absolute form", {{"Host", "127.0.0.1:5000"}}, "http://127.0.0.1:5000/", 400, "only origin-form targets are supported"},
      {"asterisk", {{"Host", "127.0.0.1:5000"}}, "*", 400, "only origin-form targets are supported"},
      {"bad length", {{"Host", "127.0.0.1:5000"}, {"Content-Length", "12a"}}, "/", 400, "bad Content-Length"},
      {"negative length", {{"Host", "127.0.0.1:5000"}, {"Content-Length", "-1"}}, "/", 400, "bad Content-Length"},
      {"limit", {{"Host", "127.0.0.1:5000"}, {"Content-Length", " 65536 "}}, "/", 0, ""},
      {"over limit", {{"Host", "127.0.0.1:5000"}, {"Content-Length", "65537"}}, "/", 413,
       "request bodies are limited to 64 KiB here"},
  };
  for (const auto& c : cases) {
    ProxyRequest r{"GET", c.target, c.headers, ""};
    auto refusal = check_request(r, 5000);
    if (c.status == 0) {
      EXPECT_FALSE(refusal) << c.name;
      continue;
    }
    ASSERT_TRUE(refusal) << c.name;
    EXPECT_EQ(refusal->status, c.status) << c.name;
    if (!c.text.empty()) EXPECT_EQ(refusal->body, c.text) << c.name;
    EXPECT_EQ(refusal->headers, (Headers{{"Content-Type", "text/plain; charset=utf-8"}}));
  }
}

TEST(WebProxyScript, BuildsTheBoardScriptWithEveryValueQuoted) {
  const std::string F = "/tmp/.zpx.1.0.5.ab";
  const std::string tail = " 2>/dev/null; echo $? > " + F + ".rc; } | head -c 25165824 | gzip -1 > " + F +
                           ".gz; rc=$(cat " + F + ".rc); rm -f " + F + ".in " + F + ".rc; n=$(wc -c < " + F +
                           ".gz); if [ \"$n\" -le 98304 ]; then echo \"D:$rc:$(base64 -w0 " + F + ".gz)\"; rm -f " + F +
                           ".gz; else echo \"S:$rc:$n\"; fi";
  const std::string head = "umask 077; ";
  const std::string curl8 = "curl -s -i --max-time 8 --max-filesize 25165824 -H 'Expect:'";
  struct Case {
    std::string name;
    ProxyRequest request;
    uint16_t port;
    std::string script;
  };
  const Case cases[] = {
      {"get with a quote in a header",
       {"GET", "/x?a=1", {{"Cookie", "a='b'"}, {"User-Agent", "ua"}, {"Accept", "x\ny"}, {"Accept-Language", "de\tx"}}, ""},
       80,
       head + "{ " + curl8 + " -X GET -H 'Cookie: a='\\''b'\\''' -H 'Accept-Language: de\tx' 'http://127.0.0.1:80/x?a=1'" + tail},
      {"head", {"HEAD", "/", {}, ""}, 8080, head + "{ " + curl8 + " -I 'http://127.0.0.1:8080/'" + tail},
      {"put empty", {"PUT", "/p", {}, ""}, 8443, head + "{ " + curl8 + " -k -X PUT --data-binary '' 'https://127.0.0.1:8443/p'" + tail},
      {"delete with body",
       {"DELETE", "/d", {}, "hi"},
       443,
       head + "printf %s 'aGk=' | base64 -d > " + F + ".in; { " + curl8 + " -k -X DELETE --data-binary @" + F +
           ".in 'https://127.0.0.1:443/d'" + tail},
      {"long poll",
       {"GET", "/app/_blazor?id=1", {}, ""},
       80,
       head + "{ curl -s -i --max-time 1 --max-filesize 25165824 -H 'Expect:' -X GET 'http://127.0.0.1:80/app/_blazor?id=1'" + tail},
  };
  for (const auto& c : cases) {
    auto s = build_board_script(c.request, F, c.port);
    ASSERT_TRUE(s) << c.name;
    EXPECT_EQ(*s, c.script) << c.name;
  }
  for (const char* m : {"PROPFIND", "get"}) {
    auto s = build_board_script({m, "/", {}, ""}, F, 80);
    ASSERT_FALSE(s);
    EXPECT_EQ(s.error(), std::string("method ") + m + " is not supported");
  }
  EXPECT_FALSE(is_long_poll({"POST", "/_blazor", {}, ""}));
  EXPECT_TRUE(is_long_poll({"GET", "/_blazor", {}, ""}));
  EXPECT_FALSE(is_long_poll({"GET", "/index?x=/_blazor", {}, ""}));
}

TEST(WebProxyAnswer, ParsesTheBoardAnswer) {
  auto r = parse_board_response("HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nSet-Cookie: s=1; Path=/; Secure; HttpOnly; Domain=board\r\nX: \xff\r\nY: a\xE2\x82" "b\r\n\r\nbody", false);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->status, 200);
  EXPECT_EQ(r->headers[0].second, "s=1; Path=/; HttpOnly");
  EXPECT_EQ(r->headers[1].second, "\xEF\xBF\xBD");
  EXPECT_EQ(r->headers[2].second, "a\xEF\xBF\xBD" "b");  // one replacement for a cut-off sequence
  EXPECT_EQ(r->body, "body");
  EXPECT_EQ(strip_cookie_attributes("a=b;SECURE; domain=x"), "a=b");
  EXPECT_EQ(strip_cookie_attributes("Secure"), "");

  struct Case { std::string answer, error; };
  const Case bad[] = {{"", "no response (is the web server on the board running?)"},
                      {"HTTP/1.1 100 Continue\r\n\r\n", "no response (is the web server on the board running?)"},
                      {"HTTP/2 200\r\n\r\n", "the board's answer is not HTTP"},
                      {"HTTP/1.1 200 OK\r\nX: y", "the board's answer is not HTTP"},
                      {"garbage\r\n\r\n", "the board's answer is not HTTP"}};
  for (const auto& c : bad) {
    auto e = parse_board_response(c.answer, false);
    ASSERT_FALSE(e) << c.answer;
    EXPECT_EQ(e.error(), c.error);
  }
  auto p = parse_int_prefixed(" 28 :rest:x");
  ASSERT_TRUE(p);
  EXPECT_EQ(p->first, 28);
  EXPECT_EQ(p->second, "rest:x");
  EXPECT_FALSE(parse_int_prefixed("x:1"));
  EXPECT_FALSE(parse_int_prefixed("99999999999:1"));
}

TEST(WebProxyWriter, WritesOneFramedResponseByteExact) {
  struct Case {
    std::string name;
    ProxyResponse response;
    std::string bytes;
  };
  const Case cases[] = {
      {"chunked keep-alive",
       {200, {{"Transfer-Encoding", "chunked"}, {"Connection", "keep-alive"}, {"X-A", "1"}}, "abc"},
       "HTTP/1.1 200 OK\r\nX-A: 1\r\nContent-Length: 3\r\nConnection: close\r\n\r\nabc"},
      {"304 with a body", {304, {{"ETag", "e"}}, "ignored"}, "HTTP/1.1 304 Not Modified\r\nETag: e\r\nConnection: close\r\n\r\n"},
      {"head", {200, {{"Content-Length", "1"}, {"content-length", "1234"}}, "", true},
       "HTTP/1.1 200 OK\r\nContent-Length: 1234\r\nConnection: close\r\n\r\n"},
      {"head without length", {200, {}, "", true}, "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n"},
      {"unknown status", {418, {}, ""}, "HTTP/1.1 418 Status\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"},
      {"no splitting", {200, {{"X", "a\r\nSet-Cookie: evil"}, {"Y", "b"}}, ""},
       "HTTP/1.1 200 OK\r\nY: b\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(write_proxy_response(c.response), c.bytes) << c.name;
}

TEST(WebProxyUrls, ClassifiesAndRewritesUrls) {
  auto shared = make_shared_proxy();
  shared->set_board_host("board.local");
  shared->ports[80] = 41000;
  EXPECT_EQ(to_local_url(41000, "http://board.local/a/b?x=1#f"), "http://127.0.0.1:41000/a/b?x=1#f");
  EXPECT_EQ(to_local_url(41000, "https://u:p@board.local:8443/"), "http://127.0.0.1:41000/");

  struct Case { std::string url; UrlKind kind; uint16_t port; bool proxied; };
  const Case cases[] = {{"mailto:a@b", UrlKind::OtherScheme, 0, false},
                        {"http://example.org/", UrlKind::ForeignHost, 0, false},
                        {"http://BOARD.LOCAL/", UrlKind::BoardPort, 80, false},
                        {"https://board.local/", UrlKind::BoardPort, 443, false},
                        {"http://localhost:41000/x", UrlKind::BoardPort, 80, true},
                        {"http://localhost:41001/x", UrlKind::BoardPort, 41001, false}};
  for (const auto& c : cases) {
    auto cls = classify_window_url(*shared, c.url);
    EXPECT_EQ(cls.kind, c.kind) << c.url;
    if (c.kind == UrlKind::BoardPort) {
      EXPECT_EQ(cls.board_port, c.port) << c.url;
      EXPECT_EQ(cls.proxied, c.proxied) << c.url;
    }
  }
  EXPECT_EQ(rewrite_location_header(shared, "/relative/path", 41000), "/relative/path");
  EXPECT_EQ(rewrite_location_header(shared, "http://example.org/x", 41000), "http://example.org/x");
  EXPECT_EQ(rewrite_location_header(shared, "http://board.local/p?q=1#f", 41000), "http://127.0.0.1:41000/p?q=1#f");
  // A redirect to another of the board's ports leads through that listener's entry, which hands out its secret.
  std::string https = rewrite_location_header(shared, "https://board.local/login", 41000);
  ASSERT_TRUE(shared->ports.count(443));
  uint16_t other = shared->ports[443];
  const std::string own = "http://127.0.0.1:" + std::to_string(other);
  EXPECT_EQ(https, own + std::string(kWindowEntry) + window_secret(*shared, other).value() + "/login");
  EXPECT_EQ(window_entry_url(*shared, other, "http://board.local/a?b#c"),
            own + std::string(kWindowEntry) + *window_secret(*shared, other) + "/a?b#c");
  EXPECT_EQ(window_entry_url(*shared, 41001, "http://board.local/"), "");  // no such listener
  // The window's URLs keep the board's paths as they are, so a page routing by its path finds its own.
  EXPECT_EQ(rewrite_location_header(shared, own + "/x?y=1", other), own + "/x?y=1");
  EXPECT_EQ(to_local_url(41000, "http://board.local/a/b?x=1#f"), "http://127.0.0.1:41000/a/b?x=1#f");
  EXPECT_EQ(to_local_url(41000, "not a url"), "");
}

// Who may send: the listeners' own origins; Origin null from a same-origin page; a cross-site request (a sandboxed
// frame) only with a Referer of an own origin, read strictly.
TEST(WebProxySender, OnlyTheWindowsOwnPagesMaySend) {
  const std::vector<uint16_t> own_ports = {5000, 5001};
  struct Case {
    const char* name;
    Headers headers;
    const char* refusal;  // nullptr: accepted
  };
  const char* null_refusal = "Origin null without Sec-Fetch-Site same-origin";
  const char* no_referer = "cross-site without a Referer of the listener's own origin";
  const Headers null_cross = {{"Origin", "null"}, {"Sec-Fetch-Site", "cross-site"}};
  auto with = [](Headers h, std::string referer) {
    h.emplace_back("Referer", std::move(referer));
    return h;
  };
  const Case cases[] = {
      {"nothing said", {}, nullptr},
      {"own origin", {{"Origin", "http://127.0.0.1:5000"}}, nullptr},
      {"another listener's origin by name", {{"Origin", "http://localhost:5001"}}, nullptr},
      {"own origin marked same-origin", {{"Origin", "http://127.0.0.1:5000"}, {"Sec-Fetch-Site", "same-origin"}}, nullptr},
      {"foreign origin", {{"Origin", "http://evil.example"}}, "foreign Origin \"http://evil.example\""},
      {"foreign origin with an own Referer",
       {{"Origin", "http://evil.example"}, {"Sec-Fetch-Site", "cross-site"}, {"Referer", "http://127.0.0.1:5000/"}},
       "foreign Origin \"http://evil.example\""},
      {"foreign origin without a Referer", {{"Origin", "http://evil.example"}, {"Sec-Fetch-Site", "cross-site"}},
       "foreign Origin \"http://evil.example\""},
      {"another local port", {{"Origin", "http://127.0.0.1:5002"}}, "foreign Origin \"http://127.0.0.1:5002\""},
      {"null in capitals is another origin", {{"Origin", "NULL"}}, "foreign Origin \"NULL\""},
      {"null, same-origin (a no-referrer page)", {{"Origin", "null"}, {"Sec-Fetch-Site", "same-origin"}}, nullptr},
      {"null, no fetch mark", {{"Origin", "null"}}, null_refusal},
      {"null, same-site", {{"Origin", "null"}, {"Sec-Fetch-Site", "same-site"}}, null_refusal},
      {"null, no fetch mark, own Referer", {{"Origin", "null"}, {"Referer", "http://127.0.0.1:5000/"}}, null_refusal},
      {"null, cross-site, own Referer (a sandboxed frame)", with(null_cross, "http://127.0.0.1:5000/setup/frame?x=1"), nullptr},
      {"null, cross-site, own Referer by name", with(null_cross, "http://localhost:5001/"), nullptr},
      {"null, cross-site in capitals, own Referer", {{"Origin", "null"}, {"Sec-Fetch-Site", " Cross-Site "}, {"Referer", "http://127.0.0.1:5000"}},
       nullptr},
      {"null, cross-site, foreign Referer", with(null_cross, "http://evil.example/page"),
       "cross-site from \"http://evil.example\""},
      {"null, cross-site, no Referer", null_cross, no_referer},
      {"no Origin, cross-site, own Referer (a frame's own load)", {{"Sec-Fetch-Site", "cross-site"}, {"Referer", "http://127.0.0.1:5000/a"}},
       nullptr},
      {"no Origin, cross-site, no Referer", {{"Sec-Fetch-Site", "cross-site"}}, no_referer},
      {"own origin marked cross-site, no Referer", {{"Origin", "http://127.0.0.1:5000"}, {"Sec-Fetch-Site", "cross-site"}},
       no_referer},
      {"a Referer of another port", with(null_cross, "http://127.0.0.1:5002/"), "cross-site from \"http://127.0.0.1:5002\""},
      {"a Referer of an own port on https", with(null_cross, "https://127.0.0.1:5000/"),
       "cross-site from \"https://127.0.0.1:5000\""},
      {"a Referer of the default port", with(null_cross, "http://127.0.0.1/"), "cross-site from \"http://127.0.0.1\""},
      {"a malformed Referer: no scheme", with(null_cross, "127.0.0.1:5000/"), no_referer},
      {"a malformed Referer: a bad port", with(null_cross, "http://127.0.0.1:5000x/"), no_referer},
      {"a malformed Referer: a port with a leading zero", with(null_cross, "http://127.0.0.1:05000/"), no_referer},
      {"a malformed Referer: a short address", with(null_cross, "http://127.1:5000/"), no_referer},
      {"a malformed Referer: a host in capitals", with(null_cross, "http://LOCALHOST:5000/"), no_referer},
      {"a Referer whose origin only begins with an own one", with(null_cross, "http://127.0.0.1:50001/"),
       "cross-site from \"http://127.0.0.1:50001\""},
      {"a malformed Referer: empty", with(null_cross, ""), no_referer},
      {"a Referer with user info before an own origin", with(null_cross, "http://u:p@127.0.0.1:5000/"), no_referer},
      {"a Referer with an own origin as user info", with(null_cross, "http://127.0.0.1:5000@evil.example/"), no_referer},
  };
  for (const auto& c : cases) {
    ProxyRequest r{"POST", "/form", c.headers, ""};
    auto refusal = sender_refusal(r, own_ports);
    if (!c.refusal) {
      EXPECT_FALSE(refusal) << c.name << ": " << refusal.value_or("");
    } else {
      EXPECT_EQ(refusal.value_or("(accepted)"), c.refusal) << c.name;
    }
  }
}

TEST(WebProxyEndToEnd, CarriesRequestsThroughTheBoardShell) {
  LoopbackHttp web;  // stands for the board's own web server
  web.route("/", [](const HttpRequest& r, HttpConn& c) {
    c.respond(200, "<h1>board</h1>", "text/html", {{"Set-Cookie", "sid=1; Secure; Path=/"}});
  });
  web.route("/big", [](const HttpRequest&, HttpConn& c) {
    std::mt19937 random(7);  // incompressible, so the answer is staged on the board
    std::string body;
    for (int i = 0; i < 200 * 1024; ++i) body += static_cast<char>(random());
    c.respond(200, body, "application/octet-stream");
  });
  web.route("/echo", [](const HttpRequest& r, HttpConn& c) { c.respond(200, r.method + ":" + r.header("Content-Type") + ":" + r.body); });
  web.route("/redirect", [&](const HttpRequest&, HttpConn& c) {
    c.respond(302, "", "text/plain", {{"Location", "http://board.local:" + std::to_string(web.port()) + "/"}});
  });
  auto shared = make_shared_proxy();
  shared->set_board_host("board.local");
  auto local = ensure_proxy_listener(shared, web.port());
  ASSERT_TRUE(local) << local.error();
  EXPECT_EQ(ensure_proxy_listener(shared, web.port()).value(), *local);

  std::string page = get(shared, *local, "/");
  EXPECT_NE(page.find("HTTP/1.1 200 OK\r\n"), std::string::npos) << page;
  EXPECT_NE(page.find("Set-Cookie: sid=1; Path=/\r\n"), std::string::npos);
  EXPECT_TRUE(page.ends_with("\r\n\r\n<h1>board</h1>"));

  std::string big = get(shared, *local, "/big");
  EXPECT_NE(big.find("Content-Length: 204800\r\n"), std::string::npos) << big.substr(0, 300);
  EXPECT_EQ(big.substr(big.find("\r\n\r\n") + 4).size(), 204800u);

  std::string body(65536, 'z');
  std::string post = raw_exchange(*local, "POST /echo HTTP/1.1\r\nHost: localhost:" + std::to_string(*local) + "\r\n" +
                                              pass(shared, *local) + "Content-Type: text/x\r\nContent-Length: 65536\r\n\r\n" + body + "extra");
  EXPECT_TRUE(post.ends_with("POST:text/x:" + body)) << post.substr(0, 200);

  std::string redirect = get(shared, *local, "/redirect");
  EXPECT_NE(redirect.find("Location: http://127.0.0.1:" + std::to_string(*local) + "/\r\n"), std::string::npos) << redirect;

  std::string foreign = get(shared, *local, "/", "Origin: http://evil.example\r\n");
  EXPECT_NE(foreign.find("HTTP/1.1 403 Forbidden"), std::string::npos);
  std::string own = get(shared, *local, "/", "Origin: http://127.0.0.1:" + std::to_string(*local) + "\r\n");
  EXPECT_NE(own.find("HTTP/1.1 200 OK"), std::string::npos);
  EXPECT_NE(get(shared, *local, "/missing").find("HTTP/1.1 404 Not Found"), std::string::npos);
}

// Who may send requests: the listener's own pages (a page that withholds its referrer sends "Origin: null", which
// the engine marks as same-origin; a sandboxed frame sends it marked cross-site, with its page as the Referer),
// never another origin; every refusal is logged at debug with its reason.
TEST(WebProxyEndToEnd, OnlyTheListenersOwnPagesReachTheBoard) {
  LoopbackHttp web;
  web.route("/form", [](const HttpRequest& r, HttpConn& c) { c.respond(200, "got " + r.body); });
  auto shared = make_shared_proxy();
  shared->set_board_host("board.local");
  auto local = ensure_proxy_listener(shared, web.port());
  ASSERT_TRUE(local) << local.error();
  const std::string own = "http://127.0.0.1:" + std::to_string(*local);
  const std::string cross = "Origin: null\r\nSec-Fetch-Site: cross-site\r\n";
  struct Case {
    const char* name;
    std::string headers;
    bool reaches_board;
    const char* logged;  // the reason in the debug line of a refusal
  };
  const Case cases[] = {
      {"no Origin", "", true, nullptr},
      {"the listener's own origin", "Origin: " + own + "\r\n", true, nullptr},
      {"the listener's origin by name", "Origin: http://localhost:" + std::to_string(*local) + "\r\n", true, nullptr},
      {"null from a same-origin page", "Origin: null\r\nSec-Fetch-Site: same-origin\r\n", true, nullptr},
      {"null, marked in capitals", "Origin: null\r\nSec-Fetch-Site: Same-Origin\r\n", true, nullptr},
      {"null without a fetch mark", "Origin: null\r\n", false, "Origin null without Sec-Fetch-Site same-origin"},
      {"null from another local port", "Origin: null\r\nSec-Fetch-Site: same-site\r\n", false,
       "Origin null without Sec-Fetch-Site same-origin"},
      {"null from a sandboxed frame of the window", cross + "Referer: " + own + "/setup/frame\r\n", true, nullptr},
      {"null from a frame without a Referer", cross, false, "cross-site without a Referer of the listener's own origin"},
      {"null from a frame of another page", cross + "Referer: http://evil.example/page\r\n", false,
       "cross-site from \"http://evil.example\""},
      {"null with a Referer of another port", cross + "Referer: http://127.0.0.1:1/\r\n", false,
       "cross-site from \"http://127.0.0.1:1\""},
      {"null with a malformed Referer", cross + "Referer: " + own + "x/\r\n", false,
       "cross-site without a Referer of the listener's own origin"},
      {"another origin with an own Referer",
       "Origin: http://evil.example\r\nSec-Fetch-Site: cross-site\r\nReferer: " + own + "/\r\n", false,
       "foreign Origin \"http://evil.example\""},
      {"another origin", "Origin: http://evil.example\r\n", false, "foreign Origin \"http://evil.example\""},
      {"another origin marked same-origin", "Origin: http://127.0.0.1:1\r\nSec-Fetch-Site: same-origin\r\n", false,
       "foreign Origin \"http://127.0.0.1:1\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::internal::CaptureStderr();
    zlog::init("info,halvec_manager_lib=debug", "never");
    std::string answer = raw_exchange(*local, "POST /form HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(*local) +
                                                  "\r\n" + pass(shared, *local) + c.headers + "Content-Length: 9\r\n\r\nmode=dhcp");
    std::string log = testing::internal::GetCapturedStderr();
    zlog::init("info", "never");
    if (c.reaches_board) {
      EXPECT_NE(answer.find("HTTP/1.1 200 OK"), std::string::npos) << answer;
      EXPECT_TRUE(answer.ends_with("got mode=dhcp")) << answer;
      EXPECT_EQ(log.find("refused"), std::string::npos) << log;
    } else {
      EXPECT_NE(answer.find("HTTP/1.1 403 Forbidden"), std::string::npos) << answer;
      EXPECT_NE(log.find("refused \"POST\" \"/form\" with 403: " + std::string(c.logged)), std::string::npos) << log;
    }
  }
}

// Only the window holding its listener's secret reaches the board: the entry hands out the secret as a cookie, a
// request without it, with a guessed one or with another window's is refused and logged without the secret, and
// the board never sees the windows' cookies.
TEST(WebProxyWindowSecret, OnlyTheWindowHoldingTheSecretReachesTheBoard) {
  LoopbackHttp web, other_web;
  std::mutex mutex;
  std::vector<std::string> board_saw;  // target and Cookie of each request the board got
  web.route("/page", [&](const HttpRequest& r, HttpConn& c) {
    std::lock_guard lock(mutex);
    board_saw.push_back(r.target + " " + r.header("Cookie"));
    c.respond(200, "board page");
  });
  auto shared = make_shared_proxy();
  uint16_t a = ensure_proxy_listener(shared, web.port()).value();
  uint16_t b = ensure_proxy_listener(shared, other_web.port()).value();
  const std::string secret = window_secret(*shared, a).value(), other = window_secret(*shared, b).value();
  EXPECT_EQ(secret.size(), 64u);
  EXPECT_EQ(secret.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_NE(secret, other);
  const std::string name = window_cookie_name(a);
  std::string guessed = secret;
  guessed.back() = guessed.back() == '0' ? '1' : '0';
  const std::string entry = std::string(kWindowEntry);
  struct Case {
    const char* name;
    std::string target, cookie;  // cookie: the Cookie header's value, "" for none
    int status;
    const char* logged;  // the reason of a refusal
  };
  const Case cases[] = {
      {"no cookie", "/page", "", 403, "no window secret"},
      {"the window's cookie", "/page", name + "=" + secret, 200, nullptr},
      {"among the board's cookies", "/page", "sid=1; " + name + "=" + secret + "; t=2", 200, nullptr},
      {"a guessed secret", "/page", name + "=" + guessed, 403, "a secret not of this window"},
      {"the secret cut short", "/page", name + "=" + secret.substr(0, 63), 403, "a secret not of this window"},
      {"an empty secret", "/page", name + "=", 403, "a secret not of this window"},
      {"another window's cookie", "/page", window_cookie_name(b) + "=" + other, 403, "no window secret"},
      {"another window's secret", "/page", name + "=" + other, 403, "a secret not of this window"},
      {"the secret under another name", "/page", "sid=" + secret, 403, "no window secret"},
      {"the entry with a guessed secret", entry + guessed + "/page", "", 403, "an entry with a secret not of this window"},
      {"the entry with another window's secret", entry + other + "/page", "", 403,
       "an entry with a secret not of this window"},
      {"the entry without a secret", entry, "", 403, "an entry with a secret not of this window"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    board_saw.clear();
    testing::internal::CaptureStderr();
    zlog::init("info,halvec_manager_lib=debug", "never");
    std::string answer = raw_exchange(a, "GET " + c.target + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(a) + "\r\n" +
                                             (c.cookie.empty() ? "" : "Cookie: " + c.cookie + "\r\n") + "\r\n");
    std::string log = testing::internal::GetCapturedStderr();
    zlog::init("info", "never");
    EXPECT_TRUE(answer.starts_with("HTTP/1.1 " + std::to_string(c.status) + " ")) << answer;
    EXPECT_EQ(log.find(secret), std::string::npos) << log;
    std::lock_guard lock(mutex);
    if (c.logged) {
      EXPECT_TRUE(answer.ends_with("this address serves its configurator window only")) << answer;
      EXPECT_NE(log.find(" with 403: " + std::string(c.logged)), std::string::npos) << log;
      EXPECT_TRUE(board_saw.empty());
    } else {
      EXPECT_TRUE(answer.ends_with("board page")) << answer;
      // The board gets its own cookies only.
      ASSERT_EQ(board_saw.size(), 1u);
      EXPECT_EQ(board_saw[0], c.cookie.starts_with("sid") ? "/page sid=1; t=2" : "/page ");
    }
  }

  // The window's way in: the entry answers with the cookie and sends the window on to the board's path, which the
  // cookie then opens; the other listener's entry does not take this window's secret, and a refused entry's secret
  // never reaches the log.
  std::string first = raw_exchange(a, "GET " + entry + secret + "/page?x=1 HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(a) + "\r\n\r\n");
  EXPECT_EQ(first, "HTTP/1.1 303 See Other\r\nLocation: /page?x=1\r\nSet-Cookie: " + name + "=" + secret +
                       "; Path=/; HttpOnly\r\nCache-Control: no-store\r\nReferrer-Policy: no-referrer\r\n"
                       "Content-Length: 0\r\nConnection: close\r\n\r\n");
  EXPECT_TRUE(get(shared, a, "/page?x=1").ends_with("board page"));
  testing::internal::CaptureStderr();
  zlog::init("info,halvec_manager_lib=debug", "never");
  std::string crossed = raw_exchange(b, "GET " + entry + secret + "/ HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(b) + "\r\n\r\n");
  std::string misdirected = raw_exchange(a, "GET " + entry + secret + "/ HTTP/1.1\r\nHost: 127.0.0.1:1\r\n\r\n");
  std::string log = testing::internal::GetCapturedStderr();
  zlog::init("info", "never");
  EXPECT_TRUE(crossed.starts_with("HTTP/1.1 403 ")) << crossed;
  EXPECT_TRUE(misdirected.starts_with("HTTP/1.1 421 ")) << misdirected;
  EXPECT_NE(log.find("refused \"GET\" \"" + entry + "(secret)/\" with 421"), std::string::npos) << log;
  EXPECT_EQ(log.find(secret), std::string::npos) << log;
}

TEST(WebProxyWindowSecret, TheWindowsCookiesStayWithTheListener) {
  struct Case { std::string cookie, forwarded; };
  const Case cases[] = {{"sid=1", "sid=1"},
                        {"halvec-window-1=x", ""},
                        {"halvec-window-1=x; sid=1", "sid=1"},
                        {"sid=1; halvec-window-1=x; halvec-window-2=y;t=a=b", "sid=1;t=a=b"},
                        {"theme=dark; q='x;\\'", "theme=dark; q='x;\\'"}};
  for (const auto& c : cases) EXPECT_EQ(without_window_cookies(c.cookie), c.forwarded) << c.cookie;
  // The board cannot set them either.
  auto r = parse_board_response("HTTP/1.1 200 OK\r\nSet-Cookie: halvec-window-5=x; Path=/\r\nSet-Cookie: sid=1\r\n\r\n", false);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->headers, (Headers{{"Set-Cookie", "sid=1"}}));
  EXPECT_EQ(shown_target(std::string(kWindowEntry) + "0123/a?b"), std::string(kWindowEntry) + "(secret)/a?b");
  EXPECT_EQ(shown_target("/a?b"), "/a?b");
}

// A configurator window opens on the board's own path on the listener, so a page routing by its path finds itself.
TEST(WebProxyWindows, TheWindowsUrlKeepsTheBoardsPath) {
  LoopbackHttp web;
  std::promise<std::string> board_saw;
  web.route("/setup/page", [&](const HttpRequest& r, HttpConn& c) {
    board_saw.set_value(r.target);
    c.respond(200, "page");
  });
  auto shared = make_shared_proxy();
  shared->set_board_host("board.local");
  std::promise<std::string> opened;
  shared->windows.open = [&](std::string, std::string url, std::string, bool) -> asio::awaitable<WindowResult> {
    opened.set_value(url);
    co_return WindowResult{};
  };
  // A link of a board page to the board's own address opens the window on the listener instead.
  EXPECT_FALSE(on_configurator_navigation(shared, "http://board.local:" + std::to_string(web.port()) + "/setup/page?a=1"));
  auto url_future = opened.get_future();
  ASSERT_EQ(url_future.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  std::string url = url_future.get();
  uint16_t local = shared->ports.at(web.port());
  const std::string prefix = "http://127.0.0.1:" + std::to_string(local);
  const std::string entry = std::string(kWindowEntry) + window_secret(*shared, local).value();
  EXPECT_EQ(url, prefix + entry + "/setup/page?a=1");
  // The entry hands the window its secret and sends it on to the board's path.
  std::string first = raw_exchange(local, "GET " + entry + "/setup/page?a=1 HTTP/1.1\r\nHost: 127.0.0.1:" +
                                              std::to_string(local) + "\r\n\r\n");
  EXPECT_TRUE(first.starts_with("HTTP/1.1 303 See Other\r\nLocation: /setup/page?a=1\r\n")) << first;
  const std::string cookie = window_cookie_name(local) + "=" + *window_secret(*shared, local);
  EXPECT_NE(first.find("\r\nSet-Cookie: " + cookie + "; Path=/; HttpOnly\r\n"), std::string::npos) << first;
  // The window's own navigations stay on the listener.
  EXPECT_TRUE(on_configurator_navigation(shared, prefix + "/other"));
  // A link to another host goes to the system's browser.
  std::promise<std::string> external;
  shared->windows.open_external = [&](std::string to) -> asio::awaitable<WindowResult> {
    external.set_value(to);
    co_return WindowResult{};
  };
  EXPECT_FALSE(on_configurator_navigation(shared, "https://example.org/help"));
  auto external_future = external.get_future();
  ASSERT_EQ(external_future.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(external_future.get(), "https://example.org/help");
  // A sandboxed frame of that page, which posts with "Origin: null" marked cross-site, reaches the board.
  std::string answer = raw_exchange(local, "POST /setup/page?a=1 HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(local) +
                                               "\r\n" + pass(shared, local) + "Origin: null\r\nSec-Fetch-Site: cross-site\r\nReferer: " + prefix + "/setup/page?a=1" +
                                               "\r\nContent-Length: 0\r\n\r\n");
  EXPECT_NE(answer.find("HTTP/1.1 200 OK"), std::string::npos) << answer;
  auto saw = board_saw.get_future();
  ASSERT_EQ(saw.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(saw.get(), "/setup/page?a=1");
}

TEST(WebProxyEndToEnd, ExchangesNeverOverlapAndFailuresAnswer502) {
  std::atomic<int> running{0}, most{0};
  auto shared = make_shared_proxy([&](std::string command) -> asio::awaitable<RunnerResult> {
    int now = ++running;
    most = std::max(most.load(), now);
    asio::steady_timer t(co_await asio::this_coro::executor, std::chrono::milliseconds(30));
    co_await t.async_wait(asio::use_awaitable);
    --running;
    if (command.rfind("rm -f", 0) == 0) co_return std::optional<std::string>("");
    co_return std::unexpected(std::string("not connected"));
  });
  auto local = ensure_proxy_listener(shared, 80).value();
  std::vector<std::future<std::string>> answers;
  for (int i = 0; i < 4; ++i) answers.push_back(std::async(std::launch::async, [&] { return get(shared, local, "/"); }));
  for (auto& a : answers) {
    std::string r = a.get();
    EXPECT_NE(r.find("HTTP/1.1 502 Bad Gateway"), std::string::npos);
    EXPECT_TRUE(r.ends_with("The board did not answer on port 80:\nnot connected"));
  }
  EXPECT_EQ(most.load(), 1);
}

// The gate's holder is cancelled inside its exchange: it gives the gate back, so later requests are still served.
TEST(WebProxyEndToEnd, ACancelledExchangeGivesTheGateBack) {
  std::promise<std::shared_ptr<asio::steady_timer>> holding;
  std::atomic<int> calls{0};
  auto shared = make_shared_proxy([&](std::string) -> asio::awaitable<RunnerResult> {
    if (calls++ == 0) {
      auto t = std::make_shared<asio::steady_timer>(co_await asio::this_coro::executor, std::chrono::hours(1));
      holding.set_value(t);
      co_await t->async_wait(asio::use_awaitable);  // throws once cancelled
    }
    co_return std::unexpected(std::string("not connected"));
  });
  auto local = ensure_proxy_listener(shared, 80).value();
  auto first = std::async(std::launch::async, [&] { return get(shared, local, "/"); });
  auto timer_future = holding.get_future();
  ASSERT_EQ(timer_future.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  auto timer = timer_future.get();
  // A second request waits for the gate behind the first.
  auto second = std::async(std::launch::async, [&] { return get(shared, local, "/"); });
  EXPECT_EQ(second.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
  asio::post(timer->get_executor(), [timer] { timer->cancel(); });
  ASSERT_EQ(first.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_NE(first.get().find("HTTP/1.1 502 Bad Gateway"), std::string::npos);
  ASSERT_EQ(second.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_TRUE(second.get().ends_with("The board did not answer on port 80:\nnot connected"));
  EXPECT_TRUE(get(shared, local, "/").ends_with("The board did not answer on port 80:\nnot connected"));
}

TEST(WebProxyEndToEnd, LongPollRetriesUntilTheWindowEnds) {
  int calls = 0;
  auto shared = make_shared_proxy([&](std::string command) -> asio::awaitable<RunnerResult> {
    ++calls;
    co_return std::optional<std::string>("D:28:" + codec::base64_encode(codec::gzip("")));
  });
  shared->long_poll_window = std::chrono::milliseconds(200);
  auto local = ensure_proxy_listener(shared, 80).value();
  std::string r = get(shared, local, "/_blazor?id=1");
  EXPECT_EQ(r, "HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
  EXPECT_GT(calls, 1);
  std::string plain = get(shared, local, "/index");
  EXPECT_TRUE(plain.ends_with("The board did not answer on port 80:\nthe board's web server did not answer within 8 s"));
}

TEST(WebProxyEndToEnd, StagedAnswersAreReadBackInPieces) {
  // A staged answer announced larger than what the pieces give is refused, and the staging files are removed.
  std::vector<std::string> commands;
  auto shared = make_shared_proxy([&](std::string command) -> asio::awaitable<RunnerResult> {
    commands.push_back(command);
    if (commands.size() == 1) co_return std::optional<std::string>("S:0:100000");
    if (command.rfind("dd ", 0) == 0) co_return std::optional<std::string>(codec::base64_encode("short"));
    co_return std::optional<std::string>("");
  });
  ProxyRequest req{"GET", "/", {}, ""};
  auto r = run(board_exchange(*shared, req, "/tmp/.zpx.t", 80));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "received 10 of 100000 bytes");
  ASSERT_EQ(commands.size(), 4u);
  EXPECT_EQ(commands[1], "dd if=/tmp/.zpx.t.gz bs=98304 skip=0 count=1 2>/dev/null | base64 -w0");
  EXPECT_EQ(commands[2], "dd if=/tmp/.zpx.t.gz bs=98304 skip=1 count=1 2>/dev/null | base64 -w0");
  EXPECT_EQ(commands[3], "rm -f /tmp/.zpx.t.gz /tmp/.zpx.t.in");
}

namespace {

// Reads a raw answer until the proxy closes; nothing read when it does not close within the wait.
std::string read_until_closed(asio::ip::tcp::socket& s, std::chrono::milliseconds wait) {
  std::string out;
  timeval tv{static_cast<time_t>(wait.count() / 1000), static_cast<suseconds_t>(wait.count() % 1000 * 1000)};
  ::setsockopt(s.native_handle(), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  char buf[4096];
  while (true) {
    ssize_t n = ::recv(s.native_handle(), buf, sizeof buf, 0);
    if (n <= 0) return n < 0 ? std::string() : out;
    out.append(buf, n);
  }
}

std::shared_ptr<ProxyShared> proxy_for(LoopbackHttp& web) {
  web.route("/", [](const HttpRequest&, HttpConn& c) { c.respond(200, "served"); });
  return make_shared_proxy();
}

}  // namespace

TEST(WebProxyListener, IdleConnectionsPastTheCapDoNotStopServing) {
  LoopbackHttp web;
  auto shared = proxy_for(web);
  shared->max_connections = 4;
  shared->head_read_timeout = std::chrono::milliseconds(300);
  uint16_t local = ensure_proxy_listener(shared, web.port()).value();
  asio::io_context io;
  std::vector<asio::ip::tcp::socket> idle;
  for (int i = 0; i < 12; ++i) {
    idle.emplace_back(io);
    idle.back().connect({asio::ip::make_address("127.0.0.1"), local});
  }
  auto page = std::async(std::launch::async, [&] { return get(shared, local, "/"); });
  ASSERT_EQ(page.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  std::string r = page.get();
  EXPECT_NE(r.find("HTTP/1.1 200 OK"), std::string::npos) << r;
  EXPECT_TRUE(r.ends_with("served"));
  for (auto& s : idle)
    EXPECT_TRUE(read_until_closed(s, std::chrono::seconds(10)).starts_with("HTTP/1.1 408 Request Timeout\r\n"));
}

TEST(WebProxyListener, ASlowRequestIsClosedAfterTheReadLimit) {
  struct Case {
    const char* name;
    std::string sent;
  };
  const Case cases[] = {
      {"nothing sent", ""},
      {"head cut short", "GET / HTTP/1.1\r\nHost: 127.0.0.1"},
      {"body cut short", "POST / HTTP/1.1\r\nHost: 127.0.0.1:{}\r\n{pass}Content-Length: 10\r\n\r\nabc"},
  };
  LoopbackHttp web;
  auto shared = proxy_for(web);
  shared->head_read_timeout = std::chrono::milliseconds(300);
  uint16_t local = ensure_proxy_listener(shared, web.port()).value();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    asio::io_context io;
    asio::ip::tcp::socket s(io);
    s.connect({asio::ip::make_address("127.0.0.1"), local});
    std::string sent = c.sent;
    if (auto at = sent.find("{}"); at != std::string::npos) sent.replace(at, 2, std::to_string(local));
    if (auto at = sent.find("{pass}"); at != std::string::npos) sent.replace(at, 6, pass(shared, local));
    asio::write(s, asio::buffer(sent));
    auto start = std::chrono::steady_clock::now();
    std::string r = read_until_closed(s, std::chrono::seconds(10));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(250));
    EXPECT_TRUE(r.starts_with("HTTP/1.1 408 Request Timeout\r\n")) << r;
    EXPECT_TRUE(r.ends_with("the request was not received in time"));
  }
}

TEST(WebProxyListener, AcceptErrorsPauseTheListenerWithoutEndingIt) {
  LoopbackHttp web;
  auto shared = proxy_for(web);
  shared->accept_backoff = std::chrono::milliseconds(20);
  uint16_t local = ensure_proxy_listener(shared, web.port()).value();
  ASSERT_NE(get(shared, local, "/").find("HTTP/1.1 200 OK"), std::string::npos);

  // With every descriptor taken, the listener's accept fails with "too many open files".
  asio::io_context io;
  asio::ip::tcp::socket client(io);
  client.open(asio::ip::tcp::v4());
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
  size_t in_use = std::distance(std::filesystem::directory_iterator("/proc/self/fd"), {});
  rlimit low = saved;
  low.rlim_cur = in_use + 32;
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
  std::vector<int> fillers;
  for (int fd; (fd = ::dup(0)) >= 0;) fillers.push_back(fd);
  ASSERT_EQ(errno, EMFILE);
  client.connect({asio::ip::make_address("127.0.0.1"), local});  // completes in the listen queue
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // several failed accepts
  for (int fd : fillers) ::close(fd);
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &saved), 0);

  std::string head = "GET / HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(local) + "\r\n" + pass(shared, local) + "\r\n";
  asio::write(client, asio::buffer(head));
  std::string r = read_until_closed(client, std::chrono::seconds(10));
  EXPECT_NE(r.find("HTTP/1.1 200 OK"), std::string::npos) << r;
  EXPECT_NE(get(shared, local, "/").find("HTTP/1.1 200 OK"), std::string::npos);
}

TEST(WebProxyStaging, NamesNeverRepeatAndCarryARandomPart) {
  std::string a = make_staging_name(), b = make_staging_name();
  EXPECT_NE(a, b);
  EXPECT_TRUE(a.starts_with("/tmp/.zpx." + std::to_string(::getpid()) + "."));
  EXPECT_EQ(std::count(a.begin(), a.end(), '.'), 5);
}
