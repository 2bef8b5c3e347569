/*
 * Drives the updater from working out the package address, through an HTTPS download from a local
 * server, to installing the package in a temp folder. A Copy holds the folders and settings; the
 * download fixture puts a server, command table and states around one, while the install fixture
 * starts with a package and its checksum in place. Download tests go through the command table,
 * install tests call updater::install_update directly. The recording host catches restart and exit
 * requests, which tests wait for instead of the process ending. Settings for a download have to be
 * set before the fixture's first command, which copies them.
 */
#include "updater.h"

#include "commands.h"
#include "fake_channel.h"
#include "runtime.h"
#include "tls_fixture.h"
#include "ui_assets.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <sys/resource.h>

#include <condition_variable>
#include <csignal>
#include <fstream>
#include <future>
#include <thread>

namespace fs = std::filesystem;
using nlohmann::json;
using namespace std::chrono_literals;
using test_support::Connection;
using test_support::http_response;

namespace {

// A file that can't be opened reads as an empty string, the same as an empty file. The installer
// test relies on this when it polls for a file that may not exist yet.
std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The stream is a temporary, so it is flushed and closed at the end of the statement and the text
// can be read back as soon as this returns.
void write_file(const fs::path& p, std::string_view text) {
  std::ofstream(p, std::ios::binary | std::ios::trunc) << text;
}

std::string sha256_hex(std::string_view data) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_Digest(data.data(), data.size(), md, &len, EVP_sha256(), nullptr);
  std::string hex;
  // Two digits for each byte keep leading zeros: the byte 10 becomes "0a", and the 32 bytes give
  // 64 lower-case characters.
  for (unsigned int i = 0; i < len; ++i) hex += fmt::format("{:02x}", md[i]);
  return hex;
}

// Records what the updater asks of the desktop.
class RecordingHost : public host::Host {
 public:
  void emit(const std::string&, const json&) override {}
  void emit_to(const std::string&, const std::string&, const json&) override {}
  // Runs the function at once on the calling thread, as there is no main loop here to post it to.
  void on_main(std::function<void()> fn) override { fn(); }
  void exit(int status) override { record(fmt::format("exit {}", status)); }
  void restart(const std::string& executable) override { record("restart " + executable); }
  // The first action, waiting up to the limit; "" when none came.
  std::string wait_action(std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    // The condition is tested before the first wait, so an action recorded earlier returns at
    // once; a wake-up without an action goes on waiting until the limit.
    cv_.wait_for(lock, limit, [&] { return !actions_.empty(); });
    // The action stays in the list, so a later call gives the same first action again rather than
    // the next one.
    return actions_.empty() ? "" : actions_.front();
  }

 private:
  void record(std::string a) {
    // The lock lets another thread record an action while the test thread waits in wait_action.
    std::lock_guard lock(mutex_);
    actions_.push_back(std::move(a));
    cv_.notify_all();
  }
  std::mutex mutex_;
  std::condition_variable cv_;
  std::vector<std::string> actions_;
};

// A portable copy in a temp folder: app/halvec-manager (mode 0755), the cache in cache/.
struct Copy {
  // Has to stay the first member: the paths below are initialised from it in the order of
  // declaration, each from those above.
  test_support::TempDir root;
  fs::path exe = root.path() / "app" / "halvec-manager";
  fs::path cache = root.path() / "cache";
  fs::path updates = cache / "updates";
  updater::Settings settings;
  Copy() {
    fs::create_directories(exe.parent_path());
    write_file(exe, "OLD BUILD");
    fs::permissions(exe, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                             fs::perms::others_read | fs::perms::others_exec);
    // The lambda keeps its own copy of the path, so settings copied out of this object don't refer
    // back to it.
    settings.executable_path = [p = exe] { return std::optional<fs::path>(p); };
    settings.cache_dir = cache;
    settings.restart_delay = 20ms;
    settings.stall_timeout = 1000ms;
  }
  // Makes this an installed copy by declaring its own folder a system prefix; no file is moved.
  // Call it before the settings are used or copied.
  void make_installed() { settings.system_prefixes = {exe.parent_path()}; }
};

updater::AssetReader assets_with(std::optional<std::string> text, std::string key = "/info/update.json") {
  // Text and key are captured by value, so the reader can outlive the arguments. It answers one
  // key; with no text even that key is missing, which is how the missing asset row works.
  return [text, key](std::string_view k) -> std::optional<std::string> {
    if (k == key) return text;
    return std::nullopt;
  };
}

