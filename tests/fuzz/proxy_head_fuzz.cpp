// Fuzz target: the configurator listener's request head parser, the checks of a complete head and the board
// script built from what passes them.
#include "fuzz_support.h"
#include "zel/commands.h"
#include "zel/web_proxy.h"

namespace wp = zel::web_proxy;

namespace {

bool clean_value(const std::string& s) {
  for (unsigned char c : s)
    if (c == '\r' || c == '\n' || c == '\0' || c == 0x7f || (c < 0x20 && c != '\t')) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::quiet();
  std::string_view buffer = fuzz::text(data, size);
  auto parsed = wp::parse_request_head(buffer);
  if (!parsed) {
    fuzz::check(!parsed.error().empty(), "a refusal says why");
    return 0;
  }
  if (!*parsed) return 0;  // the head is not complete yet
  const wp::HeadParse& head = **parsed;
  fuzz::check(head.head_size > 0 && head.head_size <= buffer.size(), "the head lies within the buffer");
  fuzz::check(head.request.body.empty(), "the head parser reads no body");
  for (const auto& [name, value] : head.request.headers) {
    fuzz::check(!name.empty() && clean_value(name) && name.find(':') == std::string::npos, "header names are tokens");
    fuzz::check(clean_value(value), "header values hold no line break, NUL or control byte");
  }

  // The listener reads in pieces: the head alone, or with more bytes behind it, parses the same.
  auto again = wp::parse_request_head(buffer.substr(0, head.head_size));
  fuzz::check(again && *again && (*again)->head_size == head.head_size &&
                  (*again)->request.headers == head.request.headers && (*again)->request.target == head.request.target &&
                  (*again)->request.method == head.request.method,
              "the head parses the same without what follows it");

  wp::ProxyRequest request = head.request;
  // The listener's secret comes off the target first; what is left is still an origin-form target.
  auto taken = wp::take_secret(request.target, "00112233445566778899aabbccddeeff");
  fuzz::check(taken.mark == wp::SecretMark::None ? taken.target == request.target : taken.target.starts_with("/"),
              "the target without the secret is a path");
  request.target = taken.target;
  if (wp::check_request(request, 8080)) return 0;
  (void)wp::is_long_poll(request);
  // The rest of the buffer stands for the body.
  request.body = std::string(buffer.substr(head.head_size, 65536));
  auto script = wp::build_board_script(request, "/tmp/zel-proxy-0", 80);
  if (!script) return 0;
  fuzz::check(script->find('\n') == std::string::npos && script->find('\0') == std::string::npos,
              "the board script is one line");
  // The target reaches the script only as one quoted word.
  auto url = zel::shell_quote("http://127.0.0.1:80" + request.target);
  fuzz::check(url && script->find(" " + *url + " 2>/dev/null;") != std::string::npos, "the URL is one quoted word");
  return 0;
}
