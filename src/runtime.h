// The asynchronous runtime: a multi-threaded worker context for tasks and a separate blocking pool.
#pragma once
#include <asio.hpp>

#include <type_traits>

namespace runtime {

// Starts the worker threads (0 means one per core, at least 2) and the blocking pool. Idempotent.
void start(unsigned workers = 0);
// Stops both and joins their threads.
void stop();

asio::io_context& io();
asio::thread_pool& blocking_pool();

// Runs a blocking function on the blocking pool and resumes the caller with its result.
template <class F>
asio::awaitable<std::invoke_result_t<F>> spawn_blocking(F f) {
  using R = std::invoke_result_t<F>;
  // Named, not a temporary: g++ 12 destroys a lambda temporary inside a co_await expression twice.
  // Callers pass named function objects for the same reason.
  auto task = [f = std::move(f)]() mutable -> asio::awaitable<R> { co_return f(); };
  co_return co_await asio::co_spawn(blocking_pool(), std::move(task), asio::use_awaitable);
}

}  // namespace runtime
