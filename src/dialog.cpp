/*
 * Runs the page's file dialog commands: each one reads its arguments, builds a Request, waits for
 * the user and turns the outcome into the command's result. All of them go through ask, which
 * bridges the provider's callback to a coroutine by a one-slot channel and a OneShot. An outcome
 * has two layers that the commands keep apart: no outcome at all is an error, while a cancelled
 * dialog is an empty string. The remaining functions turn page text into filters, a start folder
 * and a suggested name.
 */
#include "dialog.h"

#include "file_io.h"
#include "image_ops.h"
#include "path_rules.h"
#include "paths.h"
#include "text.h"

#include <asio/experimental/concurrent_channel.hpp>
#include <fmt/format.h>

#include <atomic>
#include <memory>

namespace dialog {

namespace fs = std::filesystem;
using commands::Invocation;
using commands::Result;

namespace {

// Serves twice in select_image, as the folder under the data root and as part of the returned
// relative path, so both change with it.
constexpr const char* kImageFolder = "project/assets/img/backgrounds";

using OutcomeChannel = asio::experimental::concurrent_channel<void(asio::error_code, Outcome)>;

// The sending side handed to the provider: the first outcome goes through; dropping it unsent closes the
// channel, which the waiting command sees as a dialog that ended without an answer.
class OneShot {
 public:
  explicit OneShot(std::shared_ptr<OutcomeChannel> ch) : ch_(std::move(ch)) {}
  ~OneShot() {
    if (!sent_.exchange(true)) ch_->close();
  }
  void deliver(Outcome outcome) {
    // exchange lets one caller through, so later deliveries and the destructor's close do nothing
    // after the first. The channel has room for one outcome, so it may arrive before the command
    // waits.
    if (!sent_.exchange(true)) ch_->try_send(asio::error_code{}, std::move(outcome));
  }

