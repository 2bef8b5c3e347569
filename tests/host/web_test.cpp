#include "loopback_http.h"
#include "misc.h"
#include "runtime.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <future>
#include <mutex>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;
using nlohmann::json;
using testing_support::HttpConn;
using testing_support::HttpRequest;
using testing_support::LoopbackHttp;

namespace {

struct Recorder : host::Channel {
  std::mutex m;
  std::vector<json> messages;
  void send(const json& msg) override {
    std::lock_guard l(m);
    messages.push_back(msg);
  }
};

json record(uint64_t copied, uint64_t length, uint64_t percent, const char* status) {
  return {{"copied", copied}, {"length", length}, {"percent", percent}, {"status", status}};
}

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void pause_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// The web calls wait on the runtime; the tests wait for them.
template <class T>
T run(asio::awaitable<T> a) {
  runtime::start(4);
  return asio::co_spawn(runtime::io(), std::move(a), asio::use_future).get();
}
std::expected<std::string, std::string> get_now(const misc::WebSettings& s, const std::string& url) {
  return run(misc::web_get(s, url));
}
std::expected<std::string, std::string> post_now(const misc::WebSettings& s, const std::string& url,
                                                 const std::string& type, const std::string& body) {
  return run(misc::web_post(s, url, type, body));
}

// Sends a head announcing `length` (none when negative), then the chunks with a pause between them.
void chunked_answer(HttpConn& c, long length, const std::vector<std::string>& chunks, bool cut = false) {
  std::string head = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nConnection: close\r\n";
  if (length >= 0) head += "Content-Length: " + std::to_string(length) + "\r\n";
  c.write(head + "\r\n");
  for (const auto& ch : chunks) {
    pause_ms(60);
    if (!c.write(ch)) return;
  }
  (void)cut;  // returning closes the connection
}

// Keeps sending one byte at a time until the client gives up.
void trickle(HttpConn& c) {
  c.write("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\nConnection: close\r\n\r\n");
  for (int i = 0; i < 200; ++i) {
    if (!c.write("x")) return;
    pause_ms(25);
  }
}

struct Web : ::testing::Test {
  LoopbackHttp server;
  misc::WebSettings settings;
  fs::path dir;
  paths::Roots roots;
  void SetUp() override {
    settings.request_timeout = std::chrono::milliseconds(800);
    settings.download_timeout = std::chrono::milliseconds(800);
    settings.download_connect_timeout = std::chrono::milliseconds(800);
    std::string t = (fs::temp_directory_path() / "web_test.XXXXXX").string();
    dir = ::mkdtemp(t.data());
    roots.app = dir / "app";
    fs::create_directories(roots.app);
  }
  void TearDown() override { fs::remove_all(dir); }
  std::vector<json> download(const std::string& path, const std::string& dest) {
    auto rec = std::make_shared<Recorder>();
    runtime::start(4);
    asio::co_spawn(runtime::io(), misc::download_file(settings, roots, server.url(path), dest, rec), asio::use_future).get();
    return rec->messages;
  }
  // Nothing but the wanted files below the application folder: no ".part" left over.
  std::vector<std::string> files() {
    std::vector<std::string> out;
    for (auto& e : fs::recursive_directory_iterator(roots.app))
      if (e.is_regular_file()) out.push_back(fs::relative(e.path(), roots.app).string());
    std::sort(out.begin(), out.end());
    return out;
  }
};

}  // namespace

TEST_F(Web, GetAnswersBodyTextDecodedByCharset) {
  server.route("/utf8", [](const HttpRequest&, HttpConn& c) { c.respond(200, "gr\xC3\xBC\xC3\x9F \xFF", "text/plain"); });
  server.route("/latin1", [](const HttpRequest&, HttpConn& c) { c.respond(200, "gr\xFC\xDF", "text/html; charset=\"ISO-8859-1\""); });
  server.route("/204", [](const HttpRequest&, HttpConn& c) { c.write("HTTP/1.1 204 No Content\r\nConnection: close\r\n\r\n"); });
  EXPECT_EQ(get_now(settings, server.url("/utf8")), "gr\xC3\xBC\xC3\x9F \xEF\xBF\xBD");
  EXPECT_EQ(get_now(settings, server.url("/latin1")), "gr\xC3\xBC\xC3\x9F");
  EXPECT_EQ(get_now(settings, server.url("/204")), "");
}

