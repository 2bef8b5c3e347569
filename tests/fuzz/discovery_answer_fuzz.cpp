// Fuzz target: a datagram answering the discovery probe, read the way the probe loop reads it, and the
// found-server message sent to the page.
#include "discover.h"
#include "fuzz_support.h"
#include "path_rules.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::quiet();
  std::string text = path_rules::to_valid_utf8(fuzz::text(data, size));
  auto device = discover::parse_discovery_answer("127.0.0.1", text);
  if (!device) return 0;
  fuzz::check(device->ip == "127.0.0.1", "the sender's address is the device's");
  fuzz::check(text.find(device->raw) != std::string::npos, "raw is the answer's text");
  for (const std::string* field : {&device->type, &device->serial, &device->name})
    fuzz::check(field->find('|') == std::string::npos || field == &device->name, "type and serial hold no separator");
  std::string message;
  try {
    message = discover::device_message(*device).dump();
  } catch (const std::exception&) {
    fuzz::fail("the message is valid JSON text");
  }
  auto back = nlohmann::ordered_json::parse(message);
  fuzz::check(back.size() == 5 && back.begin().key() == "ip" && back["raw"] == device->raw, "the message keeps its fields");
  return 0;
}
