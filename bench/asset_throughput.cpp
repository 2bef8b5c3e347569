// Bytes per second served from the embedded asset table: every key through the page's serving path
// (lookup, Brotli decompression, content type), repeated for about two seconds.
#include "asset_serve.h"
#include "asset_table.h"
#include "ui_assets.h"

#include <chrono>
#include <cstdio>

int main() {
  const auto& table = asset_table::embedded();
  ui_assets::UiAssets assets([&](std::string_view key) { return table.get(key); });
  auto keys = table.keys();
  if (keys.empty()) {
    std::fprintf(stderr, "asset_throughput: no embedded table\n");
    return 1;
  }
  using clock = std::chrono::steady_clock;
  size_t bytes = 0, requests = 0;
  auto start = clock::now();
  std::chrono::duration<double> elapsed{};
  do {
    for (const auto& k : keys) {
      auto r = asset_serve::serve_page(assets, std::string(asset_serve::kPageUrl) + k.substr(1));
      bytes += r.body.size();
      ++requests;
    }
    elapsed = clock::now() - start;
  } while (elapsed.count() < 2.0);
  double s = elapsed.count();
  std::printf("asset table: %zu entries, %zu requests in %.2f s: %.1f MB/s, %.0f requests/s\n", keys.size(), requests,
              s, bytes / s / 1e6, requests / s);
  return 0;
}