TEST_F(Web, ErrorStatusesAndBadAddressesFailWithTheUrl) {
  for (int status : {400, 404, 500, 599})
    server.route("/s" + std::to_string(status), [status](const HttpRequest&, HttpConn& c) { c.respond(status, "oops"); });
  for (int status : {400, 404, 500, 599}) {
    std::string url = server.url("/s" + std::to_string(status));
    auto r = get_now(settings, url);
    ASSERT_FALSE(r) << status;
    EXPECT_EQ(r.error(), "WEBGet " + url + ": HTTP status " + std::to_string(status));
    auto p = post_now(settings, url, "", "x");
    ASSERT_FALSE(p);
    EXPECT_TRUE(p.error().starts_with("WEBPost " + url + ": ")) << p.error();
  }
  for (std::string url : {"file:///etc/passwd", "ftp://127.0.0.1/x", "gopher://127.0.0.1/", "not a url"}) {
    auto r = get_now(settings, url);
    ASSERT_FALSE(r) << url;
    EXPECT_TRUE(r.error().starts_with("WEBGet " + url + ": ")) << r.error();
  }
  auto dead = get_now(settings, "http://127.0.0.1:1/");
  ASSERT_FALSE(dead);
  EXPECT_TRUE(dead.error().starts_with("WEBGet http://127.0.0.1:1/: ")) << dead.error();
}

TEST_F(Web, SlowBodyHitsTheTimeLimitWhileReading) {
  server.route("/slow", [](const HttpRequest&, HttpConn& c) { trickle(c); });
  // A head and then silence is a body that never comes, too.
  server.route("/mute", [](const HttpRequest&, HttpConn& c) {
    c.write("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n");
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  });
  for (std::string path : {"/slow", "/mute"}) {
    auto r = get_now(settings, server.url(path));
    ASSERT_FALSE(r) << path;
    EXPECT_TRUE(r.error().starts_with("WEBGet " + server.url(path) + ": reading body: ")) << r.error();
  }
}

TEST_F(Web, PostSendsBodyAndContentType) {
  server.route("/echo", [](const HttpRequest& q, HttpConn& c) { c.respond(200, q.header("Content-Type") + "|" + q.body); });
  struct Case { std::string type; std::string sent; };
  const Case cases[] = {{"", "application/x-www-form-urlencoded"}, {"application/json", "application/json"}, {"  ", ""}};
  for (const auto& c : cases) {
    auto r = post_now(settings, server.url("/echo"), c.type, "{\"a\":\"\xC3\xA4\"}");
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(*r, c.sent + "|{\"a\":\"\xC3\xA4\"}") << "[" << c.type << "]";
  }
  int before = server.requests();
  auto bad = post_now(settings, server.url("/echo"), "text/plain\r\nX-Injected: 1", "x");
  ASSERT_FALSE(bad);
  EXPECT_TRUE(bad.error().starts_with("WEBPost " + server.url("/echo") + ": ")) << bad.error();
  EXPECT_EQ(server.requests(), before) << "nothing sent";
}

TEST_F(Web, OnlineCheckTakesAnyAnswerAndFailsQuietly) {
  std::string method;
  server.route("/", [&](const HttpRequest& q, HttpConn& c) {
    method = q.method;
    c.respond(500, "");
  });
  settings.online_url = server.url("/");
  EXPECT_TRUE(run(misc::is_halvec_online(settings)));
  EXPECT_EQ(method, "HEAD");
  settings.online_url = "http://127.0.0.1:1/";
  EXPECT_FALSE(run(misc::is_halvec_online(settings)));
  settings.online_url = "file:///";
  EXPECT_FALSE(run(misc::is_halvec_online(settings)));
}

TEST(DownloadDestination, StaysInsideTheApplicationFolder) {
  const fs::path app = "/opt/app";
  struct Case { const char* dest; const char* want; };
  const Case cases[] = {
      {"plugins/a.zip", "/opt/app/plugins/a.zip"},
      {"//\\plugins/a.zip", "/opt/app/plugins/a.zip"},
      {"./x/./y.bin", "/opt/app/./x/./y.bin"},
      {"sub\\file.txt", "/opt/app/sub/file.txt"},
      {"", "/opt/app"},
      {"../x", nullptr},
      {"a/../b", nullptr},
      {"a\\..\\b", nullptr},
      {"a/..", nullptr},
      {"C:\\x", nullptr},
      {"c:x", nullptr},
  };
  for (const auto& c : cases) {
    auto got = misc::download_destination(app, c.dest);
    if (!c.want) EXPECT_FALSE(got) << c.dest;
    else EXPECT_EQ(got, fs::path(c.want)) << c.dest;
  }
}

