// Fuzz target: the cloud registry's answer body, and the found-server messages of its entries.
#include "discover.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::quiet();
  auto entries = discover::parse_registry_answer(fuzz::text(data, size));
  if (!entries) {
    fuzz::check(entries.error().starts_with("parse: "), "a refusal is a parse error");
    return 0;
  }
  // A strict reader accepts only what a plain reader reads too.
  auto plain = nlohmann::json::parse(fuzz::text(data, size), nullptr, false);
  fuzz::check(!plain.is_discarded() && plain.is_object(), "an accepted answer is a JSON object");
  auto devices = plain.find("devices");
  fuzz::check(devices == plain.end() ? entries->empty() : devices->size() == entries->size(),
              "one entry for each device");
  for (const auto& e : *entries) {
    // The message a confirmed entry becomes (probe_registry_device).
    discover::DiscoveredDevice d{e.ip, "?", e.license, "?", "zel-kore-wa-desu|?|" + e.license + "|?"};
    try {
      (void)discover::device_message(d).dump();
    } catch (const std::exception&) {
      fuzz::fail("the message is valid JSON text");
    }
  }
  return 0;
}
