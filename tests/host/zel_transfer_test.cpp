#include <algorithm>
#include "temp_dir.h"
// Project upload, download and file copy end to end against the protocol test server, faults included.
#include "zel/commands.h"
#include "zel/transfer.h"

#include <fmt/format.h>
#include <thread>
#include "zel_support.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>

using namespace zel_test;
namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

namespace {

Bytes pattern(std::size_t n, uint32_t seed) {
  Bytes b(n);
  std::mt19937 r(seed);
  for (auto& x : b) x = static_cast<uint8_t>(r());
  return b;
}

struct TempDir : testing_support::TempDir {
  TempDir() : testing_support::TempDir("zel_transfer") {}
};

void write(const fs::path& p, const Bytes& b) {
  std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}
std::optional<Bytes> read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) return std::nullopt;
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

json ch(const std::string& name) { return {{"__channel__", name}}; }

// The percentages of a run of progress records, and its last record.
std::vector<std::string> percents(const std::vector<json>& records) {
  std::vector<std::string> out;
  for (auto& r : records) out.push_back(r.value("GetPercentage", "?"));
  return out;
}

int ends(const std::vector<json>& records) {
  int n = 0;
  for (auto& r : records)
    if (r.value("IsEnd", "") == "true") ++n;
  return n;
}

}  // namespace

TEST(ZelUpload, UnchangedDatabaseEndsAtOnce) {
  ZelServer srv;
  TempDir dir;
  Bytes db = pattern(5000, 1);
  srv.set_db(db);
  srv.set_db_md5(zel::md5_hex(db).substr(0, 0) + "  " + [&] {
    std::string up = zel::md5_hex(db);
    for (auto& c : up) c = static_cast<char>(std::toupper(c));
    return up;
  }() + "\n");
  write(dir.path / "p.db", db);
  Program prog;
  ASSERT_TRUE(prog.connect(srv.server.port()));
  EXPECT_EQ(prog.call("zel_upload", {{"path", (dir.path / "p.db").string()}, {"onProgress", ch("up")}}).value(), json(nullptr));
  auto recs = prog.channel("{\"__channel__\":\"up\"}")->messages();
  ASSERT_EQ(recs.size(), 1u);
  EXPECT_EQ(recs[0], json::parse(R"({"GetPercentage":"0","IsEnd":"true","GetError":0,"GetInfo":"Same, upload not necessary","status":"Same, upload not necessary"})"));
  EXPECT_TRUE(srv.frames(zel::code::QueryFileWrite).empty());
}

TEST(ZelUpload, MultiChunkUploadIsStagedVerifiedAndCommitted) {
  ZelServer srv;
  TempDir dir;
  srv.set_db(pattern(100, 2));
  Bytes file = pattern(1048577, 3);
  write(dir.path / "p.db", file);
  Program prog;
  ASSERT_TRUE(prog.connect(srv.server.port()));
  prog.call("zel_upload", {{"path", (dir.path / "p.db").string()}, {"onProgress", ch("up")}});
  auto recs = prog.channel("{\"__channel__\":\"up\"}")->messages();
  // One record a percent: the last chunk (one byte) stays at 99 and sends none.
  EXPECT_EQ(percents(recs), (std::vector<std::string>{"0", "49", "99", "100"}));
  EXPECT_EQ(recs.back(), json::parse(R"({"GetPercentage":"100","IsEnd":"true","GetError":0,"GetInfo":"ok","status":"ok"})"));
  // In the key order the page gets.
  EXPECT_EQ(prog.channel("{\"__channel__\":\"up\"}")->texts().back(),
            R"({"GetPercentage":"100","IsEnd":"true","GetError":0,"GetInfo":"ok","status":"ok"})");
  EXPECT_EQ(srv.db(), file);
  std::vector<std::size_t> sizes;
  for (auto& f : srv.frames(zel::code::QueryFileWrite)) sizes.push_back(f.value().as_binary()->size() - 10);
  EXPECT_EQ(sizes, (std::vector<std::size_t>{524288, 524288, 1}));
  auto commit = srv.frames(zel::code::QueryDbChange);
  ASSERT_EQ(commit.size(), 1u);
  EXPECT_EQ(zel::value_text(commit[0].value()), fmt::format(R"({{"md5":"{}","file":".pokayoka"}})", zel::md5_hex(file)));
}

