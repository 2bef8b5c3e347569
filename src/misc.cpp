#include "misc.h"

#include "codec.h"
#include "text.h"
#include "log.h"

#include <openssl/evp.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

namespace misc {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kTarget = "halvec_manager_lib::misc";
constexpr int kMaxCandidate = 999;

std::string md5(std::string_view bytes) {
  unsigned char d[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  EVP_Digest(bytes.data(), bytes.size(), d, &n, EVP_md5(), nullptr);
  return std::string(reinterpret_cast<char*>(d), n);
}

// The part after the last separator, trimmed, with the nine forbidden characters turned into "_".
std::string downloads_name(std::string_view wanted) {
  size_t cut = wanted.find_last_of("/\\");
  if (cut != std::string_view::npos) wanted.remove_prefix(cut + 1);
  std::string name(text::trim_unicode_space(wanted));
  for (char& c : name)
    if (std::strchr("\\/:*?\"<>|", c) && c != '\0') c = '_';
  if (name.empty() || name.front() == '.') name = "download";
  return name;
}

std::string candidate(const std::string& name, int n) {
  if (n == 0) return name;
  size_t dot = name.rfind('.');
  if (dot == std::string::npos) return fmt::format("{} ({})", name, n);
  return fmt::format("{} ({}){}", name.substr(0, dot), n, name.substr(dot));
}

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t w = ::write(fd, bytes.data(), bytes.size());
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<size_t>(w));
  }
  return true;
}

std::string errno_text(int e) { return std::error_code(e, std::generic_category()).message(); }

}  // namespace

std::string encode_account(std::string_view text) {
  std::string out = md5(text);
  unsigned char k = 0;
  for (unsigned char b : out) k ^= b;
  out.reserve(out.size() + text.size());
  for (unsigned char b : text) out.push_back(static_cast<char>(b ^ k));
  return codec::base64_encode(out);
}

std::string save_to_downloads(const paths::Roots& roots, std::string_view wanted_name, std::string_view base64) {
  if (!roots.downloads) return "";
  const fs::path& folder = *roots.downloads;
  std::error_code ec;
  fs::create_directories(folder, ec);
  const std::string name = downloads_name(wanted_name);
  auto bytes = codec::base64_decode(text::trim_unicode_space(base64));
  if (!bytes) return "";
  // Created exclusively: an existing file (or a link, even a dangling one) is never opened, only skipped.
  for (int n = 0; n <= kMaxCandidate; ++n) {
    fs::path target = folder / candidate(name, n);
    int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      zlog::warn(kTarget, "saveToDownloads {}: {}", text::utf8_lossy(target.native()), errno_text(errno));
      return "";
    }
    bool ok = write_all(fd, *bytes);
    int werr = errno;
    if (::close(fd) != 0 && ok) {
      ok = false;
      werr = errno;
    }
    if (!ok) {
      zlog::warn(kTarget, "saveToDownloads {}: {}", text::utf8_lossy(target.native()), errno_text(werr));
      fs::remove(target, ec);
      return "";
    }
    return text::utf8_lossy(target.native());
  }
  zlog::warn(kTarget, "saveToDownloads {}: {}", text::utf8_lossy((folder / name).native()),
             "every numbered name is taken");
  return "";
}

void register_bridge_ops(bridge::Ops& ops) {
  ops.add("encodeAccount", [](const bridge::json& args, const bridge::Env&) -> std::expected<bridge::json, std::string> {
    if (!args.is_array() || args.size() < 1 || !args[0].is_string())
      return std::unexpected(std::string("encodeAccount: missing string arg #0"));
    return encode_account(args[0].get_ref<const std::string&>());
  });
  ops.add("saveToDownloads", [](const bridge::json& args, const bridge::Env& env) -> std::expected<bridge::json, std::string> {
    for (size_t i = 0; i < 2; ++i)
      if (!args.is_array() || args.size() <= i || !args[i].is_string())
        return std::unexpected(fmt::format("saveToDownloads: missing string arg #{}", i));
    return save_to_downloads(env.roots, args[0].get_ref<const std::string&>(), args[1].get_ref<const std::string&>());
  });
}

}  // namespace misc
