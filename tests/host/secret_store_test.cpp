/*
 * Tests secret_store in three surroundings: a bus address that leads nowhere, a private D-Bus
 * session with an unlocked keyring daemon, and a private bus whose secret service starts but does
 * not answer. The two fixtures run their daemons through Child and keep their files in a temporary
 * folder. The store finds its bus through DBUS_SESSION_BUS_ADDRESS, which is shared by the whole
 * process and not put back, so a test that uses the store must have it set first, by itself or by
 * its fixture. Besides the direct functions, the tests reach the store through the bridge
 * operations and the commands. Fixtures skip their tests when the daemons are not installed.
 */
#include "secret_store.h"
#include "commands.h"
#include "runtime.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <thread>

extern char** environ;
namespace fs = std::filesystem;

namespace {

// A child process with its stdin and stdout on pipes; killed and reaped at the end.
struct Child {
  // -1 marks a process or descriptor that is not there. The destructor goes by these values, so
  // code that closes or reaps one itself must set it back to -1.
  pid_t pid = -1;
  int in = -1, out = -1;
  bool start(std::vector<std::string> argv, const std::vector<std::string>& env, const std::string& err_file = "/dev/null") {
    int pin[2], pout[2];
    // Close-on-exec keeps the parent's pipe ends out of the child. A child holding the write end
    // of its own stdin would not see end of input when the parent closes it. The copies made onto
    // 0 and 1 below do not inherit the flag.
    if (pipe2(pin, O_CLOEXEC) != 0 || pipe2(pout, O_CLOEXEC) != 0) return false;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, pin[0], 0);
    posix_spawn_file_actions_adddup2(&fa, pout[1], 1);
    posix_spawn_file_actions_addopen(&fa, 2, err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // posix_spawnp wants null-terminated arrays of writable char pointers. They point into argv
    // and env_copy, which must stay unchanged until the call returns.
    std::vector<char*> args, envp;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    std::vector<std::string> env_copy = env;
    for (auto& e : env_copy) envp.push_back(e.data());
    envp.push_back(nullptr);
    // The error is returned as a number, not through errno. The child gets exactly the given
    // environment and inherits none of the test's own.
    int rc = posix_spawnp(&pid, args[0], &fa, nullptr, args.data(), envp.data());
    // The child has its copies by now. Closing its two ends in the parent lets read_line see end
    // of file once the child exits.
    posix_spawn_file_actions_destroy(&fa);
    ::close(pin[0]);
    ::close(pout[1]);
    in = pin[1];
    out = pout[0];
    if (rc != 0) pid = -1;
    return rc == 0;
  }
  // Blocks until a newline or end of file. Reading single bytes leaves whatever follows the
  // newline in the pipe, and a child that exits without output gives an empty string.
  std::string read_line() {
    std::string line;
    char c;
    while (::read(out, &c, 1) == 1 && c != '\n') line += c;
    return line;
  }
  // Waits for the process to end after SIGTERM, so no zombie is left, but a child that ignores the
  // signal would block here.
  ~Child() {
    if (in >= 0) ::close(in);
    if (out >= 0) ::close(out);
    if (pid > 0) {
      ::kill(pid, SIGTERM);
      ::waitpid(pid, nullptr, 0);
    }
  }
};

// The name goes into a shell command unquoted, so pass plain tool names only.
bool on_path(const char* tool) {
  std::string cmd = std::string("command -v ") + tool + " >/dev/null 2>&1";
  return std::system(cmd.c_str()) == 0;
}

// A private session bus with an unlocked keyring daemon, its files under a temporary folder.
struct PrivateKeyring : ::testing::Test {
  fs::path home;
  // Members are destroyed in reverse order, so the keyring daemon stops before the bus it is
  // connected to.
  Child bus, keyring;
  std::vector<std::string> env;
  void SetUp() override {
    if (!on_path("dbus-daemon") || !on_path("gnome-keyring-daemon")) GTEST_SKIP() << "no dbus-daemon or gnome-keyring-daemon";
    // mkdtemp overwrites the X characters in place, so it needs a writable string.
    std::string t = (fs::temp_directory_path() / "keyring_test.XXXXXX").string();
    home = ::mkdtemp(t.data());
    fs::create_directories(home / "run");
    fs::permissions(home / "run", fs::perms::owner_all);
    // This is the complete environment of both daemons. It points their home, data and runtime
    // folders into the temporary folder, away from the user's own keyring.
    env = {"HOME=" + home.string(), "XDG_RUNTIME_DIR=" + (home / "run").string(),
           "XDG_DATA_HOME=" + (home / "data").string(), "XDG_CONFIG_HOME=" + (home / "config").string(),
           "PATH=" + std::string(std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin")};
    // A bus of our own that activates nothing: a probe sent before our daemon owns its name must not
    // start a second, locked keyring daemon through the system's service files.
    const fs::path config = home / "bus.conf";
    std::ofstream(config) << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                             " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                             "<busconfig><type>session</type><listen>unix:dir=" << (home / "run").string()
                          << "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
                             "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
                             "<allow own=\"*\"/></policy></busconfig>\n";
    ASSERT_TRUE(bus.start({"dbus-daemon", "--config-file=" + config.string(), "--nofork", "--print-address=1"}, env,
                          (home / "bus.log").string()));
    // The bus prints its address on its stdout, so this waits until it is ready; an empty line
    // means it ended without giving one.
    std::string address = bus.read_line();
    ASSERT_FALSE(address.empty());
    env.push_back("DBUS_SESSION_BUS_ADDRESS=" + address);
    ASSERT_TRUE(keyring.start({"gnome-keyring-daemon", "--foreground", "--unlock", "--components=secrets"}, env,
                              (home / "keyring.log").string()));
    const char pw[] = "keyring-test";
    // The terminating zero is left out, as it would become part of the password. The daemon reads
    // the password from stdin up to end of input, so the pipe has to be closed afterwards.
    ASSERT_EQ(::write(keyring.in, pw, sizeof pw - 1), static_cast<ssize_t>(sizeof pw - 1));
    ::close(keyring.in);
    // Keeps the destructor from closing the same number again, which could belong to another
    // descriptor by then.
    keyring.in = -1;
    ::setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
    ::unsetenv("DISPLAY");
    // Wait until the daemon has taken its bus name and unlocked its keyring (slow on a loaded machine).
    std::string last_error;
    // The pauses alone add up to 400 times 50 ms, or 20 seconds; the time each probe takes comes
    // on top. The probe that succeeds leaves a secret named "probe" in the keyring.
    for (int i = 0; i < 400; ++i) {
      auto probe = secret_store::write("probe", "x");
      if (probe) return;
      last_error = probe.error();
      // WNOHANG returns at once, with the pid only if the daemon has exited. That call also reaps
      // it, so the pid is cleared to stop the destructor from signalling a number that may be in
      // use again, and to let the messages below say that it exited.
      if (::waitpid(keyring.pid, nullptr, WNOHANG) == keyring.pid) {
        keyring.pid = -1;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    std::ifstream log(home / "keyring.log");
    std::stringstream text;
    text << log.rdbuf();
    // A daemon that never took its bus name is this machine's limit, not a fault of ours: say so and skip.
    if (last_error.find("was not provided by any .service files") != std::string::npos)
      GTEST_SKIP() << "the private keyring daemon never served here (" << (keyring.pid < 0 ? "it exited" : "still running")
                   << "); its log:\n" << text.str();
    FAIL() << "the private keyring daemon did not come up (" << (keyring.pid < 0 ? "it exited" : "still running")
           << "); last answer: " << last_error << "; its log:\n" << text.str();
  }
  void TearDown() override {
    // TearDown also runs after a skipped SetUp, when home is still empty.
    if (!home.empty()) fs::remove_all(home);
  }
  // Joins the content of every file in the daemon's data folder, so that one search covers them
  // all.
  std::string keyring_files() {
    std::string all;
    if (!fs::exists(home / "data")) return all;
    for (auto& e : fs::recursive_directory_iterator(home / "data"))
      if (e.is_regular_file()) {
        std::ifstream in(e.path(), std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        all += ss.str();
      }
    return all;
  }
};

// The stored secret, none, or the error text marked as such.
std::optional<std::string> stored(const std::string& name) {
  auto r = secret_store::read(name);
  if (!r) return "error: " + r.error();
  return *r;
}

}  // namespace

TEST(SecretStore, WithoutASecretServiceEveryOperationFailsClearly) {
  ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/halvec-test-bus", 1);
  ::unsetenv("DISPLAY");
  auto w = secret_store::write("n", "s3cret");
  ASSERT_FALSE(w);
  EXPECT_TRUE(w.error().starts_with("password store unavailable: ")) << w.error();
  // The error text must not repeat the secret that was to be stored.
  EXPECT_EQ(w.error().find("s3cret"), std::string::npos);
  auto r = secret_store::read("n");
  // Without a service the read has to be an error: an empty answer would look as if no secret had
  // been saved.
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().starts_with("password store unavailable: ")) << r.error();
  EXPECT_FALSE(secret_store::remove("n"));
}

TEST(SecretStore, HistoryNamesKeepAddressPortAndUserApart) {
  using secret_store::history_secret_name;
  EXPECT_EQ(history_secret_name("10.0.0.5", "18000", "admin"), "connection:[\"10.0.0.5\",\"18000\",\"admin\"]");
  // Joined with plain commas, both would read a,1,b,c. Quoting each part inside a JSON array keeps
  // them apart.
  EXPECT_NE(history_secret_name("a", "1", "b,c"), history_secret_name("a", "1,b", "c"));
  // The quote character moves from the address to the port. Escaping keeps the names different:
  // "a\"","" against "a","\"".
  EXPECT_NE(history_secret_name("a\"", "", "b"), history_secret_name("a", "\"", "b"));
  EXPECT_NE(history_secret_name("h", "18000", "u"), secret_store::kProjectLoginSecret);
}

TEST_F(PrivateKeyring, SecretsRoundTripPerNameAndNeverLieInTheClear) {
  const std::string pw = "pa55-w\xC3\xB6rd-unique-7f3a";
  const std::string a = secret_store::history_secret_name("10.0.0.5", "18000", "admin");
  // Differs from the first name only in the port, 18001 instead of 18000, so a store that ignored
  // the port would mix up the two.
  const std::string b = secret_store::history_secret_name("10.0.0.5", "18001", "admin");
  ASSERT_TRUE(secret_store::write(a, pw)) << secret_store::write(a, pw).error();
  ASSERT_TRUE(secret_store::write(b, "other"));
  EXPECT_EQ(stored(a), std::optional<std::string>(pw));
  EXPECT_EQ(stored(b), std::optional<std::string>("other"));
  ASSERT_TRUE(secret_store::write(a, "replaced"));
  EXPECT_EQ(stored(a), std::optional<std::string>("replaced"));
  EXPECT_EQ(stored("never-written"), std::optional<std::string>());

  // The first name holds "replaced" by now, so the distinctive password is stored once more before
  // the files on disk are searched for it.
  ASSERT_TRUE(secret_store::write(secret_store::kProjectLoginSecret, pw));
  EXPECT_EQ(keyring_files().find(pw), std::string::npos) << "the keyring on disk holds the secret only encrypted";

  ASSERT_TRUE(secret_store::remove(a));
  EXPECT_EQ(stored(a), std::optional<std::string>());
  EXPECT_EQ(stored(b), std::optional<std::string>("other"));
  EXPECT_TRUE(secret_store::remove(a)) << "removing a missing secret is no error";

  bridge::Ops ops;
  secret_store::register_bridge_ops(ops);
  paths::Roots roots;
  // The operations need an Env, but the secrets do not depend on it, so this asset lookup finds
  // nothing.
  ui_assets::UiAssets assets([](std::string_view) { return std::optional<std::string>(); });
  bridge::Env env{roots, assets};
  EXPECT_EQ((*ops.find("secretWrite"))(bridge::json{"n1", "v1"}, env), bridge::json(true));
  EXPECT_EQ((*ops.find("secretRead"))(bridge::json{"n1"}, env), bridge::json("v1"));
  EXPECT_EQ((*ops.find("secretRemove"))(bridge::json{"n1"}, env), bridge::json(true));
  // Through the bridge a missing secret is an empty string, whereas secret_store::read reports it
  // as nullopt.
  EXPECT_EQ((*ops.find("secretRead"))(bridge::json{"n1"}, env), bridge::json(""));
  EXPECT_EQ((*ops.find("secretName"))(bridge::json{"h", "1", "u"}, env), bridge::json(secret_store::history_secret_name("h", "1", "u")));
}

// A private session bus whose secret service is started on demand but never takes its name.
struct StalledSecretService : ::testing::Test {
  fs::path home;
  Child bus;
  void SetUp() override {
    if (!on_path("dbus-daemon")) GTEST_SKIP() << "no dbus-daemon";
    std::string t = (fs::temp_directory_path() / "stalled_secrets.XXXXXX").string();
    home = ::mkdtemp(t.data());
    fs::create_directories(home / "run");
    fs::create_directories(home / "services");
    fs::permissions(home / "run", fs::perms::owner_all);
    // The bus runs this command when the secret service is first addressed. The shell notes its
    // pid and exec then turns that same process into sleep, so the pid stays valid for TearDown.
    // The bus name is not claimed, so callers are left waiting.
    std::ofstream(home / "services" / "org.freedesktop.secrets.service")
        << "[D-BUS Service]\nName=org.freedesktop.secrets\nExec=/bin/sh -c 'echo $$ > " << (home / "service.pid").string()
        << "; exec sleep 30'\n";
    const fs::path config = home / "bus.conf";
    // The start timeout of 600000 ms is ten minutes, far above the store's one second, so it is
    // the store's own limit that ends the wait and not an error from the bus.
    std::ofstream(config) << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                             " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                             "<busconfig><type>session</type><listen>unix:dir=" << (home / "run").string()
                          << "</listen><auth>EXTERNAL</auth><servicedir>" << (home / "services").string()
                          << "</servicedir><limit name=\"service_start_timeout\">600000</limit>"
                             "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                             "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n";
    std::vector<std::string> env = {"HOME=" + home.string(), "XDG_RUNTIME_DIR=" + (home / "run").string(),
                                    "PATH=" + std::string(std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin")};
    ASSERT_TRUE(bus.start({"dbus-daemon", "--config-file=" + config.string(), "--nofork", "--print-address=1"}, env,
                          (home / "bus.log").string()));
    std::string address = bus.read_line();
    ASSERT_FALSE(address.empty());
    ::setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
    ::unsetenv("DISPLAY");
    secret_store::set_time_limit(std::chrono::milliseconds(1000));
  }
  void TearDown() override {
    // The limit applies to the whole process, so later tests would otherwise run with one second.
    secret_store::set_time_limit(secret_store::kDefaultTimeLimit);
    // The bus leaves the service it started running: stop it.
    pid_t service = 0;
    // If no call reached the bus, the pid file does not exist, the read fails and nothing is
    // signalled.
    if (std::ifstream pid(home / "service.pid"); pid >> service && service > 0) ::kill(service, SIGTERM);
    if (!home.empty()) fs::remove_all(home);
  }
};

TEST_F(StalledSecretService, EveryOperationGivesUpAtTheTimeLimit) {
  bridge::Ops ops;
  secret_store::register_bridge_ops(ops);
  paths::Roots roots;
  ui_assets::UiAssets assets([](std::string_view) { return std::optional<std::string>(); });
  bridge::Env env{roots, assets};
  struct Case {
    const char* op;
    bridge::json args;
  };
  const Case cases[] = {{"secretRead", {"n"}}, {"secretWrite", {"n", "s3cret-stalled"}}, {"secretRemove", {"n"}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.op);
    const auto start = std::chrono::steady_clock::now();
    auto r = (*ops.find(c.op))(c.args, env);
    const auto took = std::chrono::steady_clock::now() - start;
    ASSERT_FALSE(r);
    // The 1000 ms limit appears in the message as "1 s", after the name of the operation.
    EXPECT_EQ(r.error(), std::string(c.op) + ": password store did not answer within 1 s");
    EXPECT_EQ(r.error().find("s3cret"), std::string::npos);
    // A much earlier return would mean that something other than the time limit ended the call.
    // The lower bound leaves 100 ms of leeway, and the upper one allows for a slow machine.
    EXPECT_GE(took, std::chrono::milliseconds(900));
    EXPECT_LT(took, std::chrono::seconds(8)) << "the call waited far beyond its limit";
  }
}

namespace {

// The page's writes and removals go through commands: the caller is answered at once and the outcome comes
// when the store has answered (here: after its time limit), with the same error text as the ops.
TEST_F(StalledSecretService, TheCommandsAnswerTheCallerAtOnceAndTheStoreLater) {
  runtime::start(2);
  commands::CommandTable table;
  secret_store::register_commands(table);
  struct Case {
    const char* command;
    bridge::json args;
    const char* error;
  };
  // A null error marks the call with a missing argument. It fails without the store being asked,
  // so only the argument's name is looked for and no time is checked.
  const Case cases[] = {
      {"secret_write", {{"name", "n"}, {"secret", "s3cret-stalled"}}, "secretWrite: password store did not answer within 1 s"},
      {"secret_remove", {{"name", "n"}}, "secretRemove: password store did not answer within 1 s"},
      {"secret_write", {{"name", "n"}}, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    std::promise<commands::Result> done;
    commands::Invocation inv;
    inv.name = c.command;
    inv.args = c.args;
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(table.invoke(std::move(inv), [&](commands::Result r) { done.set_value(std::move(r)); }));
    // Taken when invoke returns, before the result is awaited, so it measures how long the caller
    // was held up. The second time includes the store's wait: under 500 ms against at least 900
    // ms.
    const auto handed = std::chrono::steady_clock::now() - start;
    auto r = done.get_future().get();
    const auto took = std::chrono::steady_clock::now() - start;
    ASSERT_FALSE(r);
    if (!c.error) {
      EXPECT_NE(r.error().find("secret"), std::string::npos) << r.error();  // the missing argument is named
      continue;
    }
    EXPECT_EQ(r.error(), c.error);
    EXPECT_LT(handed, std::chrono::milliseconds(500)) << "the caller waited on the store";
    EXPECT_GE(took, std::chrono::milliseconds(900));
  }
  runtime::stop();
}

}  // namespace