// Files far larger than the few chunks a transfer holds in memory: mostly holes, with data at the start, in
// the middle and at the end, so every part of the file has to arrive in its place.
TEST(ZelTransfers, AFileLargerThanTheMemoryBoundTravelsWhole) {
  constexpr uint64_t kSize = 96u << 20;
  TempDir dir;
  auto sparse = dir.path / "big.db";
  {
    std::ofstream out(sparse, std::ios::binary);
    for (uint64_t at : {uint64_t{0}, kSize / 2 + 12345, kSize - 4096}) {
      Bytes mark = pattern(4096, static_cast<uint32_t>(at));
      out.seekp(static_cast<std::streamoff>(at));
      out.write(reinterpret_cast<const char*>(mark.data()), static_cast<std::streamsize>(mark.size()));
    }
  }
  ASSERT_EQ(fs::file_size(sparse), kSize);
  const std::string want = zel::md5_hex(*read(sparse));
  ardo_test::ServerConfig lean;
  lean.record_frames = false;
  ZelServer srv(lean);
  srv.max_size = 128u << 20;
  srv.set_db(pattern(10, 1));
  Program prog;
  // The test server's copy of the staged file grows by doubling: on a busy machine one chunk's reply can take
  // longer than the tests' short limit.
  prog.state->limits.request = 30s;
  ASSERT_TRUE(prog.connect(srv.server.port()));
  struct Case {
    const char* name;
    std::string command;
    json args;
    std::function<std::optional<Bytes>()> result;
    std::string last_status;
  };
  const Case cases[] = {
      {"upload", "zel_upload", {{"path", sparse.string()}, {"onProgress", ch("up")}}, [&] { return std::optional(srv.db()); }, "ok"},
      {"download", "zel_download", {{"path", (dir.path / "back.db").string()}, {"onProgress", ch("down")}},
       [&] { return read(dir.path / "back.db"); }, "ok"},
      {"copy", "zel_copy_file", {{"source", sparse.string()}, {"fileName", "big.bin"}, {"onProgress", ch("copy")}},
       [&] { return srv.file("big.bin"); }, "complete"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = prog.call(c.command, c.args, 300s);
    ASSERT_TRUE(r.has_value());
    auto recs = prog.channel(c.args["onProgress"].dump())->messages();
    ASSERT_FALSE(recs.empty());
    EXPECT_EQ(recs.back()["status"], c.last_status) << recs.back().dump();
    auto got = c.result();
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(got->size(), kSize);
    EXPECT_EQ(zel::md5_hex(*got), want);
  }
}

TEST(ZelUpload, RefusalsEndWithOneFailureRecord) {
  TempDir dir;
  Bytes file = pattern(1001, 4);
  write(dir.path / "p.db", file);
  write(dir.path / "empty.db", {});
  struct Case {
    const char* name;
    std::function<void(ZelServer&)> setup;
    std::string path;
    std::string error;
  };
  const Case cases[] = {
      {"over the size limit", [](ZelServer& s) { s.max_size = 1000; }, "p.db",
       "Configuration file is too big (1001 bytes, the server accepts at most 1000)"},
      {"missing file", [](ZelServer&) {}, "nope.db", "upload: read " + (dir.path / "nope.db").string() + ": No such file or directory"},
      {"empty file", [](ZelServer&) {}, "empty.db", "upload: local file is empty"},
      {"rejected chunk", [](ZelServer& s) { s.set_write_reply(R"({"err":"5"})"); }, "p.db", R"(ZELUpload: server rejected chunk 0: {"err":"5"})"},
      {"short write", [](ZelServer& s) { s.set_write_reply(R"({"err":"0","wrotebytes":"1000"})"); }, "p.db",
       "ZELUpload: framing mismatch \xE2\x80\x94 sent 1001 data bytes but server wrote 1000 (chunk 0); aborted before staging a corrupt file"},
      {"staged md5 differs", [](ZelServer& s) { s.set_file_md5("ffffffffffffffffffffffffffffffff"); }, "p.db",
       "upload: server MD5 ffffffffffffffffffffffffffffffff != local " + zel::md5_hex(file) + " \xE2\x80\x94 transfer not verified"},
      {"commit refused",
       [](ZelServer& s) {
         s.commit_adopts = false;
         s.set_commit_reply(R"({"err":"1","info":"disk full"})");
       },
       "p.db",
       "QueryDbChange: server error 1: disk full"},
      {"commit without err and no change",
       [](ZelServer& s) {
         s.commit_adopts = false;
         s.set_commit_reply(R"({"info":"queued"})");
       },
       "p.db", "ZELUpload: commit (QueryDbChange) reply has no err field and the server md5 is not " + zel::md5_hex(file)},
  };
  for (const auto& c : cases) {
    ZelServer srv;
    Bytes old = pattern(10, 9);
    srv.set_db(old);
    c.setup(srv);
    Program prog;
    ASSERT_TRUE(prog.connect(srv.server.port()));
    prog.call("zel_upload", {{"path", (dir.path / c.path).string()}, {"onProgress", ch("up")}});
    auto recs = prog.channel("{\"__channel__\":\"up\"}")->messages();
    ASSERT_FALSE(recs.empty()) << c.name;
    EXPECT_EQ(ends(recs), 1) << c.name;
    EXPECT_EQ(recs.back(), (json{{"GetPercentage", "0"}, {"IsEnd", "true"}, {"GetError", 1}, {"GetInfo", c.error}, {"status", "error"}}))
        << c.name;
    EXPECT_EQ(srv.db(), old) << c.name;
  }
  // A file exactly at the limit goes on.
  ZelServer srv;
  srv.max_size = 1001;
  Program prog;
  ASSERT_TRUE(prog.connect(srv.server.port()));
  prog.call("zel_upload", {{"path", (dir.path / "p.db").string()}, {"onProgress", ch("up")}});
  EXPECT_EQ(prog.channel("{\"__channel__\":\"up\"}")->messages().back()["GetInfo"], "ok");
}

TEST(ZelUpload, WithoutConnectionFailsAtTheFirstChunk) {
  TempDir dir;
  write(dir.path / "p.db", pattern(10, 1));
  Program prog;
  prog.call("zel_upload", {{"path", (dir.path / "p.db").string()}, {"onProgress", ch("up")}});
  auto recs = prog.channel("{\"__channel__\":\"up\"}")->messages();
  ASSERT_EQ(recs.size(), 2u);
  EXPECT_EQ(recs[0]["GetPercentage"], "0");
  EXPECT_EQ(recs[1]["GetInfo"], "not connected to an ZEL server");
}

// The commit's reply is lost with the connection although the server adopted the file: the checks wait for the
// connection to come back and see the new database; a server that never comes back is a failure in bounded time.
TEST(ZelUpload, ACommitCutOffByADroppedConnectionIsCheckedOnceItIsBack) {
  TempDir dir;
  Bytes file = pattern(3000, 21);
  write(dir.path / "p.db", file);
  struct Case {
    const char* name;
    bool comes_back;
  };
  const Case cases[] = {{"server comes back", true}, {"server never comes back", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ZelServer srv;
    srv.set_db(pattern(10, 22));
    srv.commit_drops = true;
    Program prog;
    prog.state->limits.reconnect_wait = c.comes_back ? 20s : 300ms;
    ASSERT_TRUE(prog.connect(srv.server.port()));
    if (!c.comes_back) {
      srv.server.set_login_handler([](const ardo_test::LoginRequest&) {
        ardo_test::LoginAnswer a;
        a.close = true;
        return a;
      });
    }
    ASSERT_TRUE(prog.call("zel_upload", {{"path", (dir.path / "p.db").string()}, {"onProgress", ch("up")}}, 15s).has_value());
    auto recs = prog.channel("{\"__channel__\":\"up\"}")->messages();
    ASSERT_FALSE(recs.empty());
    EXPECT_EQ(ends(recs), 1);
    EXPECT_EQ(srv.db(), file);  // adopted either way
    if (c.comes_back) {
      EXPECT_EQ(recs.back(), json::parse(R"({"GetPercentage":"100","IsEnd":"true","GetError":0,"GetInfo":"ok","status":"ok"})"));
    } else {
      EXPECT_EQ(recs.back()["GetError"], 1);
      EXPECT_EQ(recs.back()["GetInfo"].get<std::string>().rfind("ZELUpload: commit (QueryDbChange) failed and the server md5 did not change: ", 0), 0u)
          << recs.back().dump();
    }
  }
}

// A failed upload leaves part of the file staged; the next upload deletes it first and stages the whole file anew.
TEST(ZelUpload, AnUploadAfterAFailedOneStartsFromAnEmptyStagingFile) {
  TempDir dir;
  Bytes first = pattern(524288 + 1000, 23), second = pattern(524288 + 2000, 24);
  write(dir.path / "a.db", first);
  write(dir.path / "b.db", second);
  ZelServer srv;
  Bytes old = pattern(10, 25);
  srv.set_db(old);
  Program prog;
  ASSERT_TRUE(prog.connect(srv.server.port()));
  srv.set_fault(ZelServer::Fault::Drop, 3);  // database MD5, first chunk, then the second chunk is lost
  prog.call("zel_upload", {{"path", (dir.path / "a.db").string()}, {"onProgress", ch("a")}});
  auto a = prog.channel("{\"__channel__\":\"a\"}")->messages();
  ASSERT_FALSE(a.empty());
  EXPECT_EQ(a.back()["GetError"], 1);
  EXPECT_EQ(srv.db(), old);
  EXPECT_EQ(srv.file(".pokayoka")->size(), 524288u);  // half staged
  ASSERT_TRUE(prog.host.wait_state("Connection Ready", 2));
  prog.call("zel_upload", {{"path", (dir.path / "b.db").string()}, {"onProgress", ch("b")}});
  auto b = prog.channel("{\"__channel__\":\"b\"}")->messages();
  ASSERT_FALSE(b.empty());
  EXPECT_EQ(b.back()["GetInfo"], "ok");
  EXPECT_EQ(srv.db(), second);
  EXPECT_EQ(*srv.file(".pokayoka"), second);
}

TEST(ZelDownload, StandardPathOutcomes) {
  TempDir dir;
  Bytes db = pattern(300000, 5), old = pattern(77, 6);
  struct Case {
    const char* name;
    std::function<void(ZelServer&)> setup;
    bool local_is_current;
    std::string final_info;  // GetInfo of the last record
    bool replaced;
  };
  const Case cases[] = {
      {"full download", [](ZelServer&) {}, false, "ok", true},
      {"up to date", [](ZelServer&) {}, true, "up-to-date", false},
      {"in sync", [](ZelServer& s) { s.download_code = 1; }, false, "in-sync", false},
      {"no resources", [](ZelServer& s) { s.download_code = 2; }, false, "download failed: server has no resources (code 2)", false},
      {"read error", [](ZelServer& s) { s.download_code = 3; }, false, "download failed: server DB read error (code 3)", false},
      {"shutting down", [](ZelServer& s) { s.download_code = 4; }, false, "download failed: server shutting down (code 4)", false},
      {"unknown code", [](ZelServer& s) { s.download_code = 9; }, false, "download failed: unknown completion code (code 9)", false},
      {"md5 mismatch", [](ZelServer& s) { s.set_db_md5("00112233445566778899aabbccddeeff\n"); }, false, "", false},
  };
  for (const auto& c : cases) {
    ZelServer srv;
    srv.set_db(db);
    c.setup(srv);
    auto dest = dir.path / "local.db";
    write(dest, c.local_is_current ? db : old);
    Program prog;
    ASSERT_TRUE(prog.connect(srv.server.port()));
    prog.call("zel_download", {{"path", dest.string()}, {"onProgress", ch("down")}});
    auto recs = prog.channel("{\"__channel__\":\"down\"}")->messages();
    ASSERT_FALSE(recs.empty()) << c.name;
    EXPECT_EQ(ends(recs), 1) << c.name;
    if (std::string(c.name) == "md5 mismatch")
      EXPECT_EQ(recs.back()["GetInfo"], "download: MD5 mismatch (got " + zel::md5_hex(db) + ", want 00112233445566778899aabbccddeeff)");
    else
      EXPECT_EQ(recs.back()["GetInfo"], c.final_info) << c.name;
    EXPECT_EQ(*read(dest), c.replaced || c.local_is_current ? db : old) << c.name;
    EXPECT_FALSE(fs::exists(dir.path / "local.db.part")) << c.name;
    if (c.replaced) {
      // at 0 at the size frame, one record per data frame (five of 65536 bytes), then done.
      EXPECT_EQ(percents(recs), (std::vector<std::string>{"0", "21", "43", "65", "87", "99", "100"}));
    }
  }
}

// The temporary names are the download's own only while it holds them: a file of that name that was there
// before the download began, and that it never opened, survives a failure.
// Hundreds of small frames give at most one record a percent, each a larger one.
TEST(ZelDownload, ManyFramesGiveOneRecordAPercent) {
  ZelServer srv;
  TempDir dir;
  Bytes db = pattern(300000, 6);
  srv.set_db(db);
  srv.stream_frame_size = 1000;
  Program prog;
  ASSERT_TRUE(prog.connect(srv.server.port()));
  prog.call("zel_download", {{"path", (dir.path / "d.db").string()}, {"onProgress", ch("down")}});
  auto seen = percents(prog.channel("{\"__channel__\":\"down\"}")->messages());
  ASSERT_EQ(seen.size(), 101u);  // 0 to 99 while the frames come, then 100 at the end
  for (std::size_t i = 0; i < seen.size(); ++i) EXPECT_EQ(seen[i], std::to_string(i));
  EXPECT_EQ(*read(dir.path / "d.db"), db);
}

TEST(ZelDownload, AFailureRemovesOnlyTheTemporaryFileItCreated) {
  TempDir dir;
  const Bytes mine = pattern(50, 21);
  struct Case {
    const char* name;
    bool fast;
    std::size_t drop_at;  // transfer frame replaced by a dropped connection
    bool part_survives;
  };
  const Case cases[] = {
      {"the database MD5 query fails", false, 1, true},
      {"the stream is cut after the file was created", false, 3, false},
      {"the fast size query fails before the fast file exists", true, 1, true},
  };
  int run = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ZelServer srv;
    srv.set_db(pattern(300000, 22));
    srv.stream_frame_size = 100000;
    Program prog;
    prog.state->limits.request = 500ms;
    prog.state->limits.stream_frame = 500ms;
    prog.state->limits.fast_shell = 500ms;
    ASSERT_TRUE(prog.connect(srv.server.port()));
    srv.set_fault(ZelServer::Fault::Drop, c.drop_at);
    auto dest = dir.path / fmt::format("d{}.db", ++run);
    auto part = dest.string() + (c.fast ? ".fast.part" : ".part");
    if (c.part_survives) write(part, mine);
    if (c.fast) setenv("ZEL_EXPERIMENTAL_DOWNLOAD", "1", 1);
    prog.call("zel_download", {{"path", dest.string()}, {"onProgress", ch("d")}});
    unsetenv("ZEL_EXPERIMENTAL_DOWNLOAD");
    auto recs = prog.channel("{\"__channel__\":\"d\"}")->messages();
    ASSERT_FALSE(recs.empty());
    EXPECT_NE(recs.back()["GetInfo"], "ok");
    if (c.part_survives) EXPECT_EQ(read(part), std::optional<Bytes>(mine));
    else EXPECT_FALSE(fs::exists(part));
  }
}

TEST(ZelDownload, WithoutLocalFileTheStreamRequestCarriesZeros) {
  TempDir dir;
  ZelServer srv;
  srv.set_db(pattern(1000, 7));
  Program prog;
  ASSERT_TRUE(prog.connect(srv.server.port()));
  prog.call("zel_download", {{"path", (dir.path / "new.db").string()}, {"onProgress", ch("down")}});
  auto asks = srv.frames(zel::code::QueryDbDownload);
  ASSERT_EQ(asks.size(), 1u);
  EXPECT_EQ(zel::value_text(asks[0].value()), std::string(32, '0'));
  EXPECT_EQ(*read(dir.path / "new.db"), srv.db());
}

TEST(ZelDownload, FastPathAndItsFallback) {
  TempDir dir;
  Bytes db = pattern(262145, 8), old = pattern(5, 1);
  {
    ZelServer srv;
    srv.set_db(db);
    srv.use_real_shell(dir.path / "server");
    auto dest = dir.path / "fast.db";
    write(dest, old);
    Program prog;
    ASSERT_TRUE(prog.connect(srv.server.port()));
    setenv("ZEL_EXPERIMENTAL_DOWNLOAD", "yes", 1);
    prog.call("zel_download", {{"path", dest.string()}, {"fast", false}, {"onProgress", ch("down")}});
    unsetenv("ZEL_EXPERIMENTAL_DOWNLOAD");
    auto recs = prog.channel("{\"__channel__\":\"down\"}")->messages();
    EXPECT_EQ(percents(recs), (std::vector<std::string>{"0", "50", "99", "100"}));
    EXPECT_EQ(*read(dest), db);
    EXPECT_TRUE(srv.frames(zel::code::QueryDbDownload).empty());
    // The server path is one quoted shell word in every line.
    for (auto& line : srv.shell_lines())
      if (line != "which gzip") EXPECT_NE(line.find("'/home/halvec/zel/bin/data/db/ardo.db'"), std::string::npos) << line;
  }
  {
    // No gzip on the server: the standard path runs, and the page sees only its records.
    ZelServer srv;
    srv.set_db(db);
    srv.use_real_shell(dir.path / "server2");
    auto real = srv.shell_answer;
    srv.shell_answer = [real](const std::string& line) -> std::optional<std::string> {
      if (line == "which gzip") return std::string(R"({"err":"1","info":""})");
      return real(line);
    };
    auto dest = dir.path / "slow.db";
    write(dest, old);
    Program prog;
    ASSERT_TRUE(prog.connect(srv.server.port()));
    prog.call("zel_download", {{"path", dest.string()}, {"fast", true}, {"onProgress", ch("down")}});
    auto recs = prog.channel("{\"__channel__\":\"down\"}")->messages();
    EXPECT_EQ(recs.back()["GetInfo"], "ok");
    EXPECT_EQ(recs.front()["GetPercentage"], "0");
    EXPECT_EQ(srv.frames(zel::code::QueryDbDownload).size(), 1u);
    EXPECT_EQ(*read(dest), db);
    EXPECT_FALSE(fs::exists(dir.path / "slow.db.fast.part"));
  }
}

// A console command issued while a fast download runs gets its own reply, and the download its pieces.
// A fast download of a pattern database running in the background against a server whose shell answers go
// through `answer` (given the line and the real shell's answer function).
struct BackgroundFastDownload {
  using Shell = std::function<std::optional<std::string>(const std::string&)>;
  TempDir dir;
  Bytes db;
  ZelServer srv;
  Program prog;
  fs::path dest;
  std::thread download;
  BackgroundFastDownload(std::size_t size, uint32_t seed, std::function<std::optional<std::string>(const std::string&, const Shell&)> answer)
      : db(pattern(size, seed)), dest(dir.path / "d.db") {
    srv.set_db(db);
    srv.use_real_shell(dir.path / "server");
    Shell real = srv.shell_answer;
    srv.shell_answer = [real, answer](const std::string& line) { return answer(line, real); };
  }
  bool start() {
    if (!prog.connect(srv.server.port())) return false;
    setenv("ZEL_EXPERIMENTAL_DOWNLOAD", "1", 1);
    download = std::thread([this] { prog.call("zel_download", {{"path", dest.string()}, {"onProgress", ch("d")}}); });
    return true;
  }
  // Waits until the server has seen at least n shell lines that contain `part`.
  bool wait_lines(std::size_t n, const std::string& part = "") {
    return srv.server.wait_until([&] {
      auto lines = srv.shell_lines();
      return static_cast<std::size_t>(std::count_if(lines.begin(), lines.end(), [&](auto& l) {
               return l.find(part) != std::string::npos;
             })) >= n;
    });
  }
  // Joins the download and checks that it ended "ok" with the server's database.
  void expect_done_ok() {
    download.join();
    unsetenv("ZEL_EXPERIMENTAL_DOWNLOAD");
    EXPECT_EQ(prog.channel("{\"__channel__\":\"d\"}")->messages().back()["GetInfo"], "ok");
    EXPECT_EQ(*read(dest), db);
  }
  ~BackgroundFastDownload() {
    if (download.joinable()) download.join();
    unsetenv("ZEL_EXPERIMENTAL_DOWNLOAD");
  }
};

TEST(ZelDownload, ShellRepliesCannotCrossBetweenADownloadAndTheConsole) {
  BackgroundFastDownload run(4 * 262144 + 7, 14, [](const std::string& line, const auto& real) -> std::optional<std::string> {
    if (line == "echo mine") return std::string("console reply");
    std::this_thread::sleep_for(5ms);  // pieces take a while, so the console line comes in between
    return real(line);
  });
  ASSERT_TRUE(run.start());
  ASSERT_TRUE(run.wait_lines(3));
  // The console line waits for the shell behind the pieces: its limit leaves room for a slow machine.
  auto console = run.prog.call("zel_execute", {{"command", "echo mine"}, {"timeoutSecs", 60}}, 120s);
  run.expect_done_ok();
  ASSERT_TRUE(console.has_value()) << console.error();
  EXPECT_EQ(*console, json("console reply"));
  EXPECT_TRUE(run.srv.frames(zel::code::QueryDbDownload).empty());  // no fallback was needed
}

// A shell request that waits for a fast download to let the shell go still ends at its own time limit.
TEST(ZelDownload, AShellRequestWaitingBehindAFastDownloadTimesOut) {
  std::mutex mu;
  std::condition_variable cv;
  bool release = false;
  BackgroundFastDownload run(2 * 262144 + 3, 26, [&](const std::string& line, const auto& real) -> std::optional<std::string> {
    if (line.find(" skip=0 ") != std::string::npos) {
      // The first piece waits until the test lets it go (the guard limit only stops a broken run from hanging).
      std::unique_lock l(mu);
      cv.wait_for(l, 20s, [&] { return release; });
    }
    return real(line);
  });
  auto& prog = run.prog;
  ASSERT_TRUE(run.start());
  ASSERT_TRUE(run.wait_lines(1, " skip=0 "));
  struct Case {
    const char* name;
    const char* command;
  };
  const Case cases[] = {{"zel_execute", "zel_execute"}, {"zel_console", "zel_console"}};
  for (const auto& c : cases) {
    auto r = prog.call(c.command, {{"command", "echo mine"}, {"timeoutSecs", 1}}, 10s);
    ASSERT_FALSE(r.has_value()) << c.name << ": " << r->dump();
    EXPECT_EQ(r.error(), "timed out after 1s") << c.name;
  }
  {
    std::lock_guard l(mu);
    release = true;
  }
  cv.notify_all();
  run.expect_done_ok();
  auto lines = run.srv.shell_lines();
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "echo mine"), 0);  // never sent
  // With the shell free again, a request goes through.
  EXPECT_EQ(prog.call("zel_execute", {{"command", "echo mine"}, {"timeoutSecs", 60}}, 120s).value(), json(R"({"err":"0","info":"mine\n"})"));
}

