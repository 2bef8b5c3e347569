// Fuzz target: the readers of the server's transfer replies (chunk answers, error fields, shell replies, the
// fast download's Base64-gzip pieces), on a reply given as a String or a Binary value.
#include "fuzz_support.h"
#include "zel/mod.h"
#include "zel/transfer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::quiet();
  if (size == 0) return 0;
  std::string_view text = fuzz::text(data + 1, size - 1);
  ardo::Value reply = data[0] & 1 ? ardo::Value::Binary(std::vector<uint8_t>(data + 1, data + size))
                                  : ardo::Value::String(std::string(text));
  auto chunk = zel::parse_chunk_reply(reply);
  (void)chunk;
  auto checked = zel::check_reply_err("upload", reply);
  if (!checked) fuzz::check(checked.error().starts_with("upload: "), "a refused reply names its label");
  (void)zel::reply_info_if_ok(text);
  (void)zel::reply_document(text);
  for (std::string_view key : {"err", "info", "wrotebytes", "md5"})
    if (auto f = zel::json_string_field(text, key)) fuzz::check(f->find('"') == std::string::npos, "a field stops at its quote");
  const size_t limit = 1u << 20;
  if (auto piece = zel::decode_fast_chunk(text, limit)) fuzz::check(piece->size() <= limit, "a piece stays within its limit");
  (void)zel::value_text(reply);
  return 0;
}
