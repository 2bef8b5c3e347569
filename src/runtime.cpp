#include "runtime.h"

#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace runtime {
namespace {

struct Runtime {
  asio::io_context io;
  asio::executor_work_guard<asio::io_context::executor_type> guard{io.get_executor()};
  asio::thread_pool blocking{4};
  std::vector<std::thread> threads;
  asio::io_context connection{1};
  asio::executor_work_guard<asio::io_context::executor_type> connection_guard{connection.get_executor()};
  std::thread connection_thread;
  ~Runtime() {
    guard.reset();
    io.stop();
    for (auto& t : threads) t.join();
    connection_guard.reset();
    connection.stop();
    if (connection_thread.joinable()) connection_thread.join();
    blocking.join();
  }
};

std::mutex g_mutex;
std::unique_ptr<Runtime> g_rt;

Runtime& rt() {
  std::lock_guard lock(g_mutex);
  if (!g_rt) g_rt = std::make_unique<Runtime>();
  return *g_rt;
}

}  // namespace

void start(unsigned workers) {
  Runtime& r = rt();
  std::lock_guard lock(g_mutex);
  if (!r.threads.empty()) return;
  if (workers == 0) workers = std::max(2u, std::thread::hardware_concurrency());
  for (unsigned i = 0; i < workers; ++i) r.threads.emplace_back([&r] { r.io.run(); });
}

void stop() {
  std::unique_ptr<Runtime> r;
  std::lock_guard lock(g_mutex);
  r = std::move(g_rt);
}

asio::io_context& io() { return rt().io; }

asio::io_context& connection_io() {
  Runtime& r = rt();
  std::lock_guard lock(g_mutex);
  if (!r.connection_thread.joinable()) r.connection_thread = std::thread([&r] { r.connection.run(); });
  return r.connection;
}
asio::thread_pool& blocking_pool() { return rt().blocking; }

}  // namespace runtime