TEST(ZelDownload, AFailedFastDownloadTakesItsLatePiecesBeforeTheConsoleMaySpeak) {
  BackgroundFastDownload run(4 * 262144 + 7, 15, [](const std::string& line, const auto& real) -> std::optional<std::string> {
    if (line == "echo mine") return std::string("console reply");
    if (line.find(" skip=0 ") != std::string::npos) return std::string(R"({"err":"1","info":"read failed"})");
    if (line.find(" skip=") != std::string::npos) std::this_thread::sleep_for(300ms);  // still under way
    return real(line);
  });
  ASSERT_TRUE(run.start());
  ASSERT_TRUE(run.wait_lines(2, " skip="));
  auto console = run.prog.call("zel_execute", {{"command", "echo mine"}, {"timeoutSecs", 60}}, 120s);
  run.expect_done_ok();  // through the standard path
  ASSERT_TRUE(console.has_value()) << console.error();
  EXPECT_EQ(*console, json("console reply"));
}

// A server that works on several shell lines at once and answers them in the order sent: the fast path keeps
// four pieces under way, writes them in order, and a bad or lost piece mid-transfer ends on the standard path
// with the whole database.
TEST(ZelDownload, FastPiecesUnderWayTogether) {
  enum class Piece { Real, ServerError, Lost, Garbled };
  struct Case {
    const char* name;
    Piece fifth;  // what the server answers for piece 5 of 10
    bool fast;    // the fast path brings the file home by itself
  };
  const Case cases[] = {{"every piece answered, finishing out of order", Piece::Real, true},
                        {"a piece answered with a server error", Piece::ServerError, false},
                        {"a piece's reply lost", Piece::Lost, false},
                        {"a piece that does not decode", Piece::Garbled, false}};
  uint32_t seed = 40;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::atomic<int> running{0}, most{0};
    BackgroundFastDownload run(9 * 262144 + 1234, ++seed, [&](const std::string& line, const auto& real) -> std::optional<std::string> {
      auto at = line.find(" skip=");
      if (at == std::string::npos) return real(line);
      int piece = std::stoi(line.substr(at + 6));
      int now = ++running;
      for (int m = most; now > m && !most.compare_exchange_weak(m, now);) {
      }
      // Earlier pieces take longer, so later ones finish first.
      std::this_thread::sleep_for(std::chrono::milliseconds(piece % 4 == 0 ? 90 : 40));
      std::optional<std::string> out;
      if (piece != 5 || c.fifth == Piece::Real) out = real(line);
      else if (c.fifth == Piece::ServerError) out = R"({"err":"1","info":"dd failed"})";
      else if (c.fifth == Piece::Garbled) out = R"({"err":"0","info":"@@not base64@@"})";
      --running;
      return out;
    });
    run.srv.shell_in_parallel = true;
    run.prog.state->limits.stream_frame = 2s;  // the lost reply ends the fast path here
    ASSERT_TRUE(run.start());
    run.expect_done_ok();
    EXPECT_EQ(most, 4);
    EXPECT_EQ(run.srv.frames(zel::code::QueryDbDownload).size(), c.fast ? 0u : 1u);
    EXPECT_FALSE(fs::exists(run.dest.string() + ".fast.part"));
    auto percents_seen = percents(run.prog.channel("{\"__channel__\":\"d\"}")->messages());
    if (c.fast) EXPECT_EQ(percents_seen, (std::vector<std::string>{"0", "10", "20", "30", "40", "50", "60", "70", "80", "90", "99", "100"}));
  }
}

