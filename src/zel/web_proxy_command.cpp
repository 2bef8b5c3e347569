// zel_open_web_configurator: the proxy's entry, its runner over the server connection and its windows.
#include "zel/commands.h"
#include "zel/mod.h"
#include "zel/transfer.h"
#include "zel/web_proxy.h"

#include "log.h"
#include "runtime.h"


namespace zel::web_proxy {
namespace {

constexpr const char* kNeedsConnection = "A server connection is required to use this function!";

// Runs fn on the main thread; the awaiting coroutine resumes on its own executor with the answer.
asio::awaitable<WindowResult> on_main(host::Host& host, std::function<WindowResult()> fn) {
  auto ex = co_await asio::this_coro::executor;
  auto initiate = [&host, &fn, ex](auto handler) {
    auto h = std::make_shared<decltype(handler)>(std::move(handler));
    host.on_main([fn = std::move(fn), h, ex] {
      WindowResult r;
      try {
        r = fn();
      } catch (const std::exception& e) {
        r = std::unexpected(std::string(e.what()));
      }
      asio::post(ex, [h, r = std::move(r)]() mutable { (*h)(std::move(r)); });
    });
  };
  co_return co_await asio::async_initiate<decltype(asio::use_awaitable), void(WindowResult)>(initiate,
                                                                                             asio::use_awaitable);
}

}  // namespace

BoardRunner zel_runner(std::shared_ptr<ZelState> state) {
  return [state](std::string command) -> asio::awaitable<RunnerResult> {
    auto reply = co_await run_shell_script(*state, std::move(command));
    if (!reply) co_return RunnerResult(std::unexpected(error_text(reply.error())));
    co_return RunnerResult(reply_info_if_ok(*reply));
  };
}

WindowOps host_window_ops(host::Host& host, std::weak_ptr<ProxyShared> weak) {
  WindowOps ops;
  ops.open = [&host, weak](std::string label, std::string url, std::string title,
                           bool navigate) -> asio::awaitable<WindowResult> {
    // Named before the await: g++ 12 mishandles temporaries of a lambda coroutine's co_await.
    std::function<WindowResult()> show = [&host, weak, label, url, title, navigate]() -> WindowResult {
      if (host.has_window(label)) {
        host.present(label);
        if (navigate) {
          if (auto r = host.navigate(label, url); !r) return r;
        }
        return {};
      }
      host::WindowSpec spec;
      spec.label = label;
      spec.url = url;
      spec.title = title;
      spec.width = 1200;
      spec.height = 860;
      spec.init_script = kClickInterceptionScript;
      spec.on_navigation = [weak](const std::string& to) {
        auto shared = weak.lock();
        return !shared || on_configurator_navigation(shared, to);
      };
      spec.on_new_window = [weak](const std::string& to) {
        if (auto shared = weak.lock()) on_configurator_new_window(shared, to);
      };
      if (auto r = host.open_window(std::move(spec)); !r) return std::unexpected("web configurator window: " + r.error());
      return {};
    };
    co_return co_await on_main(host, std::move(show));
  };
  ops.open_external = [&host](std::string url) -> asio::awaitable<WindowResult> {
    std::function<WindowResult()> show = [&host, url] { return host.open_url(url); };
    co_return co_await on_main(host, std::move(show));
  };
  return ops;
}

void register_commands(commands::CommandTable& table) {
  table.add_async("zel_open_web_configurator", [](commands::Invocation inv) -> asio::awaitable<commands::Result> {
    auto port = inv.opt_arg<uint16_t>("port");
    if (!port) co_return std::unexpected(port.error());
    auto zel = inv.states ? inv.states->try_get<ZelState>() : nullptr;
    auto state = inv.states ? inv.states->try_get<WebProxyState>() : nullptr;
    if (!zel || !state || !inv.host) co_return std::unexpected(std::string("web proxy: not set up"));
    if (!zel->is_connected()) co_return std::unexpected(std::string(kNeedsConnection));
    std::shared_ptr<ProxyShared> shared;
    {
      std::lock_guard lock(state->mutex);
      if (!state->shared) {
        state->shared = std::make_shared<ProxyShared>(runtime::io().get_executor(), zel_runner(zel));
        state->shared->windows = host_window_ops(*inv.host, state->shared);
      }
      shared = state->shared;
    }
    shared->set_board_host(zel->host());
    uint16_t board_port = port->value_or(80);
    auto local = ensure_proxy_listener(shared, board_port);
    if (!local) co_return std::unexpected(local.error());
    std::string entry = window_entry_url(*shared, *local, fmt::format("http://127.0.0.1:{}/", *local));
    auto opened = co_await open_configurator_window(shared, board_port, entry, false);
    if (!opened) co_return std::unexpected(opened.error());
    co_return nullptr;
  });
}

}  // namespace zel::web_proxy