 private:
  std::shared_ptr<OutcomeChannel> ch_;
  std::atomic<bool> sent_{false};
};

// The outcome of one dialog; none when the provider dropped the callback (or there is no provider).
asio::awaitable<std::optional<Outcome>> ask(const Invocation& inv, const Request& request) {
  // Both parameters are references, so the caller must keep them alive across the wait, as the
  // commands do with their own locals.
  auto provider = inv.states ? inv.states->try_get<Provider>() : nullptr;
  if (!provider) co_return std::nullopt;
  auto ch = std::make_shared<OutcomeChannel>(co_await asio::this_coro::executor, 1);
  {
    // After the reset only the callback holds the OneShot. If the provider drops it, the
    // destructor closes the channel and async_receive throws; a copy kept here would leave the
    // command waiting for good.
    auto shot = std::make_shared<OneShot>(ch);
    std::function<void(Outcome)> done = [shot](Outcome o) { shot->deliver(std::move(o)); };
    shot.reset();
    provider->show(request, std::move(done));
  }
  try {
    Outcome o = co_await ch->async_receive(asio::use_awaitable);
    co_return std::optional<Outcome>(std::move(o));
  } catch (const std::system_error&) {
    co_return std::nullopt;
  }
}

// The length of the Unicode blank at s[i], or 0.
size_t blank_at(std::string_view s, size_t i) {
  size_t len = 1;
  return text::is_unicode_space(text::decode_utf8(s, i, len)) ? len : 0;
}

// "Images (*.png *.jpg)" gives the name "Images" and the extensions "png" and "jpg". The first "("
// and the last ")" bound the list.
std::optional<DialogFilter> parse_dialog_filter(std::string_view piece) {
  size_t open = piece.find('(');
  size_t close = piece.rfind(')');
  if (open == std::string_view::npos || close == std::string_view::npos || close < open) return std::nullopt;
  DialogFilter f;
  f.name = std::string(text::trim_space(piece.substr(0, open)));
  std::string_view inner = piece.substr(open + 1, close - open - 1);
  size_t i = 0;
  while (i < inner.size()) {
    while (i < inner.size())
      if (size_t n = blank_at(inner, i)) i += n;
      else break;
    size_t start = i;
    while (i < inner.size() && !blank_at(inner, i)) {
      size_t len = 1;
      text::decode_utf8(inner, i, len);
      i += len;
    }
    std::string_view tok = inner.substr(start, i - start);
    while (tok.starts_with("*.")) tok.remove_prefix(2);
    while (tok.starts_with("*")) tok.remove_prefix(1);
    // "*.tar.gz" is kept as "tar.gz", while "*" and "*.*" are stripped to nothing. A filter left
    // with no extension is dropped, so a lone "All (*.*)" leaves the request without filters,
    // which means all files.
    if (!tok.empty() && tok != ".") f.extensions.emplace_back(tok);
  }
  if (f.extensions.empty()) return std::nullopt;
  return f;
}

// The path without trailing separators and "." components ("/a/b/./" is "/a/b"; "/" stays).
std::string_view trim_trailing(std::string_view p) {
  for (;;) {
    if (p.size() > 1 && p.back() == '/') p.remove_suffix(1);
    else if (p.size() > 1 && p.ends_with("/.")) p.remove_suffix(2);
    else return p;
  }
}

// The last component of path when it is a name (none for "", "/", "." and a trailing "..").
std::optional<std::string> last_component(std::string_view path) {
  std::string_view p = trim_trailing(path);
  size_t slash = p.rfind('/');
  std::string_view name = slash == std::string_view::npos ? p : p.substr(slash + 1);
  if (name.empty() || name == "." || name == "..") return std::nullopt;
  return std::string(name);
}

std::expected<std::string, std::string> text_arg(const Invocation& inv, const char* key) { return inv.arg<std::string>(key); }

Result answer_path(const std::optional<Outcome>& got) {
  if (!got) return std::unexpected(std::string("dialog cancelled unexpectedly"));
  if (!*got) return nlohmann::json("");
  return nlohmann::json(path_rules::path_text(**got));
}

asio::awaitable<Result> open_or_save(Invocation inv, Kind kind) {
  auto title = text_arg(inv, "title");
  if (!title) co_return std::unexpected(title.error());
  auto path = text_arg(inv, "path");
  if (!path) co_return std::unexpected(path.error());
  auto filter = text_arg(inv, "filter");
  if (!filter) co_return std::unexpected(filter.error());
  Request req;
  req.kind = kind;
  req.title = *title;
  req.start_dir = dialog_start_dir(*path);
  req.filters = parse_dialog_filters(*filter);
  if (kind == Kind::SaveFile) {
    // A folder as path suggests no name. "/home/u/new.txt", when it is not a folder, opens in
    // "/home/u" (if that exists) with "new.txt" filled in. The error code keeps a missing path
    // from throwing.
    std::error_code ec;
    if (!fs::is_directory(*path, ec)) req.default_name = last_component(*path);
  }
  auto got = co_await ask(inv, req);
  co_return answer_path(got);
}

asio::awaitable<Result> select_folder(Invocation inv) {
  auto title = text_arg(inv, "title");
  if (!title) co_return std::unexpected(title.error());
  Request req;
  req.kind = Kind::PickFolder;
  req.title = *title;
  auto got = co_await ask(inv, req);
  co_return answer_path(got);
}

asio::awaitable<Result> read_any_file(Invocation inv) {
  auto ext = text_arg(inv, "ext");
  if (!ext) co_return std::unexpected(ext.error());
  Request req;
  req.title = "Open file";
  // ext is put through the ordinary filter syntax, so "json" and "*.json *.txt" both work, and an
  // empty ext gives "Files ()", which yields no filter.
  req.filters = parse_dialog_filters(fmt::format("Files ({})", *ext));
  auto got = co_await ask(inv, req);
  if (!got) co_return std::unexpected(std::string("dialog cancelled"));
  if (!*got) co_return nlohmann::json("");
  co_return path_rules::read_text_file("readAnyFile", **got);
}

asio::awaitable<Result> select_image(Invocation inv) {
  // Checked before the dialog opens, so the user is not asked for an image that has nowhere to go.
  auto roots = inv.states ? inv.states->try_get<paths::Roots>() : nullptr;
  if (!roots) co_return std::unexpected(std::string("selectImage: program folders are not set up"));
  Request req;
  req.title = "Select image";
  req.filters = {DialogFilter{"Images", {"png", "PNG", "jpg", "JPG", "jpeg", "JPEG", "gif", "SVG", "svg", "bmp", "BMP", "tiff", "TIFF"}}};
  auto got = co_await ask(inv, req);
  if (!got) co_return std::unexpected(std::string("dialog cancelled"));
  if (!*got) co_return nlohmann::json("");
  const fs::path chosen = **got;
  // The size is extra: when it cannot be read from the file both stay 0 and the copy goes on.
  uint32_t width = 0, height = 0;
  if (auto bytes = file_io::read_bytes(chosen))
    if (auto dims = image_ops::image_dimensions(*bytes)) std::tie(width, height) = *dims;
  auto file_name = last_component(chosen.native());
  if (!file_name)
    co_return std::unexpected(fmt::format("selectImage: no file name in {}", path_rules::path_text(chosen)));
  const std::string name = path_rules::to_valid_utf8(*file_name);
  const fs::path folder = roots->data / kImageFolder;
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) co_return std::unexpected(fmt::format("selectImage mkdir: {}", ec.message()));
  const fs::path copy = folder / *file_name;
  if (auto c = file_io::copy_atomic(chosen, copy, true); !c)
    co_return std::unexpected(fmt::format("selectImage: staging {} -> {}: {}", path_rules::path_text(chosen),
                                          path_rules::path_text(copy), c.error().message()));
  // A 640 by 480 a.png gives "../project/assets/img/backgrounds/a.png,640,480". The name may hold
  // commas itself; the numbers are the last two fields.
  co_return nlohmann::json(fmt::format("../{}/{},{},{}", kImageFolder, name, width, height));
}

}  // namespace

