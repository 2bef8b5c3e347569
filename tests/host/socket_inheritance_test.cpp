// Sockets the program holds for the server connection and the web proxy are close-on-exec: processes it starts
// (the web engine's, the system browser) must not inherit them.
#include "runtime.h"
#include "zel/web_proxy.h"
#include "zel_support.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <asio.hpp>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

namespace {

using namespace std::chrono_literals;

struct SocketFd {
  int fd;
  bool cloexec;
};

// This process's TCP sockets whose local port (or peer's port) is `port`.
std::vector<SocketFd> sockets_on(uint16_t port, bool peer) {
  std::set<std::string> inodes;
  std::ifstream tcp("/proc/self/net/tcp");
  std::string line;
  std::getline(tcp, line);
  while (std::getline(tcp, line)) {
    std::istringstream in(line);
    std::string slot, local, remote, st, queues, timer, retr, uid, timeout, inode;
    in >> slot >> local >> remote >> st >> queues >> timer >> retr >> uid >> timeout >> inode;
    const std::string& addr = peer ? remote : local;
    if (std::stoul(addr.substr(addr.find(':') + 1), nullptr, 16) == port) inodes.insert(inode);
  }
  std::vector<SocketFd> out;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code ec;
    auto target = std::filesystem::read_symlink(entry.path(), ec).string();
    if (ec || !target.starts_with("socket:[")) continue;
    if (!inodes.count(target.substr(8, target.size() - 9))) continue;
    int fd = std::stoi(entry.path().filename().string());
    out.push_back({fd, (::fcntl(fd, F_GETFD) & FD_CLOEXEC) != 0});
  }
  return out;
}

bool eventually(const std::function<bool()>& pred) {
  for (int i = 0; i < 200 && !pred(); ++i) std::this_thread::sleep_for(10ms);  // a guard, not a timing
  return pred();
}

}  // namespace

TEST(SocketInheritance, ServerConnectionSocketsAreCloseOnExec) {
  zel_test::ZelServer server;
  zel_test::Program program;
  ASSERT_TRUE(program.connect(server.server.port()));
  std::vector<SocketFd> fds;
  ASSERT_TRUE(eventually([&] { return (fds = sockets_on(server.server.port(), true)).size() == 2; }));
  for (auto& s : fds) EXPECT_TRUE(s.cloexec) << "fd " << s.fd;
}

TEST(SocketInheritance, ProxyListenerAndItsConnectionsAreCloseOnExec) {
  runtime::start(4);
  auto shared = std::make_shared<zel::web_proxy::ProxyShared>(
      runtime::io().get_executor(),
      [](std::string) -> asio::awaitable<zel::web_proxy::RunnerResult> { co_return std::unexpected(std::string("no board")); });
  auto local = zel::web_proxy::ensure_proxy_listener(shared, 80);
  ASSERT_TRUE(local) << local.error();
  // A client that sends nothing keeps its accepted connection open on the proxy's side.
  asio::io_context io;
  asio::ip::tcp::socket client(io);
  client.connect({asio::ip::make_address_v4("127.0.0.1"), *local});
  std::vector<SocketFd> fds;
  ASSERT_TRUE(eventually([&] { return (fds = sockets_on(*local, false)).size() == 2; }));  // listener, accepted
  for (auto& s : fds) EXPECT_TRUE(s.cloexec) << "fd " << s.fd;
}
