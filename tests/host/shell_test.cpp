#include "lib.h"
#include "temp_dir.h"
#include "paths.h"

#include <glib.h>
#include "open_file.h"
#include "runtime.h"
#include "window_guards.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <future>

using nlohmann::json;

namespace {

// Records what the shell asks of the desktop; the dialog answers what the test queued.
struct FakeHost : host::Host {
  std::vector<int> exits;
  std::vector<std::pair<std::string, json>> events;  // window, payload of emit_to
  std::vector<host::MessageDialog> dialogs;
  std::vector<std::function<void(std::optional<std::string>)>> open_dialogs;
  std::vector<std::string> presented, evals;
  std::map<std::string, std::string> titles;
  bool main_exists = true;
  int devtools_toggles = 0;

  void emit(const std::string&, const json&) override {}
  void emit_to(const std::string& w, const std::string& event, const json& p) override {
    EXPECT_EQ(event, "zel://open-file");
    events.emplace_back(w, p);
  }
  void exit(int status) override { exits.push_back(status); }
  void on_main(std::function<void()> fn) override { fn(); }
  void message_dialog(host::MessageDialog d, std::function<void(std::optional<std::string>)> answer) override {
    dialogs.push_back(d);
    open_dialogs.push_back(std::move(answer));
  }
  std::expected<void, std::string> set_title(const std::string& w, const std::string& t) override {
    titles[w] = t;
    return {};
  }
  bool has_window(const std::string& w) override { return main_exists && w == "main"; }
  void present(const std::string& w) override { presented.push_back(w); }
  std::expected<void, std::string> eval(const std::string& w, const std::string& s) override {
    evals.push_back(s);
    return {};
  }
  std::expected<void, std::string> toggle_devtools(const std::string& w) override {
    if (w != "main") return std::unexpected(std::string("the calling web view is not a window's web view"));
    ++devtools_toggles;
    return {};
  }
};

struct Shell {
  FakeHost host;
  States states;
  commands::CommandTable table = lib::command_table();
  Shell() { states.manage(std::make_shared<open_file::OpenFileState>()); }
  open_file::OpenFileState& open() { return states.get<open_file::OpenFileState>(); }

  // Routes a call; nullopt when the name is no command.
  std::optional<commands::Result> call(const std::string& name, json args = json::object(), std::string window = "main") {
    commands::Invocation inv;
    inv.name = name;
    inv.args = std::move(args);
    inv.window = std::move(window);
    inv.states = &states;
    inv.host = &host;
    std::promise<commands::Result> p;
    if (!lib::invoke_handler(table, std::move(inv), [&](commands::Result r) { p.set_value(std::move(r)); }))
      return std::nullopt;
    return p.get_future().get();
  }
};

struct TempDir : testing_support::TempDir {
  explicit TempDir(const char* name) : testing_support::TempDir(name) {}
  std::string file(const std::string& name) {
    auto p = path / name;
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p) << "x";
    return p.string();
  }
};

}  // namespace

TEST(ShellCommands, RoutesTheShellsOwnCommandsAndRefusesOtherNames) {
  Shell s;
  EXPECT_FALSE(s.call("Exit_app").has_value());
  EXPECT_FALSE(s.call("no_such_command").has_value());
  EXPECT_EQ(commands::not_found("no_such_command"), "Command no_such_command not found");

  EXPECT_EQ(s.call("exit_app")->value(), json(nullptr));
  EXPECT_EQ(s.host.exits, std::vector<int>{0});

  EXPECT_EQ(s.call("set_window_title", {{"title", ""}})->value(), json(nullptr));
  EXPECT_EQ(s.host.titles["main"], "");
  EXPECT_EQ(s.call("set_window_title", {{"title", "  Project – 1  "}})->value(), json(nullptr));
  EXPECT_EQ(s.host.titles["main"], "  Project – 1  ");
  auto missing = s.call("set_window_title");
  EXPECT_EQ(missing->error(),
            "invalid args `title` for command `set_window_title`: command set_window_title missing required key title");
  s.host.main_exists = false;
  EXPECT_EQ(s.call("set_window_title", {{"title", "x"}})->error(), "main window is gone");

  EXPECT_EQ(s.call("open_devtools")->value(), json(nullptr));
  EXPECT_EQ(s.call("open_devtools")->value(), json(nullptr));
  EXPECT_EQ(s.host.devtools_toggles, 2);
  EXPECT_FALSE(s.call("open_devtools", json::object(), "other")->has_value());
}