std::string update_json(const std::string& url) {
  return json::object({{"url", url}, {"filePrefix", "halvec-manager"}, {"oem", "halvec"}}).dump();
}

}  // namespace

TEST(UpdateTarget, NamesThePackageOfThisCopy) {
  struct Case {
    const char* name;
    std::optional<std::string> asset;
    std::string key = "/info/update.json";
    int kind = 0;  // 0 portable, 1 under a system prefix, 2 executable unknown
    // An empty error marks a row that should succeed, where file and url are compared; otherwise
    // the error has to match in full.
    std::string file, url, error;
  };
  // The base ends in three slashes, yet the rows that use it expect a single one before
  // linux-x86_64.
  const std::string dl = R"({"url":"https://h.test/dl///","filePrefix":"p"})";
  const Case cases[] = {
      {"portable, trailing slashes", dl, "/info/update.json", 0, "p.AppImage", "https://h.test/dl/linux-x86_64/p.AppImage", ""},
      {"installed under a system prefix", dl, "/info/update.json", 1, "p.deb", "https://h.test/dl/linux-x86_64/p.deb", ""},
      {"executable unknown counts as installed", dl, "/info/update.json", 2, "p.deb", "https://h.test/dl/linux-x86_64/p.deb", ""},
      {"found under the relative key", dl, "info/update.json", 0, "p.AppImage", "https://h.test/dl/linux-x86_64/p.AppImage", ""},
      {"missing asset", std::nullopt, "/info/update.json", 0, "", "", "info/update.json is not in the bundle"},
      {"top-level array", "[1]", "/info/update.json", 0, "", "", "info/update.json: no url"},
      {"url not a string", R"({"url":5,"filePrefix":"p"})", "/info/update.json", 0, "", "", "info/update.json: no url"},
      {"no filePrefix", R"({"url":"https://h.test/dl"})", "/info/update.json", 0, "", "", "info/update.json: no filePrefix"},
  };
  for (const auto& c : cases) {
    Copy copy;
    if (c.kind == 1) copy.make_installed();
    if (c.kind == 2) copy.settings.executable_path = [] { return std::optional<fs::path>(); };
    auto t = updater::update_target(assets_with(c.asset, c.key), copy.settings);
    if (c.error.empty()) {
      // ASSERT ends the test here, so the lines below never read a value that isn't there. The
      // streamed t.error() is evaluated only when the assertion fails, which is when an error
      // exists.
      ASSERT_TRUE(t.has_value()) << c.name << ": " << t.error();
      EXPECT_EQ(t->file, c.file) << c.name;
      EXPECT_EQ(t->url, c.url) << c.name;
    } else {
      ASSERT_FALSE(t.has_value()) << c.name;
      EXPECT_EQ(t.error(), c.error) << c.name;
    }
  }
  Copy copy;
  // Malformed JSON has to come back as an error, not an exception. Only the prefix naming the file
  // is compared, which leaves the wording after it free.
  auto bad = updater::update_target(assets_with("{nope"), copy.settings);
  ASSERT_FALSE(bad.has_value());
  EXPECT_TRUE(bad.error().starts_with("info/update.json: ")) << bad.error();
}

TEST(UpdateTarget, TheUpdateUrlSettingReplacesOnlyTheUrlOfTheUpdateSource) {
  const std::string shipped = R"({"url":"https://h.test/dl","manifest":"version.json","filePrefix":"p","timeout":15000})";
  // Holds shipped by reference, so that string has to outlive the provider and whatever wraps it.
  ui_assets::Provider embedded = [&](std::string_view key) -> std::optional<std::string> {
    if (key == "/info/update.json") return shipped;
    if (key == "/info/info.json") return std::string(R"({"url":"kept"})");
    if (key == "/info/broken.json") return std::string("{nope");
    return std::nullopt;
  };
  struct Case {
    const char* name;
    std::string setting, key;
    std::optional<std::string> url;  // the url the answer holds; nothing: answered as embedded
  };
  const Case cases[] = {
      {"no setting: as shipped", "", "/info/update.json", std::nullopt},
      {"setting: the url replaced", "http://127.0.0.1:9/u", "/info/update.json", "http://127.0.0.1:9/u"},
      {"setting: another file untouched", "http://127.0.0.1:9/u", "/info/info.json", std::nullopt},
  };
  for (const auto& c : cases) {
    auto get = updater::with_update_url(embedded, c.setting);
    auto answer = get(c.key);
    ASSERT_TRUE(answer.has_value()) << c.name;
    // Without an expected url the answer has to equal the embedded text byte for byte, so a
    // document that is parsed and written out again with other spacing would fail.
    if (!c.url) {
      EXPECT_EQ(*answer, *embedded(c.key)) << c.name;
      continue;
    }
    // The ordered type is needed for the key order check below: plain nlohmann::json sorts its
    // keys, so filePrefix would come first whatever the text said.
    auto doc = nlohmann::ordered_json::parse(*answer);
    EXPECT_EQ(doc["url"], *c.url) << c.name;
    EXPECT_EQ(doc["manifest"], "version.json") << c.name;
    EXPECT_EQ(doc["timeout"], 15000) << c.name;
    EXPECT_EQ(doc.begin().key(), "url") << c.name << ": keys keep their order";
  }
  auto get = updater::with_update_url(embedded, "http://127.0.0.1:9/u");
  // Replacing the url neither invents a document for a missing key nor touches one that doesn't
  // parse; both come through as the embedded provider gives them.
  EXPECT_FALSE(get("/info/missing.json").has_value());
  EXPECT_EQ(get("/info/broken.json").value(), "{nope");

  // The package address follows the setting.
  Copy copy;
  // The reader asks the wrapped provider, so the address below joins the url from the setting with
  // the filePrefix p from the shipped document.
  updater::AssetReader reader = [&](std::string_view key) { return get(key); };
  auto t = updater::update_target(reader, copy.settings);
  ASSERT_TRUE(t.has_value()) << t.error();
  EXPECT_EQ(t->url, "http://127.0.0.1:9/u/linux-x86_64/p.AppImage");
}

TEST(UpdateTarget, AnImageCountsOnlyWhenThisProcessRunsFromItsMount) {
  struct Case {
    const char* name;
    const char* appimage;
    // A null pointer stands for a variable that isn't set. The image path is expected only if self
    // lies inside this folder, compared by whole path parts: /tmp/.mount_xy begins with the text
    // /tmp/.mount_x but is a different folder.
    const char* appdir;
    std::string self;
    std::optional<std::string> want;
  };
  const Case cases[] = {
      {"running from the image's mount", "/home/u/Apps/h.AppImage", "/tmp/.mount_h1", "/tmp/.mount_h1/usr/bin/halvec-manager",
       "/home/u/Apps/h.AppImage"},
      {"inherited from an image that started us", "/home/u/Apps/other.AppImage", "/tmp/.mount_o2", "/usr/bin/halvec-manager",
       "/usr/bin/halvec-manager"},
      {"APPIMAGE without APPDIR", "/home/u/Apps/other.AppImage", nullptr, "/usr/bin/halvec-manager", "/usr/bin/halvec-manager"},
      {"a sibling folder is not inside", "/a.AppImage", "/tmp/.mount_x", "/tmp/.mount_xy/usr/bin/h", "/tmp/.mount_xy/usr/bin/h"},
      {"nothing known", nullptr, nullptr, "", std::nullopt},
  };
  for (const auto& c : cases) {
    auto got = updater::running_executable(c.appimage, c.appdir, c.self);
    // Both sides become optional strings, so an answer of nothing compares equal to nullopt
    // without reading a path.
    EXPECT_EQ(got ? std::optional<std::string>(got->string()) : std::nullopt, c.want) << c.name;
  }
}

TEST(UpdateTarget, CurrentVersionAnswersAndRemovesTheMovedAsideExecutableOfAPortableCopy) {
  for (bool installed : {false, true}) {
    Copy copy;
    if (installed) copy.make_installed();
    fs::path old = updater::moved_aside_path(copy.exe);
    EXPECT_EQ(old.filename(), "halvec-manager.old");
    write_file(old, "PREVIOUS");
    auto info = updater::current_update_info(assets_with(R"({"url":"https://h.test/dl/","filePrefix":"p"})"), copy.settings);
    ASSERT_TRUE(info.has_value()) << info.error();
    std::string file = installed ? "p.deb" : "p.AppImage";
    // The whole text is compared, so the order of the keys is checked too. Doubled braces are
    // fmt's way to write a literal brace, and {0} puts the same file name in twice.
    EXPECT_EQ(info->dump(), fmt::format(R"({{"version":"7.4.2","platform":"linux-x86_64","file":"{0}",)"
                                        R"("url":"https://h.test/dl/linux-x86_64/{0}","installable":true}})",
                                        file));
    // The expected value is the flag itself: an installed copy keeps the old file, a portable one
    // has lost it once the call returns.
    EXPECT_EQ(fs::exists(old), installed) << (installed ? "installed" : "portable");
  }
}

// ---- download ----

namespace {

// Where a portable copy ends up from the base /dl/ and the prefix in update_json. The server
// answers this path and the same path with .sha256; other requests get 404.
constexpr const char* kPackagePath = "/dl/linux-x86_64/halvec-manager.AppImage";

// Serves a package over HTTPS and runs the updater's commands against it. Set package, checksum
// and settings before the first command. The server is declared after the certificate authority
// because its initialiser reads the authority's file paths.
struct DownloadFixture {
  std::unique_ptr<test_support::TestCa> ca = test_support::TestCa::make();
  Copy copy;
  std::function<void(Connection&)> package;  // the package's answer
  std::string checksum;                       // the ".sha256" answer's body; "" answers 404
  test_support::HttpServer server{[this](Connection& c) {
                                    if (c.path() == std::string(kPackagePath) + ".sha256") {
                                      // With no checksum set the server answers 404, and a
                                      // download still has to succeed: a missing sum becomes an
                                      // error at install.
                                      c.write(checksum.empty() ? http_response(404, "") : http_response(200, checksum));
                                    } else if (c.path() == kPackagePath && package) {
                                      package(c);
                                    } else {
                                      c.write(http_response(404, "no"));
                                    }
                                  },
                                  ca->cert_file, ca->key_file};
  commands::CommandTable table;
  States states;
  // The same object the commands get through states, so tests can read busy while a download runs.
  std::shared_ptr<updater::UpdaterState> state = std::make_shared<updater::UpdaterState>();
  RecordingHost host;

  DownloadFixture() {
    runtime::start(4);
    copy.settings.ca_file = ca->ca_file;
    updater::register_commands(table);
    states.manage(state);
    set_url(server.base_url() + "/dl/");
  }
  std::string update_text;
  // The asset reader looks at update_text when it is asked, not when it is registered. One
  // registration is therefore enough, and a later call only has to change the text.
  void set_url(const std::string& url) {
    update_text = update_json(url);
    if (!states.try_get<ui_assets::UiAssets>())
      states.manage(std::make_shared<ui_assets::UiAssets>([this](std::string_view key) -> std::optional<std::string> {
        if (key == "/info/update.json") return update_text;
        return std::nullopt;
      }));
  }
  // Runs a command and waits for its answer.
  commands::Result call(const std::string& name, json args = json::object(),
                        std::shared_ptr<test_support::RecordingChannel> channel = nullptr) {
    // Waits without a time limit, so a command that never answers hangs the test instead of
    // failing it.
    auto f = start(name, std::move(args), std::move(channel));
    return f.get();
  }
  std::future<commands::Result> start(const std::string& name, json args,
                                      std::shared_ptr<test_support::RecordingChannel> channel = nullptr) {
    // The settings are copied at the first command of the fixture; changes to copy.settings after
    // that don't reach the commands.
    if (!states.try_get<updater::Settings>()) states.manage(std::make_shared<updater::Settings>(copy.settings));
    // Shared with the callback, because the answer may arrive after this function has returned.
    // The callback may run once only: a second set_value throws.
    auto done = std::make_shared<std::promise<commands::Result>>();
    commands::Invocation inv;
    inv.name = name;
    inv.args = std::move(args);
    inv.states = &states;
    inv.host = &host;
    // Ignores the argument and hands out the test's own channel, so the id in progress_args
    // doesn't choose one. It is null for calls made without a channel, such as update_cancel.
    inv.make_channel = [channel](const json&) -> host::ChannelPtr { return channel; };
    auto f = done->get_future();
    EXPECT_TRUE(table.invoke(std::move(inv), [done](commands::Result r) { done->set_value(std::move(r)); }));
    return f;
  }
  json progress_args() const { return json::object({{"onProgress", json::object({{"__channel__", 7}})}}); }
  size_t files_in_updates() const {
    size_t n = 0;
    // With an error code a missing folder counts as zero files instead of throwing. Every entry
    // counts, so a partial download or a stray checksum file shows up too.
    std::error_code ec;
    for (auto it = fs::directory_iterator(copy.updates, ec); !ec && it != fs::directory_iterator(); ++it) ++n;
    return n;
  }
};

// Writes the head and then the body in pieces with a pause between them.
void paced(Connection& c, size_t pieces, size_t piece_size, std::chrono::milliseconds pause, bool length = true) {
  std::string head = "HTTP/1.1 200 OK\r\nConnection: close\r\n";
  if (length) head += fmt::format("Content-Length: {}\r\n", pieces * piece_size);
  c.write(head + "\r\n");
  for (size_t i = 0; i < pieces; ++i) {
    // The letters run from a to z and start over, so five pieces of one byte read "abcde". A
    // failed write means the client has gone, as after a cancel, and ends the sending early.
    if (!c.write(std::string(piece_size, static_cast<char>('a' + i % 26)))) return;
    std::this_thread::sleep_for(pause);
  }
}

}  // namespace

TEST(UpdateDownload, OutcomesAndTheirTexts) {
  struct Case {
    const char* name;
    std::function<void(Connection&)> package;
    std::string error;  // "" for a complete download
    std::string body;   // the file's content when complete
  };
  // An announced length of 0 that is met exactly still counts as incomplete, hence the 0/0 row.
  const Case cases[] = {
      {"no announced length", [](Connection& c) { c.write(http_response(200, "abc", false)); }, "", "abc"},
      {"empty body with length 0", [](Connection& c) { c.write(http_response(200, "")); }, "incomplete download (0/0)", ""},
      {"connection cut after 500 of 1000",
       [](Connection& c) { c.write("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n" + std::string(500, 'x')); },
       "incomplete download (500/1000)", ""},
      {"not found", [](Connection& c) { c.write(http_response(404, "gone")); }, "HTTP status 404", ""},
      {"nothing after the head",
       [](Connection& c) {
         c.write("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n");
         // Keeps the connection open for twice the 1000 ms stall limit, so the client has to
         // notice the silence itself; an earlier close would look like a cut connection.
         std::this_thread::sleep_for(2000ms);
       },
       "download stalled", ""},
  };
  for (const auto& k : cases) {
    DownloadFixture f;
    f.package = k.package;
    fs::create_directories(f.copy.updates);
    // Stands for a package from an earlier update. It has to be gone after each outcome, failed
    // downloads included.
    write_file(f.copy.updates / "halvec-manager-older.AppImage", "older package");
    auto channel = std::make_shared<test_support::RecordingChannel>();
    auto r = f.call("update_download", f.progress_args(), channel);
    // The flag has to be down by the time the answer arrives, or a caller that retries at once
    // would be refused.
    EXPECT_FALSE(f.state->busy.load()) << k.name;
    EXPECT_FALSE(fs::exists(f.copy.updates / "halvec-manager-older.AppImage")) << k.name;
    if (k.error.empty()) {
      ASSERT_TRUE(r.has_value()) << k.name << ": " << r.error();
      fs::path file = r->get<std::string>();
      EXPECT_EQ(file, f.copy.updates / "halvec-manager.AppImage");
      EXPECT_EQ(read_file(file), k.body) << k.name;
      auto messages = channel->messages();
      ASSERT_GE(messages.size(), 2u) << k.name;
      // The one successful row announces no length, so total stays 0 and progress -1 throughout,
      // while downloaded ends at the 3 bytes of "abc".
      EXPECT_EQ(messages.front(), R"({"downloaded":0,"progress":-1,"total":0})") << k.name;
      EXPECT_EQ(messages.back(), R"({"downloaded":3,"progress":-1,"total":0})") << k.name;
    } else {
      ASSERT_FALSE(r.has_value()) << k.name;
      EXPECT_TRUE(r.error().starts_with(k.error)) << k.name << ": " << r.error();
      EXPECT_EQ(f.files_in_updates(), 0u) << k.name << ": no file is left";
    }
  }
}

// A stall is a time without any byte: data that keeps coming, however slowly, within the stall time is no stall.
TEST(UpdateDownload, SlowDataWithinTheStallTimeIsNoStall) {
  DownloadFixture f;
  // The last of the five bytes is sent about 6 s after the first, three times this limit. A timer
  // over the whole download would fail here; one that starts again with each byte passes.
  f.copy.settings.stall_timeout = 2000ms;
  f.package = [](Connection& c) { paced(c, 5, 1, 1500ms); };  // under a byte a second, never 2 s without one
  auto r = f.call("update_download", f.progress_args(), std::make_shared<test_support::RecordingChannel>());
  ASSERT_TRUE(r.has_value()) << r.error();
  EXPECT_EQ(read_file(r->get<std::string>()), "abcde");
}

TEST(UpdateDownload, OnlyVerifiedHttpsIsAccepted) {
  test_support::HttpServer plain([](Connection& c) { c.write(http_response(200, "code")); });
  for (bool use_plain : {true, false}) {
    DownloadFixture f;
    f.package = [](Connection& c) { c.write(http_response(200, "code")); };
    // Changing the url or the authority file works here because the settings are first copied by
    // the call below.
    if (use_plain) f.set_url(plain.base_url() + "/dl");
    else f.copy.settings.ca_file.clear();  // the test authority is not trusted
    auto r = f.call("update_download", f.progress_args(), std::make_shared<test_support::RecordingChannel>());
    ASSERT_FALSE(r.has_value()) << (use_plain ? "plain http" : "untrusted certificate");
    EXPECT_EQ(f.files_in_updates(), 0u);
  }
  // No connection at all: the plain address has to be refused before anything is sent, not after
  // an answer has come back.
  EXPECT_EQ(plain.connections(), 0);
}

TEST(UpdateDownload, ProgressIsPacedAndFramedByTheFirstAndLastRecords) {
  DownloadFixture f;
  f.copy.settings.progress_interval = 250ms;
  // Announces 60 times 100 bytes, 6000 in all, and takes at least 600 ms, long enough for paced
  // records to fall due between the first and the last.
  f.package = [](Connection& c) { paced(c, 60, 100, 10ms); };
  auto channel = std::make_shared<test_support::RecordingChannel>();
  auto started = std::chrono::steady_clock::now();
  auto r = f.call("update_download", f.progress_args(), channel);
  auto elapsed = std::chrono::steady_clock::now() - started;
  ASSERT_TRUE(r.has_value()) << r.error();
  auto messages = channel->messages();
  // Also guards the subtraction below, which would wrap round to a huge number with fewer than two
  // messages.
  ASSERT_GE(messages.size(), 2u);
  EXPECT_EQ(messages.front(), R"({"downloaded":0,"progress":0.0,"total":6000})");
  EXPECT_EQ(messages.back(), R"({"downloaded":6000,"progress":1.0,"total":6000})");
  // Besides the first and the last, at most one record per 250 ms.
  size_t paced_records = messages.size() - 2;
  // At 700 ms, for example, 700/250 gives 2 and the bound is 3, whereas a record for each piece
  // would make about 60. The measured time includes connecting, which can only loosen the bound.
  EXPECT_LE(paced_records, static_cast<size_t>(elapsed / 250ms) + 1) << messages.size();
  for (const auto& m : messages) EXPECT_EQ(json::parse(m)["total"], 6000);
}

TEST(UpdateDownload, CancelAndASecondCallWhileBusy) {
  DownloadFixture f;
  // Sends for at least 3 s, which leaves time for the refused call and the cancel while the
  // download still runs.
  f.package = [](Connection& c) { paced(c, 300, 100, 10ms); };
  auto channel = std::make_shared<test_support::RecordingChannel>();
  // A cancel while idle has no effect on the next download.
  EXPECT_EQ(f.call("update_cancel").value(), json(nullptr));
  auto first = f.start("update_download", f.progress_args(), channel);
  // The first progress record is the sign that the download is under way. Without this wait, up to
  // about 2 s, the second call could come first and be the one that runs.
  for (int i = 0; i < 400 && channel->messages().empty(); ++i) std::this_thread::sleep_for(5ms);
  ASSERT_FALSE(channel->messages().empty());
  auto second = f.call("update_download", f.progress_args(), std::make_shared<test_support::RecordingChannel>());
  ASSERT_FALSE(second.has_value());
  EXPECT_EQ(second.error(), "another download is running");
  // The refused call must not clear the flag that belongs to the first download.
  EXPECT_TRUE(f.state->busy.load());
  // The cancel itself answers null; the canceled download reports the outcome through its own
  // answer.
  EXPECT_EQ(f.call("update_cancel").value(), json(nullptr));
  auto r = first.get();
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), "CANCELED");
  EXPECT_FALSE(f.state->busy.load());
  EXPECT_EQ(f.files_in_updates(), 0u);
}

TEST(UpdateDownload, ASecondCallDoesNotDisturbTheFirst) {
  DownloadFixture f;
  f.package = [](Connection& c) { paced(c, 30, 100, 10ms); };
  // This is the sum of 100 bytes while the package has 3000, so a check made during the download
  // would fail this test.
  f.checksum = sha256_hex(std::string(100, 'a'));  // stored beside the package, checked only at install
  auto channel = std::make_shared<test_support::RecordingChannel>();
  auto first = f.start("update_download", f.progress_args(), channel);
  for (int i = 0; i < 400 && channel->messages().empty(); ++i) std::this_thread::sleep_for(5ms);
  auto second = f.call("update_download", f.progress_args(), std::make_shared<test_support::RecordingChannel>());
  EXPECT_EQ(second.error(), "another download is running");
  auto r = first.get();
  ASSERT_TRUE(r.has_value()) << r.error();
  // All 30 pieces of 100 bytes arrived, so the refused call neither cut the file short nor
  // replaced it.
  EXPECT_EQ(fs::file_size(r->get<std::string>()), 3000u);
  EXPECT_EQ(read_file(r->get<std::string>() + ".sha256"), f.checksum);
  EXPECT_FALSE(f.state->busy.load());
}

// ---- install ----

namespace {

// Starts where a finished download leaves off, with the package and its .sha256 file in the
// updates folder. A test then spoils one thing or installs as it stands.
struct InstallFixture {
  Copy copy;
  RecordingHost host;
  fs::path package = copy.updates / "halvec-manager.AppImage";
  // Its size matters to the failed copy test: 64 KiB is well past the 4096 bytes allowed there, so
  // the write breaks off partway.
  std::string content = "NEW BUILD " + std::string(64 * 1024, 'n');
  InstallFixture() {
    fs::create_directories(copy.updates);
    write_file(package, content);
    publish(sha256_hex(content));
  }
  void publish(const std::string& sum) {
    fs::path side = package;
    // The += operator extends the file name; /= would add a path part and look for a file inside
    // the package.
    side += ".sha256";
    write_file(side, sum + "  halvec-manager.AppImage\n");
  }
  std::expected<void, std::string> install(const std::string& path) {
    // Settings are handed over on each call, so unlike in the download fixture a test may change
    // them between two installs.
    return updater::install_update(host, copy.settings, path);
  }
  void expect_unchanged(const char* name) {
    EXPECT_EQ(read_file(copy.exe), "OLD BUILD") << name;
    EXPECT_FALSE(fs::exists(updater::moved_aside_path(copy.exe))) << name;
    // Waits five times the 20 ms restart delay, so an action that is merely late would still be
    // caught.
    EXPECT_EQ(host.wait_action(100ms), "") << name << ": no restart or exit";
  }
};

}  // namespace

TEST(UpdateInstall, RefusesWhatIsNotAVerifiedDownload) {
  struct Case {
    const char* name;
    // Receives the row's own fixture and may alter it before the install; its argument is
    // evaluated before install_update runs.
    std::function<std::string(InstallFixture&)> setup;  // answers the path to install
    std::string error;                                  // a prefix
  };
  const Case cases[] = {
      {"outside the updates folder",
       [](InstallFixture& f) {
         fs::path other = f.copy.root.path() / "halvec-manager.AppImage";
         // The copy has the right content but no checksum beside it. The expected error is about
         // the place, so the folder has to be checked before the sum.
         fs::copy_file(f.package, other);
         return other.string();
       },
       "not a downloaded installer"},
      {"the updates folder itself", [](InstallFixture& f) { return f.copy.updates.string(); }, "not a downloaded installer"},
      {"a link out of the folder",
       [](InstallFixture& f) {
         fs::path link = f.copy.updates / "link.AppImage";
         // The link itself lies in the updates folder but leads to the executable outside it, so
         // the test passes only if links are resolved before the folder is compared.
         fs::create_symlink(f.copy.exe, link);
         return link.string();
       },
       "not a downloaded installer"},
      {"a deleted file",
       [](InstallFixture& f) {
         fs::remove(f.package);
         return f.package.string();
       },
       "downloaded installer: No such file or directory"},
      {"no published SHA-256",
       [](InstallFixture& f) {
         fs::remove(f.package.string() + ".sha256");
         return f.package.string();
       },
       "update package halvec-manager.AppImage: no published SHA-256"},
      {"a different SHA-256",
       [](InstallFixture& f) {
         // Still a well-formed sum, so this row reaches the comparison instead of failing on a
         // missing value.
         f.publish(sha256_hex("something else"));
         return f.package.string();
       },
       "update package halvec-manager.AppImage: SHA-256 does not match the published value"},
  };
  for (const auto& c : cases) {
    InstallFixture f;
    auto r = f.install(c.setup(f));
    ASSERT_FALSE(r.has_value()) << c.name;
    EXPECT_TRUE(r.error().starts_with(c.error)) << c.name << ": " << r.error();
    f.expect_unchanged(c.name);
  }
}

TEST(UpdateInstall, PortableCopyIsReplacedKeepingItsModeThenRestarts) {
  InstallFixture f;
  // Reached through ".." inside the updates folder.
  fs::create_directories(f.copy.updates / "sub");
  // The folder sub has to exist, because the system resolves ".." by walking through it. The path
  // still ends inside the updates folder and has to be accepted.
  auto r = f.install((f.copy.updates / "sub" / ".." / "halvec-manager.AppImage").string());
  ASSERT_TRUE(r.has_value()) << r.error();
  EXPECT_EQ(read_file(f.copy.exe), f.content);
  // The old build stays beside the new one after a successful install; current_update_info removes
  // it later for a portable copy.
  EXPECT_EQ(read_file(updater::moved_aside_path(f.copy.exe)), "OLD BUILD");
  // The package was written as a plain file without execute permission, so this bit has to come
  // from the executable it replaced.
  EXPECT_NE(fs::status(f.copy.exe).permissions() & fs::perms::owner_exec, fs::perms::none);
  EXPECT_EQ(f.host.wait_action(5000ms), "restart " + f.copy.exe.string());
}

TEST(UpdateInstall, AFailedCopyPutsTheRunningExecutableBack) {
  // Built before the limit is lowered, because the fixture itself writes the 64 KiB package.
  InstallFixture f;
  // Writes beyond 4 KiB fail (EFBIG) while the limit holds; the package is 64 KiB.
  std::signal(SIGXFSZ, SIG_IGN);
  // Ignoring SIGXFSZ above turns the oversized write into an error code; by default the signal
  // would end the test process.
  rlimit saved{};
  ::getrlimit(RLIMIT_FSIZE, &saved);
  rlimit small = saved;
  // Lowers the soft limit alone. The hard limit is unchanged, so the process may raise the soft
  // one back to its saved value without special rights.
  small.rlim_cur = 4096;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  // The limit applies to the whole process, so it is lifted right after this call, before a
  // failing assertion could leave the test with it still in force.
  auto r = f.install(f.package.string());
  ::setrlimit(RLIMIT_FSIZE, &saved);
  ASSERT_FALSE(r.has_value());
  EXPECT_TRUE(r.error().starts_with("write " + f.copy.exe.string() + ": ")) << r.error();
  f.expect_unchanged("failed copy");
}

TEST(UpdateInstall, InstalledCopyHandsThePackageOverAndExits) {
  InstallFixture f;
  f.copy.make_installed();
  fs::path deb = f.copy.updates / "halvec-manager.deb";
  fs::rename(f.package, deb);
  // The sum moves along under the new name, since it is looked up beside the package. Its text
  // still names the .AppImage file, and the install has to succeed regardless.
  fs::rename(f.package.string() + ".sha256", deb.string() + ".sha256");
  fs::path record = f.copy.root.path() / "installer-got";
  // The shell takes the first argument after the script as $0, so the package path added to the
  // command lands in the record file. printf writes it without a newline, which allows an exact
  // comparison.
  f.copy.settings.installer_command = {"/bin/sh", "-c", "printf %s \"$0\" > '" + record.string() + "'"};
  auto r = f.install(deb.string());
  ASSERT_TRUE(r.has_value()) << r.error();
  EXPECT_EQ(f.host.wait_action(5000ms), "exit 0");
  // The installer is a separate process and may still be running when the exit is requested, so
  // its record is polled for up to about 2 s.
  for (int i = 0; i < 200 && read_file(record).empty(); ++i) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(read_file(record), deb.string());
  // An installed copy is left for the installer to replace; the updater itself must not touch the
  // executable.
  EXPECT_EQ(read_file(f.copy.exe), "OLD BUILD");

  // A program that doesn't exist has to come back as an error from the call itself, not as a
  // successful hand-over.
  f.copy.settings.installer_command = {"/nonexistent/installer"};
  auto bad = f.install(deb.string());
  ASSERT_FALSE(bad.has_value());
  EXPECT_TRUE(bad.error().starts_with("start installer: ")) << bad.error();
}
