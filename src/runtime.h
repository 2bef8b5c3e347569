// The asynchronous runtime: a multi-threaded worker context for tasks, a separate blocking pool, and one thread
// for the server connection.
#pragma once
#include <asio.hpp>

#include <exception>
#include <optional>
#include <type_traits>

namespace runtime {

// Starts the worker threads (0 means one per core, at least 2) and the blocking pool. Idempotent.
void start(unsigned workers = 0);
// Stops both and joins their threads.
void stop();

asio::io_context& io();
asio::thread_pool& blocking_pool();
// The server connection's own loop on one thread (started on first use): its protocol client, the actor and the
// actor's event relay run there, so a request, its reply and the page's event change threads only where they
// arrive from or leave for another one. Nothing that blocks or computes at length runs on it.
asio::io_context& connection_io();

// Runs a blocking function on the blocking pool and resumes the caller on its own executor with the result
// (an exception of the function is rethrown in the caller).
template <class F>
asio::awaitable<std::invoke_result_t<F>> spawn_blocking(F f) {
  using R = std::invoke_result_t<F>;
  auto ex = co_await asio::this_coro::executor;
  auto initiate = [&f, ex](auto handler) mutable {
    asio::post(blocking_pool(), [f = std::move(f), ex, handler = std::move(handler)]() mutable {
      std::exception_ptr error;
      std::optional<R> result;
      try {
        result.emplace(f());
      } catch (...) {
        error = std::current_exception();
      }
      asio::post(ex, [handler = std::move(handler), error, result = std::move(result)]() mutable {
        handler(error, std::move(result));
      });
    });
  };
  std::optional<R> result = co_await asio::async_initiate<decltype(asio::use_awaitable),
                                                          void(std::exception_ptr, std::optional<R>)>(initiate,
                                                                                                   asio::use_awaitable);
  co_return std::move(*result);
}

}  // namespace runtime
