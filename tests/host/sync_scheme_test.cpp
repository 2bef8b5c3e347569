#include "json_read.h"
#include "log.h"
#include "memory_peak.h"
#include "sync_scheme.h"
#include "source_dir.h"
#include "temp_roots.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <random>

using json = nlohmann::json;
using test_support::TempRoots;

namespace {

class SyncScheme : public ::testing::Test {
 protected:
  sync_scheme::HttpReply post(std::string_view body, std::string_view method = "POST") {
    return sync_scheme::sync_scheme_protocol(method, "/call", body, sync_scheme::all_ops(), t.env());
  }
  TempRoots t;
};

// The version package.json gives, read as the build reads it.
std::string package_version() {
  std::ifstream in(std::filesystem::path(kHalvecSourceDir) / "package.json");
  return json::parse(in).at("version").get<std::string>();
}

struct Case {
  const char* name;
  std::string body;
  std::string reply;  // the exact reply body, or its start when it ends in "*"
};

TEST_F(SyncScheme, RequestsAndTheirReplies) {
  const std::string tmp = t.roots.temp.string();
  const Case cases[] = {
      {"empty body", "", R"({"error":"malformed sync call: EOF while parsing a value at line 1 column 0","ok":false})"},
      {"only blanks", "  \n ", R"({"error":"malformed sync call: EOF while parsing a value at line 2 column 1","ok":false})"},
      {"not JSON", "{op", R"({"error":"malformed sync call: *)"},
      {"trailing text", R"({"op":"getTempPath"} x)", R"({"error":"malformed sync call: *)"},
      {"a number", "5", R"({"error":"malformed sync call: invalid type: integer `5`, expected struct Call at line 1 column 1","ok":false})"},
      {"no op", R"({"args":[]})", R"({"error":"malformed sync call: missing field `op` at line 1 column 11","ok":false})"},
      {"op twice", R"({"op":"a","op":"b"})", R"({"error":"malformed sync call: duplicate field `op`*)"},
      {"args twice", R"({"op":"a","args":[],"args":[]})", R"({"error":"malformed sync call: duplicate field `args`*)"},
      {"empty array", "[]", R"({"error":"malformed sync call: invalid length 0, expected struct Call with 2 elements*)"},
      {"three elements", R"(["getTempPath",[],1])", R"({"error":"malformed sync call: invalid length 3*)"},
      {"op not a string", R"({"op":1})", R"({"error":"malformed sync call: invalid type: integer `1`, expected a string*)"},
      {"args not an array", R"({"op":"readFile","args":"x"})", R"({"error":"malformed sync call: invalid type: string \"x\", expected a sequence*)"},
      {"object form without args", R"({"op":"getTempPath"})", json{{"ok", true}, {"value", tmp}}.dump()},
      {"array form with only the name", R"(["getTempPath"])", json{{"ok", true}, {"value", tmp}}.dump()},
      {"array form with args", R"(["MD5string",["hello"]])", R"({"ok":true,"value":"5d41402abc4b2a76b9719d911017c592"})"},
      {"other keys are ignored", R"({"x":1,"op":"MD5string","args":["hello"],"x":2})", R"({"ok":true,"value":"5d41402abc4b2a76b9719d911017c592"})"},
      {"unknown op", R"({"op":"md5","args":[]})", R"({"error":"unknown sync op: md5","ok":false})"},
      {"promise guard before the name", R"({"op":"nothing","args":["a[object Promise]"]})",
       R"({"error":"nothing: got a Promise where a string was expected (\"a[object Promise]\"). A native dialog result was not awaited — the calling function needs `await` and `async`. See `npm run codemod:dialogs`.","ok":false})"},
      {"number where a string is needed", R"({"op":"readFile","args":[1]})", R"({"error":"readFile: missing string arg #0","ok":false})"},
      {"missing second argument", R"({"op":"writeFile","args":["a"]})", R"({"error":"writeFile: missing string arg #1","ok":false})"},
      {"release document as a string, its build package.json's version", R"({"op":"getQTRelease"})",
       R"({"ok":true,"value":"{\"build\":\")" + package_version() + R"(\",\"runtime\":\"webkitgtk\",\"version\":\"210\"}"})"},
      {"jsLog without arguments", R"({"op":"jsLog"})", R"({"ok":true,"value":true})"},
      {"jsLog with a level", R"({"op":"jsLog","args":["WARN","hi"]})", R"({"ok":true,"value":true})"},
      {"loadProject ignores a number second argument", R"({"op":"loadProject","args":["",5]})",
       R"({"ok":true,"value":{"message":"loadProject: empty project path","status":"error"}})"},
      {"loadProjectConfig answers an object too", R"({"op":"loadProjectConfig","args":[""]})",
       R"({"ok":true,"value":{"message":"loadProjectConfig: empty project path","status":"error"}})"},
      {"saveProject answers a text", R"({"op":"saveProject","args":["{}",""]})",
       R"({"ok":true,"value":"{\"status\":\"error\",\"message\":\"saveProject: empty project path\"}"})"},
  };
  for (const auto& c : cases) {
    auto r = post(c.body);
    EXPECT_EQ(r.status, 200) << c.name;
    EXPECT_EQ(r.content_type, "application/json") << c.name;
    if (c.reply.ends_with("*")) EXPECT_TRUE(r.body.starts_with(c.reply.substr(0, c.reply.size() - 1))) << c.name << ": " << r.body;
    else EXPECT_EQ(r.body, c.reply) << c.name;
  }
}

TEST_F(SyncScheme, HostileBodiesAreAnsweredWithReaderFaults) {
  const auto nested = [](size_t levels) { return R"({"op":"MD5string","args":)" + std::string(levels, '[') + std::string(levels, ']') + "}"; };
  const Case cases[] = {
      {"number beyond a double", R"({"op":"MD5string","args":[1e999]})",
       R"({"error":"malformed sync call: number out of range at line 1 column 31","ok":false})"},
      {"negative number beyond a double", R"(["MD5string",[-1e400]])", R"({"error":"malformed sync call: number out of range at line 1 column *)"},
      {"nested 100,000 deep", nested(100000), R"({"error":"malformed sync call: recursion limit exceeded at line 1 column *)"},
      {"nested just past the limit", nested(json_read::kMaxDepth),
       R"({"error":"malformed sync call: recursion limit exceeded at line 1 column *)"},
      {"brackets inside a text are no nesting", R"({"op":"MD5string","args":[")" + std::string(1000, '[') + R"("]})",
       R"({"ok":true,"value":"*)"},
      {"nesting within the limit", nested(json_read::kMaxDepth - 1), R"({"error":"MD5string: missing string arg #0","ok":false})"},
  };
  for (const auto& c : cases) {
    auto r = post(c.body);
    EXPECT_EQ(r.status, 200) << c.name;
    if (c.reply.ends_with("*")) EXPECT_TRUE(r.body.starts_with(c.reply.substr(0, c.reply.size() - 1))) << c.name << ": " << r.body.substr(0, 300);
    else EXPECT_EQ(r.body, c.reply) << c.name;
  }
}

// Large bodies: one past the limit is refused on its size alone; those below it are read in one pass that
// holds the kept strings only, so the peak stays within a small multiple of the body.
TEST_F(SyncScheme, LargeBodiesAreBoundedInSizeAndMemory) {
  const size_t mib = 1u << 20;
  struct Big {
    const char* name;
    std::function<std::string()> body;
    std::string reply;  // its start
    double most;        // the peak above the body's own bytes, in bodies
  };
  auto repeated = [](std::string head, std::string item, size_t bytes, std::string tail) {
    std::string b = std::move(head);
    b.reserve(bytes + 64);
    while (b.size() < bytes) b += item;
    b.pop_back();  // the last separator
    return b + tail;
  };
  const Big cases[] = {
      {"one byte past the limit", [] { return R"(["MD5string",[")" + std::string(sync_scheme::kMaxBodyBytes - 17, 'a') + "\"]]"; },
       "{\"error\":\"sync call too large: " + std::to_string(sync_scheme::kMaxBodyBytes + 1) + " bytes or more", 0.1},
      {"50 MiB of numbers", [&] { return repeated(R"({"op":"MD5string","args":[)", "1,", 50 * mib, "]}"); },
       R"({"error":"MD5string: missing string arg #0","ok":false})", 0.2},
      {"50 MiB of nested values", [&] { return repeated(R"({"op":"MD5string","args":[[)", "{\"a\":[1,2]},", 50 * mib, "]]}"); },
       R"({"error":"MD5string: missing string arg #0","ok":false})", 0.2},
      {"50 MiB of short texts", [&] { return repeated(R"({"op":"MD5string","args":[)", "\"ab\",", 50 * mib, "]}"); },
       R"({"ok":true,"value":"187ef4436122d1cc2f40dc2b92f0eba0"})", 0.2},
      {"a 100 MiB text", [&] { return R"({"op":"MD5string","args":[")" + std::string(100 * mib, 'x') + "\"]}"; },
       R"({"ok":true,"value":")", 2.3},  // the reader holds the text twice while it reads it
      {"50 MiB of an ignored member", [&] { return repeated(R"({"op":"getTempPath","x":[)", "\"abc\",", 50 * mib, "]}"); },
       R"({"ok":true,"value":)", 0.2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string body = c.body();
    test_support::reset_memory_peak();
    size_t before = test_support::memory_peak();
    auto r = post(body);
    size_t peak = test_support::memory_peak();
    EXPECT_TRUE(r.body.starts_with(c.reply)) << r.body.substr(0, 200);
    EXPECT_LT(static_cast<double>(peak - before), c.most * static_cast<double>(body.size()) + 16.0 * mib)
        << "peak " << (peak - before) / mib << " MiB for a body of " << body.size() / mib << " MiB";
  }
}

TEST_F(SyncScheme, PreflightIsAnsweredWithoutReadingTheBody) {
  auto r = post("not json at all", "OPTIONS");
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body, R"({"ok":true})");
  EXPECT_EQ(r.headers, (std::vector<std::pair<std::string, std::string>>{{"Cache-Control", "no-store"}}));
}

TEST_F(SyncScheme, FolderQueriesHaveNoTrailingSlash) {
  t.roots.app = t.base / "app/";
  t.roots.storage = t.base / "st//";
  EXPECT_EQ(post(R"({"op":"applicationPath"})").body, json({{"ok", true}, {"value", (t.base / "app").string()}}).dump());
  EXPECT_EQ(post(R"({"op":"getStoragePath"})").body, json({{"ok", true}, {"value", (t.base / "st").string()}}).dump());
}

TEST_F(SyncScheme, AFileRoundTripThroughTheScheme) {
  auto w = post(R"({"op":"writeFile","args":["../project/a.json","{\"x\":1}"]})");
  EXPECT_EQ(w.body, R"({"ok":true,"value":true})");
  auto r = post(R"({"op":"readFile","args":["../project/a.json"]})");
  EXPECT_EQ(r.body, R"({"ok":true,"value":"{\"x\":1}"})");
  auto esc = post(R"({"op":"readFile","args":["../../../etc/passwd"]})");
  EXPECT_TRUE(esc.body.starts_with(R"({"error":"path escapes data root: \"../../../etc/passwd\" -> )")) << esc.body;
}

// The loads answer the status as an object whose project member is the file's JSON text, escaped once.
TEST_F(SyncScheme, TheLoadsAnswerTheStatusObjectWithTheProjectText) {
  const std::string project = "{\"name\":\"h\\u00e9 \\\"q\\\"\",\"t\":\"\xC3\xA9\\n\"}";
  auto file = (t.base / "house.zel").string();
  auto saved = json::parse(post(json{{"op", "saveProject"}, {"args", {project, file}}}.dump()).body);
  ASSERT_EQ(json::parse(saved["value"].get<std::string>())["status"], "ok") << saved;
  for (const char* op : {"loadProject", "loadProjectConfig"}) {
    SCOPED_TRACE(op);
    auto r = post(json{{"op", op}, {"args", {file, "", ".zel"}}}.dump());
    json expected{{"status", "ok"}, {"path", file}, {"name", "house.zel"}, {"project", project}};
    EXPECT_EQ(r.body, json({{"ok", true}, {"value", expected}}).dump());
    EXPECT_EQ(json::parse(r.body)["value"]["project"].get<std::string>(), project);
  }
}

// Large texts go after the envelope line as they are; the page puts them back in their place.
TEST_F(SyncScheme, LargeTextsAreSentAfterTheEnvelopeLine) {
  std::string big;
  while (big.size() < sync_scheme::kRawTextFrom) big += "line \"q\" \\ \xC3\xA9 \xF0\x9F\x98\x80\n{\"ok\":true,\"raw\":true}\n";
  const std::string small = "{\"x\":1}\n";
  std::string bad = big;
  bad[10] = '\xFF';
  struct RawCase {
    const char* name;
    json value;
    std::string body;  // empty: the library's writer, as ok_reply
  };
  const RawCase cases[] = {
      {"a small text", json(small), ""},
      {"a text one byte short", json(big.substr(0, sync_scheme::kRawTextFrom - 1)), ""},
      {"a large text", json(big), "{\"ok\":true,\"raw\":true}\n" + big},
      {"a large text that is not UTF-8", json(bad), ""},
      {"a load's status", json{{"status", "ok"}, {"name", "h.zel"}, {"project", big}},
       R"({"ok":true,"raw":"project","value":{"name":"h.zel","status":"ok"}})" "\n" + big},
      {"the larger of two texts", json{{"a", big}, {"b", big + "!"}},
       json{{"ok", true}, {"raw", "b"}, {"value", {{"a", big}}}}.dump() + "\n" + big + "!"},
      {"an object of small texts", json{{"project", small}, {"status", "ok"}}, ""},
      {"an array holding a large text", json::array({big}), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = sync_scheme::ok_response(c.value);
    if (c.body.empty()) {
      EXPECT_EQ(r.body, sync_scheme::ok_reply(c.value));
      EXPECT_EQ(r.content_type, "application/json");
    } else {
      EXPECT_EQ(r.body, c.body);
      EXPECT_EQ(r.content_type, "text/plain; charset=utf-8");
      // the envelope is one line of JSON
      auto nl = r.body.find('\n');
      EXPECT_TRUE(json::accept(r.body.substr(0, nl)));
    }
  }
  // through the scheme: a project read back whole
  auto file = (t.base / "big.zel").string();
  const std::string project = json{{"Components", json::array({big})}}.dump();
  ASSERT_EQ(json::parse(json::parse(post(json{{"op", "saveProject"}, {"args", {project, file}}}.dump()).body)["value"].get<std::string>())["status"], "ok");
  auto r = post(json{{"op", "loadProjectConfig"}, {"args", {file, "", ".zel"}}}.dump());
  ASSERT_TRUE(r.body.starts_with(R"({"ok":true,"raw":"project","value":{)")) << r.body.substr(0, 200);
  EXPECT_EQ(r.body.substr(r.body.find('\n') + 1), project);
}

// The debug line of a call names the operation and the sizes of its arguments, never their content.
TEST_F(SyncScheme, TheDebugLineShowsSizesNotContent) {
  zlog::init("debug", "never");
  if (!zlog::enabled(zlog::Level::Debug, "halvec_manager_lib::sync_scheme")) GTEST_SKIP() << "the logger has no debug level";
  testing::internal::CaptureStderr();
  testing::internal::CaptureStdout();
  post(R"({"op":"MD5string","args":["secret-content-here"]})");
  auto out = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
  EXPECT_EQ(out.find("secret-content-here"), std::string::npos) << out;
  EXPECT_NE(out.find("sync op: MD5string [string(19 bytes)]"), std::string::npos) << out;
}

TEST(SyncSchemeOps, EveryBridgeOperationOfThisModuleIsRegistered) {
  for (const char* name : {"MD5", "MD5file", "MD5string", "jsLog", "readFile", "readAbsoluteFile", "writeFile",
                           "writeFileAbsolute", "writeFileAbsoluteFromBase64", "writeFileAbsoluteFromHEXString",
                           "deleteFile", "deleteAbsoluteFile", "createFolder", "fileList", "folderList", "fileCopy",
                           "fileCopyAbsolute", "applicationPath", "getStoragePath", "getTempPath", "getQTRelease",
                           "clearProject", "loadProject", "loadProjectConfig", "saveProject"})
    EXPECT_NE(sync_scheme::all_ops().find(name), nullptr) << name;
}

}  // namespace

// The one-pass writer of string answers gives the JSON library's bytes, for every kind of text.
TEST(SyncSchemeReply, StringAnswersAreWrittenAsTheLibraryWritesThem) {
  auto library = [](const json& v) {
    return json{{"ok", true}, {"value", v}}.dump(-1, ' ', false, json::error_handler_t::replace);
  };
  const std::string cases[] = {
      "",
      "plain",
      R"({"a":"b \"q\" c:\\d"})",
      std::string("\b\f\n\r\t\x01\x1f\x7f", 8),
      std::string("nul \0 inside", 12),
      "\xC3\xA9t\xC3\xA9 \xE2\x80\x94 \xF0\x9F\x98\x80",
      "\xEF\xBF\xBE noncharacter",
      "\xED\xA0\x80 surrogate",
      "\xC0\x80 overlong",
      "\xF4\x90\x80\x80 above the last code point",
      "cut \xE2\x80",
      "\xFF\xFE",
  };
  for (const auto& s : cases) EXPECT_EQ(sync_scheme::ok_reply(json(s)), library(json(s))) << s;
  // random bytes, mostly text with some of every kind
  std::mt19937 rng(11);
  const char pool[] = "ab\"\\\n\t\x01\x7f\xC3\xA9\xE2\x80\x94\xF0\x9F\x98\x80\xED\xA0\xFF";
  for (int n = 0; n < 2000; ++n) {
    std::string s;
    for (int i = rng() % 40; i > 0; --i) s += pool[rng() % (sizeof pool - 1)];
    ASSERT_EQ(sync_scheme::ok_reply(json(s)), library(json(s))) << n;
  }
  for (const json& v : {json(nullptr), json(true), json(5), json::array({"a", 1}), json{{"k", "v\n"}}, json::object(),
                        json{{"b", 1.5}, {"a", nullptr}, {"c", false}, {"\"k\xFF", "x"}}, json{{"n", {{"m", "deep"}}}},
                        json{{"s", "ok"}, {"list", json::array({"x"})}}})
    EXPECT_EQ(sync_scheme::ok_reply(v), library(v)) << v.dump(-1, ' ', false, json::error_handler_t::replace);
  // objects of texts of every kind, as a load's status
  for (int n = 0; n < 500; ++n) {
    json v = json::object();
    for (int k = rng() % 4; k > 0; --k) {
      std::string s;
      for (int i = rng() % 30; i > 0; --i) s += pool[rng() % (sizeof pool - 1)];
      v[k % 2 ? s.substr(0, 3) : "project"] = s;
    }
    ASSERT_EQ(sync_scheme::ok_reply(v), library(v)) << n;
  }
}