TEST(ShellCommands, SmokeReportWritesTheReportAndExitsWithItsVerdict) {
  struct Case {
    const char* name;
    json results;
    std::string body;  // between the header and the rule
    std::string summary;
    int status;
  };
  const std::string rule = [] {
    std::string r;
    for (int i = 0; i < 32; ++i) r += "─";
    return r;
  }();
  const Case cases[] = {
      {"empty", json::array(), "", "0 passed, 0 failed", 0},
      {"one pass", json::parse(R"([{"name":"readFile","pass":true,"detail":"12 bytes"}])"),
       "PASS  readFile  — 12 bytes\n", "1 passed, 0 failed", 0},
      {"pass as number", json::parse(R"([{"name":"x","pass":1}])"), "FAIL  x  — \n", "0 passed, 1 failed", 1},
      {"odd elements", json::parse(R"([{"pass":"true","detail":5}, 7, {"name":3,"pass":true}])"),
       "FAIL  ?  — \nFAIL  ?  — \nPASS  ?  — \n", "1 passed, 2 failed", 1},
  };
  for (const auto& c : cases) {
    int failures = -1;
    std::string text = lib::smoke_report_text(c.results, failures);
    EXPECT_EQ(text, "\n─── zel:// bridge smoke test ───\n" + c.body + rule + "\n" + c.summary + "\n") << c.name;
    Shell s;
    testing::internal::CaptureStdout();
    auto r = s.call("smoke_report", {{"results", c.results}});
    EXPECT_EQ(testing::internal::GetCapturedStdout(), text) << c.name;
    EXPECT_EQ(r->value(), json(nullptr));
    EXPECT_EQ(s.host.exits, std::vector<int>{c.status}) << c.name;
  }
  Shell s;
  EXPECT_FALSE(s.call("smoke_report", {{"results", "all good"}})->has_value());
  EXPECT_TRUE(s.host.exits.empty());
}

