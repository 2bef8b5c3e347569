#include "dialog.h"
#include "paths.h"
#include "runtime.h"

#include <gtest/gtest.h>

#include <fstream>
#include <future>
#include <thread>

namespace fs = std::filesystem;
using dialog::DialogFilter;
using dialog::Kind;
using nlohmann::json;

namespace {

// Stands in for the person at the dialog: answers each request as told, from a thread of its own.
struct FakeProvider : dialog::Provider {
  enum class Act { Choose, Cancel, Drop, ChooseTwice };
  Act act = Act::Cancel;
  fs::path choice;
  std::vector<dialog::Request> seen;
  std::mutex m;
  void show(dialog::Request request, std::function<void(dialog::Outcome)> done) override {
    {
      std::lock_guard l(m);
      seen.push_back(request);
    }
    std::thread([act = act, choice = choice, done = std::move(done)]() mutable {
      switch (act) {
        case Act::Choose: done(choice); break;
        case Act::Cancel: done(std::nullopt); break;
        case Act::Drop: break;
        case Act::ChooseTwice:
          done(choice);
          done(fs::path("/second"));
          break;
      }
    }).detach();
  }
};

struct Dialogs : ::testing::Test {
  std::shared_ptr<FakeProvider> fake = std::make_shared<FakeProvider>();
  States states;
  commands::CommandTable table;
  fs::path dir;
  std::shared_ptr<paths::Roots> roots = std::make_shared<paths::Roots>();
  void SetUp() override {
    runtime::start(2);
    std::string t = (fs::temp_directory_path() / "dialog_test.XXXXXX").string();
    dir = ::mkdtemp(t.data());
    roots->data = dir / "data";
    states.manage<dialog::Provider>(fake);
    states.manage(roots);
    dialog::register_commands(table);
  }
  void TearDown() override { fs::remove_all(dir); }
  commands::Result run(const std::string& name, json args) {
    commands::Invocation inv;
    inv.name = name;
    inv.args = std::move(args);
    inv.states = &states;
    std::promise<commands::Result> p;
    EXPECT_TRUE(table.invoke(std::move(inv), [&](commands::Result r) { p.set_value(std::move(r)); }));
    return p.get_future().get();
  }
  fs::path put(const std::string& name, const std::string& bytes) {
    fs::path p = dir / name;
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
    return p;
  }
};

}  // namespace

TEST(DialogFilters, ParseAsTabled) {
  struct Case { const char* text; std::vector<DialogFilter> want; };
  const Case cases[] = {
      {"Project (*.zel);;All (*)", {{"Project", {"zel"}}}},
      {"All (*.*)", {}},
      {"  Images  ( *.png   *.JPG\t*.jpeg ) ;;", {{"Images", {"png", "JPG", "jpeg"}}}},
      {"A (*.a);;broken *.b);;B (*.b);;nope (*.c;;C (*.c)", {{"A", {"a"}}, {"B", {"b"}}, {"C", {"c"}}}},
      {"(*.txt)", {{"", {"txt"}}}},
      {"", {}},
      {"Archives (*.tar.gz **.*.x .hidden *. . *.*.*)", {{"Archives", {"tar.gz", ".*.x", ".hidden"}}}},
      {"Odd )(*.q)", {{"Odd )", {"q"}}}},
      {"Unicode blanks (*.a\u00A0*.b\u3000*.c\u2028*.d)", {{"Unicode blanks", {"a", "b", "c", "d"}}}},
      {"Letters beyond ASCII (*.\u00E9t\u00E9 *.\u00DF)", {{"Letters beyond ASCII", {"\u00E9t\u00E9", "\u00DF"}}}},
  };
  for (const auto& c : cases) EXPECT_EQ(dialog::parse_dialog_filters(c.text), c.want) << c.text;
}

TEST(DialogFilters, PatternsMatchAnyCase) {
  struct Case { const char* ext; const char* pattern; };
  const Case cases[] = {
      {"json", "*.[jJ][sS][oO][nN]"},
      {"JPG", "*.[jJ][pP][gG]"},
      {"tar.gz", "*.[tT][aA][rR].[gG][zZ]"},
      {"7z", "*.7[zZ]"},
      {"\u00E9", "*.\u00E9"},
  };
  for (const auto& c : cases) EXPECT_EQ(dialog::case_blind_pattern(c.ext), c.pattern) << c.ext;
}

TEST_F(Dialogs, StartFolderAndDefaultNameFollowThePath) {
  fs::create_directories(dir / "docs");
  fake->act = FakeProvider::Act::Cancel;
  struct Case { const char* cmd; fs::path path; std::optional<fs::path> start; std::optional<std::string> name; };
  const Case cases[] = {
      {"dialog_save_file", dir / "docs/new.zel", dir / "docs", "new.zel"},
      {"dialog_save_file", dir / "docs", dir / "docs", std::nullopt},
      {"dialog_save_file", dir / "nowhere/x.zel", std::nullopt, "x.zel"},
      {"dialog_save_file", "", std::nullopt, std::nullopt},
      {"dialog_save_file", (dir / "docs/sub/").string(), dir / "docs", "sub"},
      {"dialog_save_file", (dir / "docs/..").string(), dir / "docs/..", std::nullopt},
      {"dialog_save_file", "relative.zel", std::nullopt, "relative.zel"},
      {"dialog_open_file", dir / "nowhere/x.zel", std::nullopt, std::nullopt},
      {"dialog_open_file", dir / "docs/x.zel", dir / "docs", std::nullopt},
  };
  for (const auto& c : cases) {
    fake->seen.clear();
    auto r = run(c.cmd, {{"title", "T"}, {"path", c.path.string()}, {"filter", "P (*.zel);;All (*)"}});
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(*r, json("")) << "a cancel answers the empty text";
    ASSERT_EQ(fake->seen.size(), 1u);
    const auto& q = fake->seen[0];
    EXPECT_EQ(q.kind, std::string(c.cmd) == "dialog_save_file" ? Kind::SaveFile : Kind::OpenFile);
    EXPECT_EQ(q.title, "T");
    EXPECT_EQ(q.start_dir, c.start) << c.path;
    EXPECT_EQ(q.default_name, c.name) << c.path;
    EXPECT_EQ(q.filters, (std::vector<DialogFilter>{{"P", {"zel"}}}));
  }
}