TEST(ZelCopy, CopyWithProgressBusyAndMd5Error) {
  TempDir dir;
  Bytes file = pattern(300000, 10);
  write(dir.path / "f.bin", file);
  ZelServer srv;
  Program prog;
  ASSERT_TRUE(prog.connect(srv.server.port()));
  prog.call("zel_copy_file", {{"source", (dir.path / "f.bin").string()}, {"fileName", "f.bin"}, {"onProgress", ch("c1")}});
  auto msgs = prog.channel("{\"__channel__\":\"c1\"}")->messages();
  ASSERT_EQ(msgs.size(), 5u);
  EXPECT_EQ(msgs[0]["copied"], 131072);
  EXPECT_EQ(msgs[0]["length"], 300000);
  EXPECT_NEAR(msgs[0]["percent"].get<double>(), 43.69, 0.01);
  EXPECT_EQ(msgs[0]["status"], "copy in progress");
  EXPECT_EQ(msgs[2]["percent"].dump(), "100.0");
  EXPECT_EQ(msgs[3], json({{"status", "MD5 verify"}}));
  EXPECT_EQ(msgs[4], json({{"status", "complete"}}));
  EXPECT_EQ(*srv.file("f.bin"), file);

  // The server's MD5 in upper case with a line feed still matches; a wrong one is "MD5 Error".
  std::string up = zel::md5_hex(file);
  for (auto& c : up) c = static_cast<char>(std::toupper(c));
  srv.set_file_md5(up + "\n");
  prog.call("zel_copy_file", {{"source", (dir.path / "f.bin").string()}, {"fileName", "f.bin"}, {"onProgress", ch("c2")}});
  EXPECT_EQ(prog.channel("{\"__channel__\":\"c2\"}")->messages().back(), json({{"status", "complete"}}));
  srv.set_file_md5("0");
  prog.call("zel_copy_file", {{"source", (dir.path / "f.bin").string()}, {"fileName", "f.bin"}, {"onProgress", ch("c3")}});
  EXPECT_EQ(prog.channel("{\"__channel__\":\"c3\"}")->messages().back(), json({{"status", "MD5 Error"}}));

  struct Case {
    std::string source, name, message;
  };
  const Case failures[] = {
      {(dir.path / "none").string(), "x", "file not found"},
      {(dir.path / "f.bin").string(), std::string(256, 'n'), "ZELCopyFile: remote name longer than 255 bytes: " + std::string(256, 'n')},
  };
  for (const auto& c : failures) {
    prog.call("zel_copy_file", {{"source", c.source}, {"fileName", c.name}, {"onProgress", ch("cf")}});
    EXPECT_EQ(prog.channel("{\"__channel__\":\"cf\"}")->messages().back(), json({{"message", c.message}, {"status", "error"}}));
    EXPECT_EQ(prog.call("zel_copy_busy").value(), json(false));
  }
  srv.set_file_md5("");
  prog.call("zel_copy_file", {{"source", (dir.path / "f.bin").string()}, {"fileName", std::string(255, 'n')}, {"onProgress", ch("c255")}});
  EXPECT_EQ(prog.channel("{\"__channel__\":\"c255\"}")->messages().back(), json({{"status", "complete"}}));

  // While one copy waits for the server, another answers busy at once.
  std::mutex mu;
  std::vector<ardo_test::SessionPtr> held;
  srv.server.on_request(zel::code::QueryFileCreate, [&](const ardo::Frame&, const ardo_test::SessionPtr& s) {
    std::lock_guard l(mu);
    held.push_back(s);
  });
  std::thread first([&] {
    prog.call("zel_copy_file", {{"source", (dir.path / "f.bin").string()}, {"fileName", "slow"}, {"onProgress", ch("slow")}});
  });
  ASSERT_TRUE(srv.server.wait_until([&] {
    std::lock_guard l(mu);
    return !held.empty();
  }));
  EXPECT_EQ(prog.call("zel_copy_busy").value(), json(true));
  prog.call("zel_copy_file", {{"source", (dir.path / "f.bin").string()}, {"fileName", "other"}, {"onProgress", ch("busy")}});
  EXPECT_EQ(prog.channel("{\"__channel__\":\"busy\"}")->messages(), std::vector<json>{json({{"message", "busy"}, {"status", "busy"}})});
  EXPECT_EQ(prog.call("zel_copy_busy").value(), json(true));
  {
    std::lock_guard l(mu);
    held[0]->respond(zel::code::QueryFileCreate, ardo::Value::String("{}"));
  }
  first.join();
  EXPECT_EQ(prog.call("zel_copy_busy").value(), json(false));
}