TEST_F(Web, DownloadReportsProgressPerChunkAndMovesTheFileIntoPlace) {
  server.route("/known", [](const HttpRequest&, HttpConn& c) {
    chunked_answer(c, 2000, {std::string(500, 'a'), std::string(1000, 'b'), std::string(500, 'c')});
  });
  server.route("/unknown", [](const HttpRequest&, HttpConn& c) { chunked_answer(c, -1, {"12345", "678"}); });
  auto got = download("/known", "/new/dir/file.bin");
  std::vector<json> want = {record(500, 2000, 25, "download in progress"), record(1500, 2000, 75, "download in progress"),
                            record(2000, 2000, 100, "download in progress"), record(2000, 2000, 100, "download complete")};
  EXPECT_EQ(got, want);
  EXPECT_EQ(slurp(roots.app / "new/dir/file.bin"), std::string(500, 'a') + std::string(1000, 'b') + std::string(500, 'c'));

  got = download("/unknown", "u.txt");
  want = {record(5, 0, 0, "download in progress"), record(8, 0, 0, "download in progress"), record(8, 8, 100, "download complete")};
  EXPECT_EQ(got, want);
  EXPECT_EQ(files(), (std::vector<std::string>{"new/dir/file.bin", "u.txt"}));
}

TEST_F(Web, FailedDownloadsLeaveNoPartialFileAndKeepTheOldOne) {
  server.route("/404", [](const HttpRequest&, HttpConn& c) { c.respond(404, "missing"); });
  server.route("/empty", [](const HttpRequest&, HttpConn& c) { c.respond(200, ""); });
  server.route("/cut", [](const HttpRequest&, HttpConn& c) { chunked_answer(c, 1000, {std::string(500, 'z')}); });
  server.route("/big", [](const HttpRequest&, HttpConn& c) { chunked_answer(c, -1, {std::string(300, 'q'), std::string(300, 'q')}); });
  server.route("/slow", [](const HttpRequest&, HttpConn& c) { trickle(c); });
  std::ofstream(roots.app / "keep.bin") << "old";
  settings.download_max_bytes = 500;
  const json failed = record(0, 0, 0, "download failed");
  for (const char* path : {"/404", "/empty", "/cut", "/big", "/slow"}) {
    auto got = download(path, "keep.bin");
    ASSERT_FALSE(got.empty()) << path;
    EXPECT_EQ(got.back(), failed) << path;
    for (size_t i = 0; i + 1 < got.size(); ++i) EXPECT_EQ(got[i]["status"], "download in progress") << path;
    EXPECT_EQ(slurp(roots.app / "keep.bin"), "old") << path;
    EXPECT_EQ(files(), std::vector<std::string>{"keep.bin"}) << path;
  }
  EXPECT_EQ(download("/404", "fresh/dir/new.bin"), std::vector<json>{failed});
  EXPECT_EQ(download("/empty", "fresh/dir/new.bin"), std::vector<json>{failed});
  EXPECT_FALSE(fs::exists(roots.app / "fresh")) << "a failed request creates no folder";
  EXPECT_EQ(download("/known", "../escape.bin"), std::vector<json>{failed});
  EXPECT_EQ(files(), std::vector<std::string>{"keep.bin"});
}