TEST_F(Dialogs, EachCommandAnswersOnceForChoiceCancelAndDrop) {
  const fs::path text = put("notes/a.json", "{\"k\":1}");
  struct Case { const char* cmd; json args; const char* dropped; };
  const Case cases[] = {
      {"dialog_open_file", {{"title", ""}, {"path", ""}, {"filter", ""}}, "dialog cancelled unexpectedly"},
      {"dialog_save_file", {{"title", "S"}, {"path", ""}, {"filter", ""}}, "dialog cancelled unexpectedly"},
      {"dialog_select_folder", {{"title", "F"}}, "dialog cancelled unexpectedly"},
      {"dialog_read_any_file", {{"ext", "*.json"}}, "dialog cancelled"},
      {"dialog_select_image", json::object(), "dialog cancelled"},
  };
  for (const auto& c : cases) {
    fake->choice = text;
    fake->act = FakeProvider::Act::Cancel;
    EXPECT_EQ(run(c.cmd, c.args), json("")) << c.cmd;
    fake->act = FakeProvider::Act::Drop;
    auto dropped = run(c.cmd, c.args);
    ASSERT_FALSE(dropped) << c.cmd;
    EXPECT_EQ(dropped.error(), c.dropped);
    fake->act = FakeProvider::Act::ChooseTwice;
    auto chosen = run(c.cmd, c.args);
    ASSERT_TRUE(chosen) << c.cmd << ": " << chosen.error();
    EXPECT_NE(*chosen, json("")) << c.cmd;
    EXPECT_EQ(chosen->get<std::string>().find("second"), std::string::npos) << "only the first answer counts";
  }
  fake->act = FakeProvider::Act::Choose;
  EXPECT_EQ(run("dialog_open_file", {{"title", ""}, {"path", ""}, {"filter", ""}}), json(text.string()));
  EXPECT_FALSE(run("dialog_open_file", {{"title", ""}, {"path", ""}}));
}

TEST_F(Dialogs, ReadAnyFileAnswersTheTextOrTheReadError) {
  fake->act = FakeProvider::Act::Choose;
  fake->choice = put("a.json", "{\"k\":\"\xC3\xA4\"}");
  fake->seen.clear();
  EXPECT_EQ(run("dialog_read_any_file", {{"ext", "*.json"}}), json("{\"k\":\"\xC3\xA4\"}"));
  EXPECT_EQ(fake->seen[0].title, "Open file");
  EXPECT_EQ(fake->seen[0].filters, (std::vector<DialogFilter>{{"Files", {"json"}}}));
  fake->choice = dir / "deleted-meanwhile.json";
  EXPECT_EQ(run("dialog_read_any_file", {{"ext", "*.*"}}), json(""));
  EXPECT_TRUE(fake->seen.back().filters.empty());
  fake->choice = put("bad.txt", "\xFF\xFE");
  auto bad = run("dialog_read_any_file", {{"ext", "*.txt *.csv"}});
  ASSERT_FALSE(bad);
  EXPECT_TRUE(bad.error().starts_with("readAnyFile " + fake->choice.string() + ": ")) << bad.error();
  EXPECT_EQ(fake->seen.back().filters, (std::vector<DialogFilter>{{"Files", {"txt", "csv"}}}));
}

TEST_F(Dialogs, SelectImageStagesTheCopyAndAnswersItsSize) {
  fake->act = FakeProvider::Act::Choose;
  const std::string gif("GIF89a\x07\x00\x06\x00\x00\x00", 12);
  struct Case { const char* name; std::string bytes; const char* answer; };
  const Case cases[] = {
      {"pics/a,b.gif", gif, "../project/assets/img/backgrounds/a,b.gif,7,6"},
      {"pics/plan.svg", "<svg/>", "../project/assets/img/backgrounds/plan.svg,0,0"},
      {"other/a,b.gif", "not an image", "../project/assets/img/backgrounds/a,b.gif,0,0"},
  };
  for (const auto& c : cases) {
    fake->choice = put(c.name, c.bytes);
    fake->seen.clear();
    EXPECT_EQ(run("dialog_select_image", json::object()), json(c.answer)) << c.name;
    EXPECT_EQ(fake->seen[0].title, "Select image");
    ASSERT_EQ(fake->seen[0].filters.size(), 1u);
    EXPECT_EQ(fake->seen[0].filters[0].extensions.size(), 13u);
    std::ifstream in(roots->data / "project/assets/img/backgrounds" / fs::path(c.name).filename(), std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), c.bytes) << "the later copy replaces the first";
  }
  fake->choice = dir / "gone.png";
  auto gone = run("dialog_select_image", json::object());
  ASSERT_FALSE(gone);
  EXPECT_TRUE(gone.error().starts_with("selectImage: staging " + (dir / "gone.png").string() + " -> ")) << gone.error();
  fake->choice = "/";
  auto root = run("dialog_select_image", json::object());
  ASSERT_FALSE(root);
  EXPECT_EQ(root.error(), "selectImage: no file name in /");
}