TEST(LaunchFile, ArgumentRulePicksTheFirstExistingFile) {
  TempDir d("launch-args");
  std::string project = d.file("My Project.zel");
  std::string other = d.file("other.zel");
  std::filesystem::create_directories(d.path / "folder");
  std::filesystem::create_symlink(project, d.path / "link.zel");
  gchar* uri = g_filename_to_uri(project.c_str(), nullptr, nullptr);
  std::string file_url = uri;
  g_free(uri);
  std::string upper_url = "FILE:" + file_url.substr(5);

  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::optional<std::string> found;
  };
  const Case cases[] = {
      {"option, missing, existing", {"--automation", "missing.zel", "other.zel"}, other},
      {"relative to the working folder", {"My Project.zel"}, project},
      {"absolute replaces the folder", {other}, other},
      {"a folder is skipped", {"folder", "other.zel"}, other},
      {"a link is skipped", {"link.zel"}, std::nullopt},
      {"empty argument is the folder itself", {""}, std::nullopt},
      {"file URL", {file_url}, project},
      {"file URL with another host is skipped", {"file://elsewhere" + project}, std::nullopt},
      {"malformed file URL is not tried as a path", {"file:nothing", "other.zel"}, other},
      {"upper-case scheme is a relative path", {upper_url}, std::nullopt},
      {"first qualifying wins", {"other.zel", "My Project.zel"}, other},
      {"nothing", {}, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(open_file::file_from_args(c.args, d.path), c.found) << c.name;
}

TEST(LaunchFile, LaterLaunchesWaitForThePageThenGoOutAsEvents) {
  TempDir d("launch-later");
  std::string first = d.file("first.zel"), second = d.file("second.zel");
  std::string cwd = d.path.string();
  Shell s;
  // Two launches before the page asked: only the second waits, no event, no window brought forward.
  open_file::handle_second_instance(s.host, s.open(), {"halvec-manager", "first.zel"}, cwd);
  open_file::handle_second_instance(s.host, s.open(), {"halvec-manager", second}, "/");
  EXPECT_TRUE(s.host.events.empty());
  EXPECT_TRUE(s.host.presented.empty());
  EXPECT_EQ(s.call("take_startup_file")->value(), json(second));
  EXPECT_EQ(s.call("take_startup_file")->value(), json(nullptr));
  // After the page took its file: the window comes forward and the event carries the path.
  open_file::handle_second_instance(s.host, s.open(), {"halvec-manager", "first.zel"}, cwd);
  ASSERT_EQ(s.host.events.size(), 1u);
  EXPECT_EQ(s.host.events[0], (std::pair<std::string, json>{"main", json(first)}));
  EXPECT_EQ(s.host.presented, std::vector<std::string>{"main"});
  // A launch without a file only brings the window forward.
  open_file::handle_second_instance(s.host, s.open(), {"halvec-manager"}, cwd);
  EXPECT_EQ(s.host.events.size(), 1u);
  EXPECT_EQ(s.host.presented.size(), 2u);
}

TEST(WindowGuards, CloseOfMainAsksOnceAndOnlyYesExits) {
  FakeHost h;
  EXPECT_FALSE(window_guards::handle_close_request(h, "configurator-1"));
  EXPECT_TRUE(h.dialogs.empty());
  EXPECT_TRUE(window_guards::handle_close_request(h, "main"));
  EXPECT_TRUE(window_guards::handle_close_request(h, "main"));  // swallowed while one shows
  ASSERT_EQ(h.dialogs.size(), 1u);
  EXPECT_EQ(h.dialogs[0].title, "Halvec Manager");
  EXPECT_EQ(h.dialogs[0].message, "Are you sure?");
  EXPECT_EQ(h.dialogs[0].kind, "warning");
  EXPECT_EQ(h.dialogs[0].buttons, (std::vector<std::string>{"Yes", "Cancel"}));
  EXPECT_TRUE(window_guards::close_dialog_open());
  h.open_dialogs[0]("Cancel");
  EXPECT_FALSE(window_guards::close_dialog_open());
  EXPECT_TRUE(h.exits.empty());
  EXPECT_TRUE(window_guards::handle_close_request(h, "main"));
  ASSERT_EQ(h.dialogs.size(), 2u);
  h.open_dialogs[1](std::nullopt);  // closed without a button
  EXPECT_TRUE(h.exits.empty());
  EXPECT_TRUE(window_guards::handle_close_request(h, "main"));
  h.open_dialogs[2]("Yes");
  EXPECT_EQ(h.exits, std::vector<int>{0});
}

TEST(WindowGuards, NavigationRules) {
  struct Case {
    const char* url;
    bool allowed;  // by the filter of every window
    window_guards::MainNavigation main;
  };
  using window_guards::MainNavigation;
  const Case cases[] = {
      {"file:///etc/passwd", false, MainNavigation::Refuse},
      {"FILE:///etc/passwd", false, MainNavigation::Refuse},
      {"halvec://localhost/index.html", true, MainNavigation::Allow},
      {"halvec://localhost.example/index.html", true, MainNavigation::Refuse},
      {"zel://localhost/call", true, MainNavigation::Refuse},
      {"https://example.org/", true, MainNavigation::External},
      {"http://127.0.0.1:8080/", true, MainNavigation::External},
      {"mailto:a@b.c", true, MainNavigation::External},
      {"about:blank", true, MainNavigation::Allow},
      {"data:text/html,x", true, MainNavigation::Allow},
      {"javascript:alert(1)", true, MainNavigation::Refuse},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(window_guards::block_file_navigation(c.url), c.allowed) << c.url;
    EXPECT_EQ(window_guards::classify_main_navigation(c.url), c.main) << c.url;
  }
}

TEST(Setup, ManagesRootsAndRedirectsToTheSelfTestOnlyWhenAsked) {
  TempDir d("setup-app");
  setenv("ZEL_DATA_ROOT", (d.path / "data").c_str(), 1);
  ui_assets::UiAssets assets([](std::string_view) { return std::nullopt; });
  {
    unsetenv("ZEL_SMOKE_TEST");
    Shell s;
    ASSERT_TRUE(lib::setup_app(s.host, s.states, assets).has_value());
    ASSERT_NE(s.states.try_get<paths::Roots>(), nullptr);
    EXPECT_EQ(s.states.get<paths::Roots>().data, d.path / "data");
    EXPECT_TRUE(s.host.evals.empty());
  }
  {
    setenv("ZEL_SMOKE_TEST", "", 1);
    Shell s;
    ASSERT_TRUE(lib::setup_app(s.host, s.states, assets).has_value());
    EXPECT_EQ(s.host.evals, std::vector<std::string>{"location.href = './__bridge_smoke.html'"});
    unsetenv("ZEL_SMOKE_TEST");
  }
  unsetenv("ZEL_DATA_ROOT");
}