TEST_F(Web, DownloadCommandAnswersNullAndUsesThePageChannel) {
  server.route("/f", [](const HttpRequest&, HttpConn& c) { c.respond(200, "data"); });
  runtime::start(2);
  commands::CommandTable table;
  misc::register_commands(table);
  States states;
  states.manage(std::make_shared<paths::Roots>(roots));
  states.manage(std::make_shared<misc::WebSettings>(settings));
  auto rec = std::make_shared<Recorder>();
  auto run = [&](json args) {
    commands::Invocation inv;
    inv.name = "download_file";
    inv.args = std::move(args);
    inv.states = &states;
    inv.make_channel = [&](const json& ref) -> host::ChannelPtr { return ref.contains("__channel__") ? rec : nullptr; };
    std::promise<commands::Result> p;
    table.invoke(std::move(inv), [&](commands::Result r) { p.set_value(std::move(r)); });
    return p.get_future().get();
  };
  auto r = run({{"url", server.url("/f")}, {"dest", "d/x"}, {"onProgress", {{"__channel__", 1}}}});
  ASSERT_TRUE(r);
  EXPECT_EQ(*r, json(nullptr));
  EXPECT_EQ(rec->messages.back(), record(4, 4, 100, "download complete"));
  r = run({{"url", server.url("/f")}, {"dest", ".."}, {"onProgress", {{"__channel__", 1}}}});
  EXPECT_EQ(*r, json(nullptr));
  EXPECT_EQ(rec->messages.back(), record(0, 0, 0, "download failed"));
  EXPECT_FALSE(run({{"url", server.url("/f")}, {"dest", "x"}}));
}

namespace {

struct OpenerHost : host::Host {
  std::vector<std::string> opened;
  bool fail = false;
  void emit(const std::string&, const json&) override {}
  void emit_to(const std::string&, const std::string&, const json&) override {}
  void exit(int) override {}
  void on_main(std::function<void()> fn) override { fn(); }
  std::expected<void, std::string> open_url(const std::string& url) override {
    if (fail) return std::unexpected(std::string("no handler"));
    opened.push_back(url);
    return {};
  }
};

}  // namespace

TEST(OpenBrowser, OpensOnlyWebAndMailAddressesAndExistingFolders) {
  OpenerHost host;
  const std::string folder = fs::temp_directory_path().string();
  struct Case { std::string url; bool opened; };
  const Case cases[] = {
      {"https://example.org/help", true}, {"HTTP://example.org", true}, {"mailto:someone@example.org", true},
      {folder, true},                     {"file:///etc/passwd", false}, {"javascript:alert(1)", false},
      {"/no/such/folder", false},         {"/etc/passwd", false},        {"relative/folder", false},
      {"ssh://host", false},              {"", false},
  };
  for (const auto& c : cases) {
    host.opened.clear();
    auto r = misc::open_browser(&host, c.url);
    EXPECT_EQ(r.has_value(), c.opened) << c.url;
    EXPECT_EQ(host.opened, c.opened ? std::vector<std::string>{c.url} : std::vector<std::string>{}) << c.url;
    if (!r) {
      EXPECT_TRUE(r.error().starts_with("openBrowser: ")) << r.error();
    }
  }
  host.fail = true;
  auto r = misc::open_browser(&host, "https://example.org");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "openBrowser: no handler");
}