// A dropped connection or garbled bytes in place of each transfer frame in turn, over every step of an upload
// (database MD5, chunk writes, staged MD5, commit, the checks after it), a download (standard, and the fast path
// with its shell queries and pieces) and a copy (chunks, MD5): each run ends with exactly one final record, the
// file written is the old or the complete new one (never a part), and success is reported exactly when the new
// file is in place.
TEST(ZelTransferFaults, SeededFaultsNeverLeaveACorruptFile) {
  TempDir dir;
  Bytes server_old = pattern(300000, 11), local_new = pattern(524288 + 4000, 12), local_old = pattern(999, 13),
        copy_new = pattern(131072 + 4000, 14);
  enum class Op { Upload, Download, FastDownload, Copy };
  struct Case {
    const char* name;
    Op op;
    std::size_t frames;  // transfer frames of a run without faults
  };
  // upload: database MD5, 2 chunks, staged MD5, commit, database MD5; download: database MD5, size, side frame,
  // 3 data frames, completion; fast: size, gzip and MD5 queries, 2 pieces; copy: 2 chunks, MD5.
  const Case cases[] = {{"upload", Op::Upload, 6}, {"download", Op::Download, 7}, {"fast download", Op::FastDownload, 5},
                        {"copy", Op::Copy, 3}};
  std::mt19937 rng(20261215);
  int run = 0;
  // One run, its outcome checked; returns the transfer frames the server counted. `at` 0: no fault.
  auto once = [&](const Case& c, ZelServer::Fault kind, std::size_t at) -> std::size_t {
    ++run;
    SCOPED_TRACE(fmt::format("{} fault {} at {}", c.name, kind == ZelServer::Fault::Drop ? "drop" : "garble", at));
    ZelServer srv;
    srv.set_db(server_old);
    srv.stream_frame_size = 100000;
    if (c.op == Op::FastDownload) srv.use_real_shell(dir.path / fmt::format("server{}", run));
    Program prog;
    // Faults end a run by a broken stream, not by a limit: the limits are out of reach of a slow machine, since
    // one that expires turns a fast download onto the standard path.
    prog.state->limits.request = 60s;
    prog.state->limits.stream_frame = 60s;
    prog.state->limits.fast_shell = 60s;
    prog.state->limits.reconnect_wait = 60s;
    EXPECT_TRUE(prog.connect(srv.server.port()));
    srv.set_fault(at ? kind : ZelServer::Fault::None, at);
    auto local = dir.path / fmt::format("l{}.db", run);
    std::string tag = fmt::format("f{}", run), name = fmt::format("{{\"__channel__\":\"f{}\"}}", run);
    bool ok = false;
    if (c.op == Op::Upload) {
      write(local, local_new);
      prog.call("zel_upload", {{"path", local.string()}, {"onProgress", ch(tag)}});
      auto recs = prog.channel(name)->messages();
      EXPECT_EQ(ends(recs), 1);
      Bytes now = srv.db();
      EXPECT_TRUE(now == server_old || now == local_new);
      ok = !recs.empty() && recs.back()["GetInfo"] == "ok";
      EXPECT_EQ(ok, now == local_new) << (recs.empty() ? "" : recs.back().dump());
    } else if (c.op == Op::Download || c.op == Op::FastDownload) {
      write(local, local_old);
      if (c.op == Op::FastDownload) setenv("ZEL_EXPERIMENTAL_DOWNLOAD", "1", 1);
      prog.call("zel_download", {{"path", local.string()}, {"onProgress", ch(tag)}});
      unsetenv("ZEL_EXPERIMENTAL_DOWNLOAD");
      auto recs = prog.channel(name)->messages();
      EXPECT_EQ(ends(recs), 1);
      ok = !recs.empty() && recs.back()["GetInfo"] == "ok";
      EXPECT_EQ(*read(local), ok ? server_old : local_old) << (recs.empty() ? "" : recs.back().dump());
      EXPECT_FALSE(fs::exists(local.string() + ".part"));
      EXPECT_FALSE(fs::exists(local.string() + ".fast.part"));
      if (c.op == Op::FastDownload && at == 0) EXPECT_TRUE(srv.frames(zel::code::QueryDbDownload).empty());
    } else {
      write(local, copy_new);
      prog.call("zel_copy_file", {{"source", local.string()}, {"fileName", "copy.bin"}, {"onProgress", ch(tag)}});
      auto msgs = prog.channel(name)->messages();
      int finals = 0;
      for (auto& m : msgs)
        if (m["status"] == "complete" || m["status"] == "MD5 Error" || m["status"] == "error") ++finals;
      EXPECT_EQ(finals, 1);
      ok = !msgs.empty() && msgs.back()["status"] == "complete";
      if (ok) EXPECT_EQ(*srv.file("copy.bin"), copy_new);
      EXPECT_EQ(prog.call("zel_copy_busy").value(), json(false));
    }
    if (at == 0) EXPECT_TRUE(ok);
    EXPECT_GE(srv.transfer_frames(), at);  // the fault point was reached
    return srv.transfer_frames();
  };
  for (const auto& c : cases) {
    EXPECT_EQ(once(c, ZelServer::Fault::None, 0), c.frames) << c.name;
    for (std::size_t at = 1; at <= c.frames; ++at) {
      // Both kinds at every point, in a seeded order.
      auto first = rng() % 2 ? ZelServer::Fault::Drop : ZelServer::Fault::Garble;
      once(c, first, at);
      once(c, first == ZelServer::Fault::Drop ? ZelServer::Fault::Garble : ZelServer::Fault::Drop, at);
    }
  }
}