std::vector<DialogFilter> parse_dialog_filters(std::string_view text) {
  std::vector<DialogFilter> out;
  size_t start = 0;
  for (;;) {
    size_t sep = text.find(";;", start);
    std::string_view piece = text::trim_space(text.substr(start, sep == std::string_view::npos ? std::string_view::npos : sep - start));
    if (!piece.empty())
      if (auto f = parse_dialog_filter(piece)) out.push_back(std::move(*f));
    if (sep == std::string_view::npos) break;
    start = sep + 2;
  }
  return out;
}

std::string case_blind_pattern(std::string_view extension) {
  std::string out = "*.";
  for (char c : extension) {
    // Only ASCII letters are folded, by hand and so without regard to the locale; "mp3" gives
    // "*.[mM][pP]3" and other bytes pass unchanged.
    char lower = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    char upper = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    if (lower != upper) out += {'[', lower, upper, ']'};
    else out += c;
  }
  return out;
}

std::optional<fs::path> dialog_start_dir(std::string_view path) {
  if (path.empty()) return std::nullopt;
  std::error_code ec;
  fs::path p(path);
  if (fs::is_directory(p, ec)) return p;
  // Trimmed first because parent_path of "/a/b/" is "/a/b", not "/a". A bare "new.txt" has no
  // parent, so the dialog gets no start folder.
  fs::path parent = fs::path(trim_trailing(path)).parent_path();
  if (!parent.empty() && fs::is_directory(parent, ec)) return parent;
  return std::nullopt;
}

void register_commands(commands::CommandTable& table) {
  // The lambdas hold nothing; each coroutine owns its Invocation by value, so it does not depend
  // on the caller's copy during the wait.
  table.add_async("dialog_open_file", [](Invocation inv) { return open_or_save(std::move(inv), Kind::OpenFile); });
  table.add_async("dialog_save_file", [](Invocation inv) { return open_or_save(std::move(inv), Kind::SaveFile); });
  table.add_async("dialog_select_folder", [](Invocation inv) { return select_folder(std::move(inv)); });
  table.add_async("dialog_read_any_file", [](Invocation inv) { return read_any_file(std::move(inv)); });
  table.add_async("dialog_select_image", [](Invocation inv) { return select_image(std::move(inv)); });
}

}  // namespace dialog
