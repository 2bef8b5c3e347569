// Fuzz target: the configurator listener's request head parser, the checks of a complete head, who may send it,
// and the board script built from what passes them.
#include "fuzz_support.h"
#include "zel/commands.h"
#include "zel/web_proxy.h"

#include <cctype>

namespace wp = zel::web_proxy;

namespace {

bool clean_value(const std::string& s) {
  for (unsigned char c : s)
    if (c == '\r' || c == '\n' || c == '\0' || c == 0x7f || (c < 0x20 && c != '\t')) return false;
  return true;
}

const std::string* header(const wp::Headers& headers, std::string_view name) {
  for (const auto& [k, v] : headers) {
    if (k.size() != name.size()) continue;
    bool same = true;
    for (size_t i = 0; i < k.size() && same; ++i) same = std::tolower(static_cast<unsigned char>(k[i])) == name[i];
    if (same) return &v;
  }
  return nullptr;
}

std::string lower_trimmed(std::string_view v) {
  while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) v.remove_prefix(1);
  while (!v.empty() && (v.back() == ' ' || v.back() == '\t')) v.remove_suffix(1);
  std::string out;
  for (char c : v) out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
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
  if (wp::check_request(request, 8080)) return 0;
  // Who sent it: another origin is never taken, nor a cross-site request without a Referer of an own page.
  if (!wp::sender_refusal(request, {8080, 8081})) {
    auto own_origin = [](std::string_view v) {
      for (std::string_view o : {"http://127.0.0.1:8080", "http://127.0.0.1:8081", "http://localhost:8080", "http://localhost:8081"})
        if (v == o) return true;
      return false;
    };
    auto own_page = [&](std::string_view v) {
      size_t end = v.find_first_of("/?#", std::string_view("http://").size());
      return own_origin(v.substr(0, end));
    };
    const std::string* origin = header(request.headers, "origin");
    fuzz::check(!origin || *origin == "null" || own_origin(*origin), "another origin is refused");
    const std::string* site = header(request.headers, "sec-fetch-site");
    const std::string* referer = header(request.headers, "referer");
    if (site && lower_trimmed(*site) == "cross-site")
      fuzz::check(referer && own_page(*referer), "a cross-site request comes from an own page");
    else if (origin && *origin == "null")
      fuzz::check(site && lower_trimmed(*site) == "same-origin", "Origin null is taken from a same-origin page");
  }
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
