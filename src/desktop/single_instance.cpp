/*
 * Lets the first start of a program listen on a Unix socket and later starts hand it their
 * arguments. acquire finds a private folder, tries to connect to the socket there and either
 * forwards through it or binds it and starts serve on a detached thread. A message is a 4-byte
 * length, a JSON body and one answering byte, so forward and serve must change together. The
 * listener and its path are shared under g_mutex with release, which ends serve by shutting the
 * socket down.
 */
#include "single_instance.h"

#include "open_file.h"
#include "log.h"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace desktop::single_instance {
namespace {
constexpr const char* kTarget = "halvec_manager_lib::open_file";
constexpr uint32_t kMaxMessage = 1 << 20;

std::string errno_text() { return std::strerror(errno); }

std::mutex g_mutex;
int g_listener = -1;
std::string g_path;

bool peer_is_me(int fd) {
  ucred cred{};
  socklen_t len = sizeof cred;
  return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == getuid();
}

void set_timeout(int fd, std::chrono::milliseconds t) {
  timeval tv{static_cast<time_t>(t.count() / 1000), static_cast<suseconds_t>((t.count() % 1000) * 1000)};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

bool write_all(int fd, const char* p, size_t n) {
  while (n) {
    // MSG_NOSIGNAL turns a closed peer into an error return; without it SIGPIPE would end the
    // process. A short send continues with the remaining bytes.
    ssize_t w = ::send(fd, p, n, MSG_NOSIGNAL);
    if (w <= 0) return false;
    p += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}
bool read_all(int fd, char* p, size_t n) {
  while (n) {
    ssize_t r = ::recv(fd, p, n, 0);
    if (r <= 0) return false;
    p += r;
    n -= static_cast<size_t>(r);
  }
  return true;
}

sockaddr_un address(const std::string& path) {
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  std::strncpy(a.sun_path, path.c_str(), sizeof a.sun_path - 1);
  return a;
}

// Serves later starts: one message per connection, answered with one byte.
void serve(int listener, Callback callback) {
  for (;;) {
    int fd = ::accept(listener, nullptr, nullptr);
    if (fd < 0) {
      if (errno == EINTR) continue;
      if (errno == EINVAL) return;  // released
      zlog::warn(kTarget, "second launch listener: {}", errno_text());
      return;
    }
    // Connections are served one after another, so a client that goes silent must not hold up the
    // ones behind it.
    set_timeout(fd, std::chrono::seconds(10));
    if (!peer_is_me(fd)) {
      zlog::warn(kTarget, "second launch from another user refused");
      ::close(fd);
      continue;
    }
    uint32_t len = 0;
    std::string body;
    // The length is checked before body is resized, so a wrong prefix cannot ask for more than 1
    // MiB. It travels in native byte order, as both ends run on one machine.
    bool ok = read_all(fd, reinterpret_cast<char*>(&len), 4) && len <= kMaxMessage;
    if (ok) {
      body.resize(len);
      ok = read_all(fd, body.data(), len);
    }
    auto handed = ok ? open_file::parse_handoff(body) : std::nullopt;
    ok = handed.has_value();
    // Acknowledged once parsed but before the callback, so the later start does not wait for the
    // callback's work.
    if (ok) write_all(fd, "k", 1);
    ::close(fd);
    if (ok) callback(std::move(handed->first), std::move(handed->second));
    else zlog::warn(kTarget, "second launch: unreadable hand-off");
  }
}

bool forward(int fd, const std::vector<std::string>& args, const std::string& cwd, std::chrono::milliseconds timeout) {
  set_timeout(fd, timeout);
  if (!peer_is_me(fd)) {
    zlog::warn(kTarget, "the running instance belongs to another user");
    return false;
  }
  // Arguments need not be valid UTF-8; replace substitutes bad bytes where dump would otherwise
  // throw.
  std::string body = nlohmann::json({{"args", args}, {"cwd", cwd}}).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  uint32_t len = static_cast<uint32_t>(body.size());
  char ack = 0;
  return write_all(fd, reinterpret_cast<const char*>(&len), 4) && write_all(fd, body.data(), body.size()) &&
         read_all(fd, &ack, 1) && ack == 'k';
}
}  // namespace

std::expected<std::string, std::string> private_dir(const std::string& identifier) {
  std::string dir;
  struct stat rt_st{};
  const char* rt = std::getenv("XDG_RUNTIME_DIR");
  if (rt && *rt && ::stat(rt, &rt_st) == 0 && S_ISDIR(rt_st.st_mode)) dir = std::string(rt) + "/" + identifier;
  else dir = "/tmp/" + identifier + "-" + std::to_string(getuid());
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return std::unexpected("create " + dir + ": " + errno_text());
  struct stat st{};
  // lstat looks at the entry itself, so a link in the folder's place fails the S_ISDIR test. mkdir
  // accepted EEXIST, so owner and mode are checked here too; mode 0755 fails because 0755 & 077 is
  // 055.
  if (::lstat(dir.c_str(), &st) != 0) return std::unexpected("stat " + dir + ": " + errno_text());
  if (!S_ISDIR(st.st_mode) || st.st_uid != getuid() || (st.st_mode & 077) != 0)
    return std::unexpected(dir + ": not a private folder of this user");
  return dir;
}

Outcome acquire(const std::string& identifier, const std::vector<std::string>& args, const std::string& cwd,
                Callback callback, std::chrono::milliseconds timeout) {
  auto dir = private_dir(identifier);
  if (!dir) {
    // Without a usable folder the program still starts, as a primary that later starts cannot
    // reach.
    zlog::warn(kTarget, "single instance off: {}", dir.error());
    return Outcome::Primary;
  }
  std::string path = *dir + "/instance.sock";
  sockaddr_un addr = address(path);
  // The second round is for a start that lost the bind to another: its connect can then reach the
  // winner.
  for (int attempt = 0; attempt < 2; ++attempt) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) break;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
      bool ok = forward(fd, args, cwd, timeout);
      ::close(fd);
      if (!ok) zlog::warn(kTarget, "could not hand the arguments to the running instance");
      return ok ? Outcome::Forwarded : Outcome::ForwardFailed;
    }
    // Nobody listens: a stale socket from an ended instance is replaced.
    ::unlink(path.c_str());
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 && ::listen(fd, 8) == 0) {
      {
        std::lock_guard lock(g_mutex);
        g_listener = fd;
        g_path = path;
      }
      std::thread(serve, fd, std::move(callback)).detach();
      return Outcome::Primary;
    }
    ::close(fd);  // another start bound it first: try to reach that one
  }
  zlog::warn(kTarget, "single instance off: cannot use {}", path);
  return Outcome::Primary;
}

void release() {
  std::lock_guard lock(g_mutex);
  // Nothing to undo when acquire never bound or release ran before. The path goes first, so a new
  // start no longer finds a listener about to stop; the shutdown makes accept fail with EINVAL,
  // which ends serve.
  if (g_listener < 0) return;
  ::unlink(g_path.c_str());
  ::shutdown(g_listener, SHUT_RDWR);
  g_listener = -1;
}

}  // namespace desktop::single_instance
