#include "http.h"
#include "loopback_http.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

using testing_support::HttpConn;
using testing_support::HttpRequest;
using testing_support::LoopbackHttp;

TEST(Http, GetPostAndHeadAgainstLoopback) {
  LoopbackHttp server;
  server.route("/hello", [](const HttpRequest& r, HttpConn& c) { c.respond(200, "hi " + r.method); });
  server.route("/echo", [](const HttpRequest& r, HttpConn& c) {
    c.respond(201, r.header("Content-Type") + "|" + r.body);
  });
  auto get = http::perform({.url = server.url("/hello")});
  ASSERT_TRUE(get) << get.error();
  EXPECT_EQ(get->status, 200);
  EXPECT_EQ(get->body, "hi GET");
  EXPECT_EQ(get->content_length, 6u);

  http::Request post{.method = "POST", .url = server.url("/echo"), .headers = {{"Content-Type", "text/x"}}, .body = "a=1"};
  auto p = http::perform(post);
  ASSERT_TRUE(p) << p.error();
  EXPECT_EQ(p->status, 201);
  EXPECT_EQ(p->body, "text/x|a=1");

  auto head = http::perform({.method = "HEAD", .url = server.url("/hello")});
  ASSERT_TRUE(head) << head.error();
  EXPECT_EQ(head->body, "");
}

TEST(Http, RequestsCarryNoHeadersOfTheProgramsOwn) {
  LoopbackHttp server;
  std::vector<std::pair<std::string, std::string>> seen;
  server.route("/h", [&](const HttpRequest& r, HttpConn& c) {
    seen = r.headers;
    c.respond(200, "x");
  });
  ASSERT_TRUE(http::perform({.url = server.url("/h"), .headers = {{"Content-Type", "text/y"}}}));
  std::vector<std::string> names;
  for (auto& [name, value] : seen) {
    std::string lower;
    for (char ch : name) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    names.push_back(lower);
  }
  std::sort(names.begin(), names.end());
  // Host and Accept are the client's own; no User-Agent, no Accept-Encoding (a compressed answer would make
  // Content-Length count other bytes than the body handed on).
  EXPECT_EQ(names, (std::vector<std::string>{"accept", "content-type", "host"}));
}

TEST(Http, ErrorStatusesAreAnswersNotTransportErrors) {
  LoopbackHttp server;
  auto r = http::perform({.url = server.url("/missing")});
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 404);
}

TEST(Http, StreamedBodyCanBeAbortedAndHeadComesFirst) {
  LoopbackHttp server;
  server.route("/big", [](const HttpRequest&, HttpConn& c) { c.respond(200, std::string(1 << 20, 'x')); });
  long seen_status = 0;
  size_t got = 0;
  auto r = http::perform(
      {.url = server.url("/big")},
      [&](std::string_view chunk) {
        got += chunk.size();
        return got < 100000;
      },
      [&](long status, std::optional<uint64_t> len) {
        seen_status = status;
        EXPECT_EQ(len, 1u << 20);
      });
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "aborted");
  EXPECT_EQ(seen_status, 200);
}

TEST(Http, TheHeadSinkHearsTheFinalHeadBeforeAnyBody) {
  LoopbackHttp server;
  server.route("/silent", [](const HttpRequest&, HttpConn& c) {
    c.write("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n");
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  });
  server.route("/moved", [&](const HttpRequest&, HttpConn& c) { c.respond(302, "", "text/plain", {{"Location", "/to"}}); });
  server.route("/to", [](const HttpRequest&, HttpConn& c) { c.respond(203, "here"); });
  std::vector<long> heads;
  auto record = [&](long status, std::optional<uint64_t>) { heads.push_back(status); };
  auto silent = http::perform({.url = server.url("/silent"), .total_timeout = std::chrono::milliseconds(300)},
                              [](std::string_view) { return true; }, record);
  ASSERT_FALSE(silent);
  EXPECT_EQ(heads, std::vector<long>{200}) << "the head came, the body never did";

  heads.clear();
  auto moved = http::perform({.url = server.url("/moved"), .follow_redirects = true}, {}, record);
  ASSERT_TRUE(moved) << moved.error();
  EXPECT_EQ(moved->body, "here");
  EXPECT_EQ(heads, std::vector<long>{203}) << "a followed redirect is not the answer's head";
  heads.clear();
  auto kept = http::perform({.url = server.url("/moved"), .follow_redirects = false}, {}, record);
  ASSERT_TRUE(kept) << kept.error();
  EXPECT_EQ(heads, std::vector<long>{302});
}

TEST(Http, TimeLimitsAndHttpsOnly) {
  LoopbackHttp server;
  server.route("/slow", [](const HttpRequest&, HttpConn& c) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    c.respond(200, "late");
  });
  auto slow = http::perform({.url = server.url("/slow"), .total_timeout = std::chrono::milliseconds(300)});
  ASSERT_FALSE(slow);
  EXPECT_NE(slow.error().find("Timeout"), std::string::npos) << slow.error();

  auto plain = http::perform({.url = server.url("/slow"), .https_only = true});
  ASSERT_FALSE(plain);
  EXPECT_EQ(server.requests(), 1);  // the refused plain request never reached the server
}
