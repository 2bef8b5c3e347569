// Server discovery: the UDP probe (multicast once, broadcast every period) and the cloud registry confirmed
// by TCP connects; each server found is streamed once on the `onDevice` channel of `zel_discover`.
#pragma once
#include "commands.h"
#include "host.h"

#include <asio.hpp>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <expected>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace discover {

// Every address, port and time limit of discovery. Tests point them at 127.0.0.1.
struct Config {
  std::string listen_address = "0.0.0.0";  // S1's bind address
  uint16_t listen_port = 17000;
  // Destination of the one probe from S1; joined as a group when it is a multicast address.
  std::string multicast_group = "226.0.0.1";
  uint16_t multicast_port = 17000;
  std::string multicast_interface = "0.0.0.0";
  std::string broadcast_address = "255.255.255.255";
  uint16_t broadcast_port = 17001;
  std::chrono::milliseconds receive_timeout{50};
  std::chrono::milliseconds broadcast_period{1000};
  std::chrono::milliseconds default_window{5000};

  // The cloud registry: an HTTPS GET; an empty url skips the registry.
  std::string registry_url = "https://www.halvec.com/zellocalip-json.php";
  std::chrono::milliseconds registry_timeout{5000};
  std::string registry_ca_file;        // extra trust anchor (tests)
  size_t registry_max_body = 1 << 20;  // bytes
  size_t registry_max_devices = 256;   // entries past this are not probed
  uint16_t server_port = 18000;
  std::chrono::milliseconds connect_timeout{500};
  size_t max_parallel_connects = 32;

  // Overrides from a JSON object whose keys are the member names (numbers for ports and milliseconds).
  static std::expected<Config, std::string> from_json(const nlohmann::json& overrides);
  // The defaults with the overrides of ZEL_DISCOVER_CONFIG (a JSON object) when it is set.
  static std::expected<Config, std::string> from_env();
};

struct DiscoveredDevice {
  std::string ip, type, serial, name, raw;
  bool operator==(const DiscoveredDevice&) const = default;
};

// The found-server message: {"ip","type","serial","name","raw"} in this order.
nlohmann::ordered_json device_message(const DiscoveredDevice& d);

// An answer datagram's text to a device, or nothing when the text is not an answer.
std::optional<DiscoveredDevice> parse_discovery_answer(std::string_view ip, std::string_view text);

// The addresses already streamed in one call, shared by both searches.
class SeenSet {
 public:
  // True when ip was not in the set (and now is).
  bool insert(const std::string& ip);

 private:
  std::mutex mutex_;
  std::set<std::string> ips_;
};

// Sends the device on the channel unless its ip was seen already.
void report_device(SeenSet& seen, const host::ChannelPtr& channel, const DiscoveredDevice& device);

// The UDP search over one window, waiting on the runtime; an error text when it could not run.
asio::awaitable<std::expected<void, std::string>> discover_probe_loop(Config config, SeenSet& seen,
                                                                      host::ChannelPtr channel,
                                                                      std::chrono::milliseconds window);

// The registry's answer body to its entries (ip, license), or the "parse: {}" text. Strict: duplicate keys,
// missing or mistyped members make the whole answer unreadable.
struct RegistryEntry {
  std::string ip, license;
};
std::expected<std::vector<RegistryEntry>, std::string> parse_registry_answer(std::string_view body);

// The cloud branch: fetch, parse and confirm; never fails (problems are logged, the list is then empty).
asio::awaitable<std::vector<DiscoveredDevice>> cloud_devices(Config config);

// The body of `zel_discover`: null, or the UDP branch's error text after the cloud devices were reported.
asio::awaitable<std::expected<void, std::string>> discover_servers(Config config, std::chrono::milliseconds window,
                                                                   host::ChannelPtr channel);

// `zel_discover` (`timeoutMs`, `onDevice`). Its configuration is the managed discover::Config when one is
// registered, else Config::from_env().
void register_commands(commands::CommandTable& table);

}  // namespace discover
