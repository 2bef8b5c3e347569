#include "desktop/gtk_dialogs.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

extern char** environ;
namespace fs = std::filesystem;

namespace {

// An X server of the test's own when none is given.
struct OwnDisplay {
  pid_t pid = -1;
  OwnDisplay() {
    if (std::getenv("DISPLAY")) return;
    int p[2];
    if (pipe(p) != 0) return;
    std::string fd = std::to_string(p[1]);
    std::vector<std::string> argv = {"Xvfb", "-displayfd", fd, "-nolisten", "tcp", "-screen", "0", "1024x768x24"};
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclose(&fa, p[0]);
    if (posix_spawnp(&pid, "Xvfb", &fa, nullptr, args.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&fa);
    ::close(p[1]);
    std::string number;
    char c;
    while (pid > 0 && ::read(p[0], &c, 1) == 1 && c != '\n') number += c;
    ::close(p[0]);
    if (!number.empty()) ::setenv("DISPLAY", (":" + number).c_str(), 1);
  }
  ~OwnDisplay() {
    if (pid > 0) {
      ::kill(pid, SIGTERM);
      ::waitpid(pid, nullptr, 0);
    }
  }
};

// The file chooser window the native dialog fell back to, once it is on screen.
GtkWidget* find_chooser(const std::string& title) {
  for (int i = 0; i < 2000; ++i) {
    while (gtk_events_pending()) gtk_main_iteration();
    GList* all = gtk_window_list_toplevels();
    GtkWidget* found = nullptr;
    for (GList* l = all; l; l = l->next)
      if (GTK_IS_FILE_CHOOSER_DIALOG(l->data) && gtk_widget_get_visible(GTK_WIDGET(l->data)) &&
          title == gtk_window_get_title(GTK_WINDOW(l->data)))
        found = GTK_WIDGET(l->data);
    g_list_free(all);
    if (found) return found;
    g_usleep(5000);
  }
  return nullptr;
}

struct Answer {
  bool called = false;
  dialog::Outcome outcome;
};

void wait_for(const Answer& a) {
  for (int i = 0; i < 2000 && !a.called; ++i) {
    while (gtk_events_pending()) gtk_main_iteration();
    if (!a.called) g_usleep(5000);
  }
}

}  // namespace

// GTK on a display of its own for the whole test program.
bool gtk_ready() {
  static OwnDisplay display;
  // No session bus, settings daemon or virtual file systems: the chooser runs on its own.
  ::setenv("GTK_USE_PORTAL", "0", 1);
  ::setenv("GSETTINGS_BACKEND", "memory", 1);
  ::setenv("GIO_USE_VFS", "local", 1);
  ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/halvec-test-bus", 1);
  static const bool ready = gtk_init_check(nullptr, nullptr);
  return ready;
}

TEST(GtkDialogs, RealFileChooserShowsTheRequestAndAnswersOnce) {
  if (!gtk_ready()) GTEST_SKIP() << "no display";
  std::string t = (fs::temp_directory_path() / "gtk_dialog_test.XXXXXX").string();
  fs::path dir = ::mkdtemp(t.data());
  std::ofstream(dir / "pick.zel") << "x";

  desktop::GtkDialogProvider provider;
  dialog::Request req;
  req.title = "Open project";
  req.start_dir = dir;
  req.filters = {{"Project", {"zel"}}, {"Images", {"png", "PNG"}}};
  Answer cancelled;
  provider.show(req, [&](dialog::Outcome o) {
    cancelled.called = true;
    cancelled.outcome = std::move(o);
  });
  GtkWidget* chooser = find_chooser("Open project");
  ASSERT_NE(chooser, nullptr);
  GSList* filters = gtk_file_chooser_list_filters(GTK_FILE_CHOOSER(chooser));
  ASSERT_EQ(g_slist_length(filters), 2u);
  EXPECT_STREQ(gtk_file_filter_get_name(GTK_FILE_FILTER(filters->data)), "Project");
  g_slist_free(filters);
  gchar* folder = gtk_file_chooser_get_current_folder(GTK_FILE_CHOOSER(chooser));
  EXPECT_EQ(std::string(folder ? folder : ""), dir.string());
  g_free(folder);
  gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_CANCEL);
  wait_for(cancelled);
  EXPECT_TRUE(cancelled.called);
  EXPECT_EQ(cancelled.outcome, std::nullopt);

  dialog::Request save;
  save.kind = dialog::Kind::SaveFile;
  save.title = "Save as";
  save.start_dir = dir;
  save.default_name = "new.zel";
  Answer chosen;
  int calls = 0;
  provider.show(save, [&](dialog::Outcome o) {
    ++calls;
    chosen.called = true;
    chosen.outcome = std::move(o);
  });
  chooser = find_chooser("Save as");
  ASSERT_NE(chooser, nullptr);
  gchar* name = gtk_file_chooser_get_current_name(GTK_FILE_CHOOSER(chooser));
  EXPECT_STREQ(name, "new.zel");
  g_free(name);
  gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_ACCEPT);
  wait_for(chosen);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(chosen.outcome, std::optional<fs::path>(dir / "new.zel"));
  fs::remove_all(dir);
}

// The save dialog asks before it replaces a file, and a filter shows its files whatever the case of their
// extension.
TEST(GtkDialogs, SaveAsksBeforeReplacingAndFiltersIgnoreCase) {
  if (!gtk_ready()) GTEST_SKIP() << "no display";
  desktop::GtkDialogProvider provider;
  dialog::Request save;
  save.kind = dialog::Kind::SaveFile;
  save.title = "Save project";
  save.filters = {{"Data", {"json"}}, {"Images", {"png", "PNG"}}};
  Answer answer;
  provider.show(save, [&](dialog::Outcome o) {
    answer.called = true;
    answer.outcome = std::move(o);
  });
  GtkWidget* chooser = find_chooser("Save project");
  ASSERT_NE(chooser, nullptr);
  EXPECT_TRUE(gtk_file_chooser_get_do_overwrite_confirmation(GTK_FILE_CHOOSER(chooser)));
  GSList* filters = gtk_file_chooser_list_filters(GTK_FILE_CHOOSER(chooser));
  ASSERT_EQ(g_slist_length(filters), 2u);
  struct Case {
    const char* name;
    unsigned filter;
    bool shown;
  };
  const Case cases[] = {
      {"a.json", 0, true}, {"X.JSON", 0, true}, {"b.Json", 0, true}, {"a.jsonx", 0, false},
      {"json", 0, false},  {"p.png", 1, true},  {"P.Png", 1, true},  {"p.json", 1, false},
  };
  for (const auto& c : cases) {
    GtkFileFilterInfo info{};
    info.contains = static_cast<GtkFileFilterFlags>(GTK_FILE_FILTER_FILENAME | GTK_FILE_FILTER_DISPLAY_NAME);
    std::string path = std::string("/tmp/") + c.name;
    info.filename = path.c_str();
    info.display_name = c.name;
    auto* filter = GTK_FILE_FILTER(g_slist_nth_data(filters, c.filter));
    EXPECT_EQ(gtk_file_filter_filter(filter, &info) != FALSE, c.shown) << c.name;
  }
  g_slist_free(filters);
  gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_CANCEL);
  wait_for(answer);
  EXPECT_TRUE(answer.called);
}
