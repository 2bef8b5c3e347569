// Fuzz target: the configurator listener's request head parser, the checks of a complete head, who may send it,
// the window's secret, and the board script built from what passes them.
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

std::string_view trimmed(std::string_view v) {
  while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) v.remove_prefix(1);
  while (!v.empty() && (v.back() == ' ' || v.back() == '\t')) v.remove_suffix(1);
  return v;
}

std::string lower_trimmed(std::string_view v) {
  v = trimmed(v);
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
  // The window's secret: only its own cookie or its own entry lets a request in, and it never reaches the board.
  const std::string secret(64, 'a');
  bool holds = false, elsewhere = request.target.find(secret) != std::string::npos;
  for (const auto& [name, value] : request.headers) {
    if (lower_trimmed(name) != "cookie") {
      elsewhere = elsewhere || value.find(secret) != std::string::npos;
      continue;
    }
    std::string_view rest = value;
    while (true) {
      std::string_view piece = rest.substr(0, rest.find(';'));
      size_t eq = piece.find('=');
      std::string_view cookie_name = trimmed(piece.substr(0, eq));
      if (eq != std::string_view::npos && cookie_name == "halvec-window-8080" && trimmed(piece.substr(eq + 1)) == secret)
        holds = true;
      if (!cookie_name.starts_with("halvec-window-") && piece.find(secret) != std::string_view::npos) elsewhere = true;
      if (piece.size() == rest.size()) break;
      rest.remove_prefix(piece.size() + 1);
    }
  }
  fuzz::check(!wp::secret_refusal(request, 8080, secret) == holds, "only the window's own cookie holds its secret");
  std::string_view entry = wp::kWindowEntry;
  if (request.target.starts_with(entry)) {
    std::string_view rest = std::string_view(request.target).substr(entry.size());
    bool opens = rest.starts_with(secret) && (rest.size() == secret.size() || std::string_view("/?#").find(rest[secret.size()]) != std::string_view::npos);
    auto answer = wp::window_entry_answer(request, 8080, secret);
    fuzz::check((answer.status == 303) == opens, "only the window's own secret opens the entry");
    if (opens && rest.substr(secret.size()).find(secret) == std::string_view::npos)
      fuzz::check(wp::shown_target(request.target).find(secret) == std::string::npos, "the log never shows the secret");
  }
  if (auto bare = wp::build_board_script(request, "/tmp/zel-proxy-0", 80); bare && !elsewhere)
    fuzz::check(bare->find(secret) == std::string::npos, "the board never gets the window's secret");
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