// The voice-control QR page is written into the storage folder's cache/: a regular file directly inside
// it opens, through no link; a folder still opens by the folder rule.
TEST(OpenBrowser, OpensARegularFileDirectlyInsideTheCacheFolder) {
  testing_support::TempDir dir("open_browser");
  ASSERT_FALSE(dir.path.empty());
  const fs::path storage = dir.path / "storage", cache = storage / "cache";
  fs::create_directories(cache / "sub");
  fs::create_directories(cache / "folder.html");
  { std::ofstream(cache / "voice_control_qr.html") << "<p>QR</p>"; }
  { std::ofstream(cache / "sub" / "deeper.html") << "x"; }
  { std::ofstream(storage / "outside.html") << "x"; }
  fs::create_symlink(storage / "outside.html", cache / "link-out.html");
  fs::create_symlink(cache / "voice_control_qr.html", cache / "link-in.html");
  fs::create_symlink(cache / "gone.html", cache / "dangling.html");
  fs::create_directory_symlink(cache, storage / "cache-link");
  // a storage folder whose cache/ is itself a link to a real folder
  const fs::path other = dir.path / "other";
  fs::create_directories(dir.path / "real-cache");
  fs::create_directories(other);
  { std::ofstream(dir.path / "real-cache" / "page.html") << "x"; }
  fs::create_directory_symlink(dir.path / "real-cache", other / "cache");

  struct Case { const char* name; fs::path url; fs::path cache; bool page; bool opened; };
  const Case cases[] = {
      {"the page", cache / "voice_control_qr.html", cache, true, true},
      {"a link out of the folder", cache / "link-out.html", cache, false, false},
      {"a link to the page", cache / "link-in.html", cache, false, false},
      {"a dangling link", cache / "dangling.html", cache, false, false},
      {"a missing file", cache / "missing.html", cache, false, false},
      {"a .. step out", cache / ".." / "outside.html", cache, false, false},
      {"a .. step back in", cache / "sub" / ".." / "voice_control_qr.html", cache, false, false},
      {"a . step", cache / "." / "voice_control_qr.html", cache, false, false},
      {"a file in a sub-folder", cache / "sub" / "deeper.html", cache, false, false},
      {"a file beside the folder", storage / "outside.html", cache, false, false},
      {"the page through a link to the folder", storage / "cache-link" / "voice_control_qr.html", cache, false, false},
      {"a cache folder that is a link", other / "cache" / "page.html", other / "cache", false, false},
      {"no cache folder named", cache / "voice_control_qr.html", fs::path(), false, false},
      {"a relative cache folder", fs::path("cache/voice_control_qr.html"), fs::path("cache"), false, false},
      // not a page, but still a folder: the folder rule opens it
      {"a folder named like a file", cache / "folder.html", cache, false, true},
  };
  OpenerHost host;
  for (const auto& c : cases) {
    host.opened.clear();
    EXPECT_EQ(misc::is_cached_page(c.url, c.cache), c.page) << c.name;
    auto r = misc::open_browser(&host, c.url.string(), c.cache);
    EXPECT_EQ(r.has_value(), c.opened) << c.name;
    EXPECT_EQ(host.opened, c.opened ? std::vector<std::string>{c.url.string()} : std::vector<std::string>{}) << c.name;
  }

  // the command names the storage folder's cache/ from the program folders
  runtime::start(2);
  commands::CommandTable table;
  misc::register_commands(table);
  States states;
  auto roots = std::make_shared<paths::Roots>();
  roots->storage = storage;
  states.manage(roots);
  const auto command = [&](const fs::path& url, States* with) {
    host.opened.clear();
    std::promise<commands::Result> done;
    commands::Invocation inv;
    inv.name = "open_browser";
    inv.args = json{{"url", url.string()}};
    inv.states = with;
    inv.host = &host;
    EXPECT_TRUE(table.invoke(std::move(inv), [&](commands::Result r) { done.set_value(std::move(r)); }));
    return done.get_future().get();
  };
  EXPECT_TRUE(command(cache / "voice_control_qr.html", &states));
  EXPECT_EQ(host.opened, std::vector<std::string>{(cache / "voice_control_qr.html").string()});
  EXPECT_FALSE(command(cache / "link-in.html", &states));
  EXPECT_TRUE(host.opened.empty());
  EXPECT_FALSE(command(cache / "voice_control_qr.html", nullptr)) << "without the program folders no file opens";
}

#include "tls_fixture.h"

TEST(WebTls, CertificatesAreCheckedForRequestsAndDownloads) {
  auto ca = test_support::TestCa::make();
  ASSERT_TRUE(ca);
  test_support::HttpServer server([](test_support::Connection& c) { c.write(test_support::http_response(200, "secure")); },
                                  ca->cert_file, ca->key_file);
  misc::WebSettings settings;
  settings.request_timeout = std::chrono::milliseconds(3000);
  const std::string url = server.base_url() + "/x";
  auto untrusted = get_now(settings, url);
  ASSERT_FALSE(untrusted) << "a certificate no trusted authority signed is refused";
  EXPECT_TRUE(untrusted.error().starts_with("WEBGet " + url + ": ")) << untrusted.error();
  settings.online_url = server.base_url() + "/";
  EXPECT_FALSE(run(misc::is_halvec_online(settings)));

  settings.ca_file = ca->ca_file.string();
  EXPECT_EQ(get_now(settings, url), "secure");
  EXPECT_TRUE(run(misc::is_halvec_online(settings)));
  test_support::TempDir dir;
  paths::Roots roots;
  roots.app = dir.path();
  auto rec = std::make_shared<Recorder>();
  run(misc::download_file(settings, roots, url, "s.txt", rec));
  EXPECT_EQ(rec->messages.back(), record(6, 6, 100, "download complete"));
}
