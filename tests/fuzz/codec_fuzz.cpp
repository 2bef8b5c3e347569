// Fuzz target: the Base64 and hex decoders the bridge uses for file contents from the page, and the gzip reader
// of the transfers. Whatever decodes must encode back to the canonical text it came from.
#include "codec.h"
#include "fs_ops.h"
#include "fuzz_support.h"
#include "text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::quiet();
  std::string_view input = fuzz::text(data, size);
  if (auto bytes = codec::base64_decode(input)) {
    fuzz::check(bytes->size() <= input.size() * 3 / 4 + 3, "Base64 gives at most three bytes for four symbols");
    fuzz::check(codec::base64_encode(*bytes) == input, "decoded Base64 encodes back");
  }
  if (auto bytes = fs_ops::hex_decode(input)) {
    fuzz::check(bytes->size() * 2 <= input.size(), "hex gives one byte for two digits");
    fuzz::check(codec::hex_lower(*bytes) == text::ascii_lower(input), "decoded hex encodes back");
  }
  const size_t limit = 1u << 20;
  if (auto out = codec::gunzip(input, limit)) fuzz::check(out->size() <= limit, "gunzip stays within its limit");
  (void)codec::unpack_base64_gzip(input, limit);
  return 0;
}
