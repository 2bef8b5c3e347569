#include "zel/transfer.h"

#include "codec.h"
#include "json_read.h"
#include "file_io.h"
#include "log.h"
#include "runtime.h"
#include "text.h"
#include "zel/commands.h"
#include "zel/mod.h"
#include "zel/quantum.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <asio/experimental/as_tuple.hpp>

namespace zel {

// ---- records (pure) ----

TransferProgress TransferProgress::at(uint64_t percent) { return TransferProgress{std::to_string(percent), false, 0, "", std::nullopt}; }
TransferProgress TransferProgress::done(std::string info) {
  auto status = info;
  return TransferProgress{"100", true, 0, std::move(info), std::move(status)};
}
TransferProgress TransferProgress::failed(std::string error) {
  return TransferProgress{"0", true, 1, std::move(error), std::string("error")};
}

nlohmann::ordered_json TransferProgress::record() const {
  nlohmann::ordered_json j;
  j["GetPercentage"] = percentage;
  j["IsEnd"] = is_end ? "true" : "false";
  j["GetError"] = error;
  j["GetInfo"] = info;
  if (status) j["status"] = *status;
  return j;
}

std::string TransferProgress::to_json() const { return record().dump(-1, ' ', false, nlohmann::json::error_handler_t::replace); }

void send_transfer_progress(const host::ChannelPtr& channel, const TransferProgress& p) {
  if (!channel) return;
  try {
    channel->send_ordered(p.record());
  } catch (const std::exception& e) {
    zlog::warn(kTransferTarget, "transfer: progress channel closed: {}", e.what());
  }
}

void ProgressRecords::at(uint64_t percent) {
  if (last_ == percent) return;
  last_ = percent;
  send_transfer_progress(channel_, TransferProgress::at(percent));
}

uint64_t progress_percent(uint64_t done, uint64_t total) {
  if (total == 0) return 0;
  uint64_t scaled = done > UINT64_MAX / 100 ? UINT64_MAX : done * 100;
  return std::min<uint64_t>(scaled / total, 99);
}

std::string md5_hex(std::span<const uint8_t> bytes) {
  return codec::md5_hex(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::optional<std::string> md5_hex_opt(const std::optional<std::vector<uint8_t>>& bytes) {
  if (!bytes) return std::nullopt;
  return md5_hex(std::span<const uint8_t>(*bytes));
}

std::optional<std::string> json_string_field(std::string_view text, std::string_view key) {
  std::string pattern = "\"" + std::string(key) + "\":\"";
  auto at = text.find(pattern);
  if (at == std::string_view::npos) return std::nullopt;
  auto start = at + pattern.size();
  auto end = text.find('"', start);
  if (end == std::string_view::npos) return std::nullopt;
  return std::string(text.substr(start, end - start));
}

ChunkReply parse_chunk_reply(const ardo::Value& reply) {
  std::string text = value_text(reply);
  ChunkReply r;
  r.err = json_string_field(text, "err").value_or("");
  r.info = json_string_field(text, "info").value_or("");
  if (auto w = json_string_field(text, "wrotebytes")) {
    std::string_view s = *w;
    if (!s.empty() && s[0] == '+') s.remove_prefix(1);
    uint64_t v = 0;
    bool digits = !s.empty() && s.find_first_not_of("0123456789") == std::string_view::npos;
    auto res = std::from_chars(s.data(), s.data() + s.size(), v);
    if (digits && res.ec == std::errc() && res.ptr == s.data() + s.size()) r.wrotebytes = v;
  }
  return r;
}

ardo::Value chunk_value(std::string_view name, std::span<const uint8_t> data) {
  std::vector<uint8_t> bytes;
  bytes.reserve(1 + name.size() + data.size());
  bytes.push_back(static_cast<uint8_t>(name.size()));
  bytes.insert(bytes.end(), name.begin(), name.end());
  bytes.insert(bytes.end(), data.begin(), data.end());
  return ardo::Value::Binary(std::move(bytes));
}

std::expected<void, std::string> check_reply_err(std::string_view label, const ardo::Value& reply) {
  std::string text = value_text(reply);
  auto err = json_string_field(text, "err");
  if (!err) {
    zlog::warn(kTransferTarget, "{}: reply has no `err` field ({}) \xE2\x80\x94 assuming success", label, text);
    return {};
  }
  if (*err == "0") return {};
  return std::unexpected(fmt::format("{}: server error {}: {}", label, *err, json_string_field(text, "info").value_or("(no info)")));
}

nlohmann::json reply_document(std::string_view text) {
  std::string copy;
  copy.reserve(text.size());
  for (char c : text) {
    if (c == '\n') copy += "\\n";
    else copy += c;
  }
  if (json_read::too_deep_at(copy)) return nlohmann::json(nlohmann::json::value_t::discarded);
  return nlohmann::json::parse(copy, nullptr, false);
}

std::optional<std::string> reply_info_if_ok(std::string_view text) {
  // The usual answer, {"err":"0","info":"..."} with nothing to unescape, read without a parse.
  constexpr std::string_view kOkHead = R"({"err":"0","info":")", kTail = "\"}";
  if (text.size() >= kOkHead.size() + kTail.size() && text.starts_with(kOkHead) && text.ends_with(kTail)) {
    std::string_view info = text.substr(kOkHead.size(), text.size() - kOkHead.size() - kTail.size());
    if (info.find_first_of("\"\\") == std::string_view::npos &&
        std::none_of(info.begin(), info.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x80; }))
      return std::string(info);
  }
  nlohmann::json doc = reply_document(text);
  if (!doc.is_discarded()) {
    if (!doc.is_object()) return std::string(text);
    if (auto e = doc.find("err"); e != doc.end() && !(e->is_string() && e->get<std::string>() == "0")) return std::nullopt;
    if (auto i = doc.find("info"); i != doc.end()) {
      if (i->is_string()) return i->get<std::string>();
      return std::nullopt;
    }
    return std::string(text);
  }
  const std::string err_pattern = "\"err\":\"";
  if (auto at = text.find(err_pattern); at != std::string_view::npos) {
    auto start = at + err_pattern.size();
    auto end = text.find('"', start);
    auto value = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (value != "0") return std::nullopt;
  }
  const std::string info_pattern = "\"info\":\"";
  if (auto at = text.find(info_pattern); at != std::string_view::npos) {
    std::string_view rest = text.substr(at + info_pattern.size());
    if (rest.size() >= 2 && rest.substr(rest.size() - 2) == "\"}") rest.remove_suffix(2);
    return std::string(rest);
  }
  return std::string(text);
}

std::expected<std::vector<uint8_t>, std::string> decode_fast_chunk(std::string_view text, std::size_t max_bytes) {
  auto plain = codec::unpack_base64_gzip(text, max_bytes);
  if (!plain) return std::unexpected(plain.error());
  return std::vector<uint8_t>(plain->begin(), plain->end());
}

// ---- transfer commands ----
namespace {

using commands::Invocation;
using commands::Result;

constexpr std::string_view kStagingName = ".pokayoka";
constexpr std::size_t kUploadChunk = 524288;
constexpr std::size_t kCopyChunk = 131072;
constexpr std::size_t kFastChunk = 262144;
constexpr std::size_t kFastWindow = 4;
constexpr const char* kRemoteDb = "/home/halvec/zel/bin/data/db/ardo.db";
constexpr const char* kNoLocalFile = "00000000000000000000000000000000";
constexpr const char* kDownloadSwitch = "ZEL_EXPERIMENTAL_DOWNLOAD";

std::atomic<bool> g_copy_busy{false};

using text::ascii_lower;
constexpr auto iequal = text::iequals_ascii;
std::string trimmed(std::string_view s) { return std::string(text::trim_space(s)); }

// Files are read and written in pieces with blocking calls on the task's worker thread, never held whole
// (runtime::spawn_blocking's lambda coroutine trips g++ 12's double destruction of coroutine temporaries).
constexpr std::size_t kHashPiece = 1u << 20;

std::string os_error(int err) { return std::error_code(err, std::generic_category()).message(); }

// A file read from its start in pieces, each piece hashed as it is read (unless told not to).
class FileReader {
 public:
  explicit FileReader(bool hash = true) : hash_(hash) {}
  FileReader(const FileReader&) = delete;
  FileReader& operator=(const FileReader&) = delete;
  ~FileReader() {
    if (fd_ >= 0) ::close(fd_);
  }
  std::expected<void, std::string> open(const std::string& path) {
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) return std::unexpected(os_error(errno));
    struct stat st {};
    if (::fstat(fd_, &st) == 0 && S_ISREG(st.st_mode)) size_ = static_cast<uint64_t>(st.st_size);
    return {};
  }
  // The size when the file was opened (0 for what is not a regular file).
  uint64_t size() const { return size_; }
  uint64_t consumed() const { return consumed_; }
  // The next `n` bytes, fewer only at the end of the file; empty at the end. Valid until the next read.
  std::expected<std::span<const uint8_t>, std::string> read(std::size_t n) {
    buf_.resize(n);
    std::size_t got = 0;
    while (got < n) {
      ssize_t r = ::read(fd_, buf_.data() + got, n - got);
      if (r < 0) {
        if (errno == EINTR) continue;
        return std::unexpected(os_error(errno));
      }
      if (r == 0) break;
      got += static_cast<std::size_t>(r);
    }
    if (hash_) md5_.update(std::string_view(reinterpret_cast<const char*>(buf_.data()), got));
    consumed_ += got;
    return std::span<const uint8_t>(buf_.data(), got);
  }
  // The MD5 of every byte read.
  std::string md5() { return md5_.hex(); }

 private:
  bool hash_;
  int fd_ = -1;
  uint64_t size_ = 0, consumed_ = 0;
  std::vector<uint8_t> buf_;
  codec::Md5 md5_;
};

struct FileDigest {
  std::string md5;
  uint64_t size = 0;
};

// The MD5 and length of the rest of an open file, read in pieces.
std::expected<FileDigest, std::string> rest_md5(FileReader& in) {
  for (;;) {
    auto piece = in.read(kHashPiece);
    if (!piece) return std::unexpected(piece.error());
    if (piece->empty()) break;
  }
  return FileDigest{in.md5(), in.consumed()};
}

// The MD5 and length of a whole file.
std::expected<FileDigest, std::string> file_md5(const std::string& path) {
  FileReader in;
  if (auto o = in.open(path); !o) return std::unexpected(o.error());
  return rest_md5(in);
}

// A temporary file written in pieces, flushed to disk before it is moved into place.
class TempFile {
 public:
  std::expected<void, std::string> create(const std::string& path) {
    path_ = path;
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd_ < 0) return std::unexpected(fmt::format("create {}: {}", path, std::strerror(errno)));
    created_ = true;
    return {};
  }
  std::expected<void, std::string> append(std::span<const uint8_t> data) {
    std::string_view bytes(reinterpret_cast<const char*>(data.data()), data.size());
    if (auto w = file_io::write_all(fd_, bytes); !w) return std::unexpected(w.error().message());
    md5_.update(bytes);
    written_ += data.size();
    // The disk starts on what is written while the rest arrives, so the flush at the end waits for little.
    if (written_ - started_ >= kWriteBehind) {
      ::sync_file_range(fd_, static_cast<off_t>(started_), static_cast<off_t>(written_ - started_), SYNC_FILE_RANGE_WRITE);
      started_ = written_;
    }
    return {};
  }
  // The MD5 of every byte written.
  std::string md5() { return md5_.hex(); }
  std::expected<void, std::string> close() {
    if (fd_ < 0) return {};
    int rc = ::fsync(fd_);
    int err = errno;
    ::close(fd_);
    fd_ = -1;
    if (rc != 0) return std::unexpected(std::string(std::strerror(err)));
    return {};
  }
  void remove() {
    close();
    if (created_) ::unlink(path_.c_str());
    created_ = false;
  }
  // The file is now in place: nothing to remove.
  void keep() { created_ = false; }
  // A download that ends without moving its file into place removes it; a file it never created stays.
  ~TempFile() { remove(); }

 private:
  static constexpr uint64_t kWriteBehind = 4u << 20;
  std::string path_;
  int fd_ = -1;
  codec::Md5 md5_;
  bool created_ = false;
  uint64_t written_ = 0, started_ = 0;  // bytes written, and those the disk was asked to start on
};

std::expected<void, std::string> rename_into_place(const std::string& from, const std::string& to) {
  if (std::rename(from.c_str(), to.c_str()) != 0) return std::unexpected(fmt::format("rename into place: {}", std::strerror(errno)));
  return {};
}

ardo::Frame make_frame(ardo::Scope scope, uint32_t id, ardo::Value v) {
  return ardo::Frame::make().with_scope(scope).with_param_id(id).with_value(std::move(v));
}

asio::awaitable<Reply> ask(ZelState& state, ardo::Scope scope, uint32_t id, ardo::Value v, Duration limit) {
  ardo::Frame f = make_frame(scope, id, std::move(v));
  co_return co_await request_reply(state, std::move(f), id, limit);
}

// A request under way while the caller does other work; its reply is taken with `take`, which every caller
// awaits before it returns.
class PendingReply {
 public:
  using Slot = asio::experimental::concurrent_channel<void(std::error_code, Reply)>;
  static PendingReply start(asio::any_io_executor ex, ZelState& state, ardo::Frame frame, uint32_t id, Duration limit) {
    auto slot = std::make_shared<Slot>(ex, 1);
    asio::co_spawn(ex, run(state, std::move(frame), id, limit, slot), asio::detached);
    return PendingReply(std::move(slot));
  }
  asio::awaitable<Reply> take() {
    auto [ec, reply] = co_await slot_->async_receive(asio::experimental::as_tuple(asio::use_awaitable));
    if (ec) co_return std::unexpected(Error{Error::Kind::Abandoned, {}});
    co_return std::move(reply);
  }

 private:
  explicit PendingReply(std::shared_ptr<Slot> slot) : slot_(std::move(slot)) {}
  static asio::awaitable<void> run(ZelState& state, ardo::Frame frame, uint32_t id, Duration limit, std::shared_ptr<Slot> slot) {
    auto r = co_await request_reply(state, std::move(frame), id, limit);
    slot->try_send(std::error_code{}, std::move(r));
  }
  std::shared_ptr<Slot> slot_;
};

// The server's database MD5 asked while the caller hashes its own file (the server hashes at the same time).
PendingReply start_db_md5(asio::any_io_executor ex, ZelState& state) {
  return PendingReply::start(ex, state, make_frame(ardo::Scope::Read, code::QueryDbMd5, ardo::Value::Byte(0)), code::QueryDbMd5,
                             state.limits.request);
}

asio::awaitable<std::expected<std::string, Error>> take_text(PendingReply& pending) {
  auto r = co_await pending.take();
  if (!r) co_return std::unexpected(r.error());
  co_return value_text(*r);
}

asio::awaitable<std::expected<std::string, Error>> db_md5(ZelState& state) {
  ardo::Value zero = ardo::Value::Byte(0);
  co_return co_await query_text(state, code::QueryDbMd5, std::move(zero));
}

asio::awaitable<void> pause(Duration d) {
  asio::steady_timer t(co_await asio::this_coro::executor);
  t.expires_after(d);
  co_await t.async_wait(asio::experimental::as_tuple(asio::use_awaitable));
}

// True when a request failed because the connection is down, not because of what the server answered.
bool connection_down(const ZelState& state, const Error& error) {
  return !state.is_connected() || is_connection_error(error);
}

// Up to `attempts` checks, verify_pause apart, that the server's database MD5 is `expected`. A check that fails
// only because the connection is down is no attempt: it waits for the connection to come back (within
// limits.reconnect_wait over all such waits) and asks again.
asio::awaitable<bool> verify_db_md5(ZelState& state, const std::string& expected, int attempts) {
  const auto start = std::chrono::steady_clock::now();
  int failed = 0;
  for (;;) {
    auto r = co_await db_md5(state);
    if (r && iequal(trimmed(*r), expected)) co_return true;
    if (!r && connection_down(state, r.error())) {
      Duration left = state.limits.reconnect_wait - (std::chrono::steady_clock::now() - start);
      zlog::info(kTransferTarget, "upload: QueryDbMd5 failed ({}) \xE2\x80\x94 waiting for the connection", error_text(r.error()));
      bool back = left > Duration::zero();
      if (back) back = co_await wait_connected(state, left);
      if (!back) {
        zlog::warn(kTransferTarget, "upload: the connection did not come back within {}", format_duration(state.limits.reconnect_wait));
        co_return false;
      }
      continue;
    }
    if (++failed >= attempts) co_return false;
    co_await pause(state.limits.verify_pause);
  }
}

// ---- upload ----

asio::awaitable<std::expected<std::string, std::string>> upload(ZelState& state, const std::string& path,
                                                                const host::ChannelPtr& ch) {
  using R = std::expected<std::string, std::string>;
  // Phase 1: is an upload needed, and may it be sent?
  FileReader whole;
  if (auto o = whole.open(path); !o) co_return R(std::unexpect, fmt::format("upload: read {}: {}", path, o.error()));
  auto asked = start_db_md5(co_await asio::this_coro::executor, state);
  auto first = rest_md5(whole);
  auto server = co_await take_text(asked);
  if (!first) co_return R(std::unexpect, fmt::format("upload: read {}: {}", path, first.error()));
  std::string md5 = first->md5;
  if (!server) {
    zlog::warn(kTransferTarget, "upload: QueryDbMd5 failed ({}) \xE2\x80\x94 uploading anyway", error_text(server.error()));
  } else if (iequal(trimmed(*server), md5)) {
    zlog::info(kTransferTarget, "upload: server md5 already {} \xE2\x80\x94 upload not necessary", md5);
    co_return R(std::in_place, std::string());  // the same-file record is sent by the caller
  }
  ardo::Value v1 = ardo::Value::Byte(0);
  auto max = co_await ask(state, ardo::Scope::Read, code::QueryDbMaxSize, std::move(v1), state.limits.max_size_query);
  if (!max) {
    zlog::warn(kTransferTarget, "upload: QueryDbMaxSize failed ({}) \xE2\x80\x94 not checked", error_text(max.error()));
  } else if (max->type() == ardo::Value::Type::UInt || max->type() == ardo::Value::Type::ULong) {
    auto limit = static_cast<uint64_t>(*max->as_integer());
    if (first->size > limit)
      co_return R(std::unexpect, fmt::format("Configuration file is too big ({} bytes, the server accepts at most {})", first->size, limit));
  } else {
    zlog::warn(kTransferTarget, "upload: unexpected QueryDbMaxSize reply {} \xE2\x80\x94 not checked", max->debug());
  }

  // Phase 2: stage the file on the server and check it there. The file is read again in chunks, the next one while
  // the server answers the last; it is not hashed again: a file that changed after the first reading stages other
  // bytes, which the server's MD5 of the staged file then refuses before anything is committed.
  FileReader in(false);
  if (auto o = in.open(path); !o) co_return R(std::unexpect, fmt::format("upload: read {}: {}", path, o.error()));
  auto chunk = in.read(kUploadChunk);
  if (!chunk) co_return R(std::unexpect, fmt::format("upload: read {}: {}", path, chunk.error()));
  if (chunk->empty()) co_return R(std::unexpect, std::string("upload: local file is empty"));
  const uint64_t total = std::max(in.size(), static_cast<uint64_t>(chunk->size()));
  ardo::Value v2 = ardo::Value::String(std::string(kStagingName));
  auto del = co_await ask(state, ardo::Scope::Write, code::QueryFileDelete, std::move(v2), state.limits.request);
  if (del) zlog::info(kTransferTarget, "upload: QueryFileDelete({}) reply {}", kStagingName, value_text(*del));
  else zlog::warn(kTransferTarget, "upload: QueryFileDelete({}) got no usable reply ({}) \xE2\x80\x94 continuing", kStagingName, error_text(del.error()));
  ProgressRecords progress(ch);
  progress.at(0);
  auto ex = co_await asio::this_coro::executor;
  uint64_t sent = 0;
  for (std::size_t i = 0; !chunk->empty(); ++i) {
    const std::size_t length = chunk->size();
    auto pending = PendingReply::start(ex, state, make_frame(ardo::Scope::Write, code::QueryFileWrite, chunk_value(kStagingName, *chunk)),
                                       code::QueryFileWrite, state.limits.request);
    chunk = in.read(kUploadChunk);
    auto reply = co_await pending.take();
    if (!reply) co_return R(std::unexpect, error_text(reply.error()));
    ChunkReply r = parse_chunk_reply(*reply);
    zlog::info(kTransferTarget, "upload: chunk {}: sent {} data bytes, server err={} wrotebytes={}", i, length, r.err,
               r.wrotebytes ? fmt::format("Some({})", *r.wrotebytes) : std::string("None"));
    if (r.err != "0")
      co_return R(std::unexpect, fmt::format("ZELUpload: server rejected chunk {}: {}", i, r.info.empty() ? value_text(*reply) : r.info));
    if (r.wrotebytes && *r.wrotebytes != length)
      co_return R(std::unexpect, fmt::format("ZELUpload: framing mismatch \xE2\x80\x94 sent {} data bytes but server wrote {} (chunk {}); "
                                             "aborted before staging a corrupt file", length, *r.wrotebytes, i));
    sent += length;
    progress.at(progress_percent(sent, std::max(total, sent)));
    if (!chunk) co_return R(std::unexpect, fmt::format("upload: read {}: {}", path, chunk.error()));
  }
  ardo::Value v4 = ardo::Value::String(std::string(kStagingName));
  auto staged = co_await ask(state, ardo::Scope::Read, code::QueryFileMd5, std::move(v4), state.limits.request);
  if (!staged) co_return R(std::unexpect, error_text(staged.error()));
  std::string staged_md5 = ascii_lower(trimmed(value_text(*staged)));
  if (staged_md5 != md5) {
    zlog::warn(kTransferTarget, "upload: MD5 MISMATCH \xE2\x80\x94 server {} != local {}", staged_md5, md5);
    co_return R(std::unexpect, fmt::format("upload: server MD5 {} != local {} \xE2\x80\x94 transfer not verified", staged_md5, md5));
  }
  zlog::info(kTransferTarget, "upload: staged {} bytes as {}, md5 verified ({})", sent, kStagingName, md5);

  // Phase 3: commit, then see the server's database change.
  std::string doc = fmt::format(R"({{"md5":"{}","file":"{}"}})", md5, kStagingName);
  ardo::Value v5 = ardo::Value::String(doc);
  auto commit = co_await ask(state, ardo::Scope::Write, code::QueryDbChange, std::move(v5), state.limits.commit);
  bool acknowledged_without_err = false;
  if (!commit) {
    zlog::warn(kTransferTarget, "upload: QueryDbChange got no usable reply ({}); checking QueryDbMd5 instead", error_text(commit.error()));
    if (!co_await verify_db_md5(state, md5, 3))
      co_return R(std::unexpect, fmt::format("ZELUpload: commit (QueryDbChange) failed and the server md5 did not change: {}", error_text(commit.error())));
  } else {
    zlog::info(kTransferTarget, "upload: QueryDbChange reply {}", value_text(*commit));
    if (auto ok = check_reply_err("QueryDbChange", *commit); !ok) co_return R(std::unexpect, ok.error());
    acknowledged_without_err = !json_string_field(value_text(*commit), "err");
  }
  if (co_await verify_db_md5(state, md5, 5)) {
    zlog::info(kTransferTarget, "upload: committed \xE2\x80\x94 QueryDbMd5 now reports {}", md5);
  } else if (acknowledged_without_err) {
    // A reply that says nothing about success and a database that never changed is no success.
    co_return R(std::unexpect, fmt::format("ZELUpload: commit (QueryDbChange) reply has no err field and the server md5 is not {}", md5));
  } else {
    zlog::warn(kTransferTarget, "upload: commit acknowledged but QueryDbMd5 does not report {} yet", md5);
  }
  co_return R(std::in_place, md5);
}

asio::awaitable<Result> cmd_upload(Invocation inv, ZelState& state) {
  auto path = inv.arg<std::string>("path");
  if (!path) co_return std::unexpected(path.error());
  auto ch = inv.channel("onProgress");
  if (!ch) co_return std::unexpected(ch.error());
  auto r = co_await upload(state, *path, *ch);
  if (!r) {
    zlog::warn(kCommandsTarget, "ZELUpload failed: {}", r.error());
    send_transfer_progress(*ch, TransferProgress::failed(r.error()));
  } else if (r->empty()) {
    auto same = TransferProgress::done("Same, upload not necessary");
    same.percentage = "0";
    send_transfer_progress(*ch, same);
  } else {
    zlog::info(kCommandsTarget, "ZELUpload: committed {}", *r);
    send_transfer_progress(*ch, TransferProgress::done("ok"));
  }
  co_return json(nullptr);
}

// ---- download ----

std::string completion_text(unsigned code) {
  switch (code) {
    case 2: return "server has no resources";
    case 3: return "server DB read error";
    case 4: return "server shutting down";
    default: return "unknown completion code";
  }
}

asio::awaitable<std::expected<void, std::string>> download_standard(ZelState& state, const std::string& dest,
                                                                    const host::ChannelPtr& ch) {
  using R = std::expected<void, std::string>;
  auto asked = start_db_md5(co_await asio::this_coro::executor, state);
  auto local = file_md5(dest);
  std::string local_md5 = local ? local->md5 : std::string(kNoLocalFile);
  auto server = co_await take_text(asked);
  if (!server) co_return R(std::unexpect, error_text(server.error()));
  std::string server_md5 = ascii_lower(trimmed(*server));
  zlog::info(kTransferTarget, "download: server canonical DB md5 (QueryDbMd5) = {}", server_md5);
  if (server_md5 == local_md5) {
    send_transfer_progress(ch, TransferProgress::done("up-to-date"));
    co_return R{};
  }
  std::vector<uint32_t> ids{code::QueryDbDownload, code::DbDownloadSide};
  auto sub = co_await subscribe_frames(state, std::move(ids));
  if (!sub) co_return R(std::unexpect, error_text(sub.error()));
  ardo::Frame ask_stream = make_frame(ardo::Scope::Read, code::QueryDbDownload, ardo::Value::String(local_md5));
  if (auto s = co_await send_frame_only(state, std::move(ask_stream)); !s) co_return R(std::unexpect, error_text(s.error()));
  std::string part = dest + ".part";
  TempFile tmp;
  if (auto c = tmp.create(part); !c) co_return R(std::unexpect, c.error());
  uint64_t total = 0, received = 0;
  ProgressRecords progress(ch);
  for (;;) {
    auto f = co_await sub->next(state.limits.stream_frame);
    if (!f) co_return R(std::unexpect, error_text(f.error()));
    if (f->param_id() == code::DbDownloadSide) continue;
    if (f->kind() == ardo::ValueKind::Binary) {
      // Data is written and hashed where it lies in the frame.
      std::span<const uint8_t> data = f->payload();
      if (auto w = tmp.append(data); !w) co_return R(std::unexpect, "write chunk: " + w.error());
      received += data.size();
      progress.at(progress_percent(received, total));
      continue;
    }
    ardo::Value v = f->value();
    switch (v.type()) {
      case ardo::Value::Type::ULong:
        total = static_cast<uint64_t>(*v.as_integer());
        progress.at(0);
        break;
      case ardo::Value::Type::Char:
      case ardo::Value::Type::Byte: {
        auto code = static_cast<unsigned>(*v.as_integer());
        sub = FrameSubscription();  // ends the subscription
        auto closed = tmp.close();
        if (code != 0) {
          tmp.remove();
          if (code == 1) {
            send_transfer_progress(ch, TransferProgress::done("in-sync"));
            co_return R{};
          }
          co_return R(std::unexpect, fmt::format("download failed: {} (code {})", completion_text(code), code));
        }
        if (!closed) co_return R(std::unexpect, "write chunk: " + closed.error());
        std::string got = tmp.md5();
        if (got != server_md5) {
          tmp.remove();
          co_return R(std::unexpect, fmt::format("download: MD5 mismatch (got {}, want {})", got, server_md5));
        }
        if (auto mv = rename_into_place(part, dest); !mv) co_return R(std::unexpect, mv.error());
        tmp.keep();
        send_transfer_progress(ch, TransferProgress::done("ok"));
        co_return R{};
      }
      default:
        zlog::debug(kTransferTarget, "download: ignoring {}", v.debug());
    }
  }
}

// One shell query of the fast path (the caller holds the shell lock): the reply's payload, or nothing when the
// server reports a failure.
asio::awaitable<std::expected<std::optional<std::string>, Error>> fast_shell_query(ZelState& state, std::string command) {
  ardo::Value v6 = ardo::Value::String(std::move(command));
  auto r = co_await ask(state, ardo::Scope::Write, code::QueryShell, std::move(v6), state.limits.fast_shell);
  if (!r) co_return std::unexpected(r.error());
  co_return reply_info_if_ok(value_text(*r));
}

asio::awaitable<std::expected<void, Error>> fast_chunk_command(ZelState& state, const std::string& db, uint64_t piece) {
  ardo::Frame f = make_frame(ardo::Scope::Write, code::QueryShell,
                             ardo::Value::String(fmt::format("dd if={} bs={} skip={} count=1 2>/dev/null | gzip -1 | base64 -w 0", db, kFastChunk, piece)));
  co_return co_await send_frame_only(state, std::move(f));
}

// The text of a reply as value_text gives it; a plain ASCII text is read where it lies in the frame, anything
// else is decoded into `scratch`.
std::string_view reply_text(const ardo::Frame& f, std::string& scratch) {
  if (f.kind() == ardo::ValueKind::String) {
    std::string_view text(reinterpret_cast<const char*>(f.payload().data()), f.payload().size());
    while (!text.empty() && text.back() == '\0') text.remove_suffix(1);
    if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) return text;
  }
  scratch = value_text(f.value());
  return scratch;
}

asio::awaitable<std::expected<void, std::string>> download_fast(ZelState& state, const std::string& dest,
                                                                const host::ChannelPtr& ch) {
  using R = std::expected<void, std::string>;
  // Every reply of the shell code belongs to this download while it runs: no other shell request may interleave.
  auto guard = co_await state.shell_lock.lock();
  const std::string db = *shell_quote(kRemoteDb);
  std::string cmd8 = fmt::format("test -f {} && wc -c < {}", db, db);
  auto size_text = co_await fast_shell_query(state, std::move(cmd8));
  if (!size_text) co_return R(std::unexpect, error_text(size_text.error()));
  if (!*size_text) co_return R(std::unexpect, std::string("remote file missing or unreadable"));
  uint64_t size = 0;
  {
    std::string t = trimmed(**size_text);
    std::string_view d = t;
    if (!d.empty() && d[0] == '+') d.remove_prefix(1);
    auto res = std::from_chars(d.data(), d.data() + d.size(), size);
    if (d.empty() || d.find_first_not_of("0123456789") != std::string_view::npos || res.ec != std::errc() || res.ptr != d.data() + d.size())
      co_return R(std::unexpect, fmt::format("unexpected size output {}", **size_text));
  }
  if (size == 0) co_return R(std::unexpect, std::string("remote file is empty"));
  std::string cmd9 = "which gzip";
  auto gz = co_await fast_shell_query(state, std::move(cmd9));
  if (!gz) co_return R(std::unexpect, error_text(gz.error()));
  if (!*gz || trimmed(**gz).empty()) co_return R(std::unexpect, std::string("gzip not available on server"));
  std::string cmd10 = fmt::format("md5sum {} | awk '{{print $1}}'", db);
  auto md5_text = co_await fast_shell_query(state, std::move(cmd10));
  if (!md5_text) co_return R(std::unexpect, error_text(md5_text.error()));
  if (!*md5_text) co_return R(std::unexpect, std::string("md5sum failed on server"));
  std::string server_md5 = ascii_lower(trimmed(**md5_text));
  if (server_md5.size() != 32 || server_md5.find_first_not_of("0123456789abcdef") != std::string::npos)
    co_return R(std::unexpect, fmt::format("unexpected md5 {}", server_md5));
  zlog::info(kTransferTarget, "download_fast: server md5 {}, size {} bytes", server_md5, size);
  {
    auto local = file_md5(dest);
    if (local && local->md5 == server_md5) {
      send_transfer_progress(ch, TransferProgress::done("up-to-date"));
      co_return R{};
    }
  }
  uint64_t n = size / kFastChunk + (size % kFastChunk ? 1 : 0);
  std::string part = dest + ".fast.part";
  TempFile tmp;
  if (auto c = tmp.create(part); !c) co_return R(std::unexpect, c.error());
  std::vector<uint32_t> ids{code::QueryShell};
  auto sub = co_await subscribe_frames(state, std::move(ids));
  if (!sub) co_return R(std::unexpect, error_text(sub.error()));
  uint64_t next = std::min<uint64_t>(n, kFastWindow), received = 0, in_flight = next;
  for (uint64_t i = 0; i < next; ++i)
    if (auto s = co_await fast_chunk_command(state, db, i); !s) co_return R(std::unexpect, error_text(s.error()));
  ProgressRecords progress(ch);
  progress.at(0);
  std::optional<std::string> failure;  // a bad piece from a server that still answers
  while (received < n) {
    auto f = co_await sub->next(state.limits.stream_frame);
    if (!f) co_return R(std::unexpect, error_text(f.error()));
    --in_flight;
    std::string scratch;
    auto payload = reply_info_if_ok(reply_text(*f, scratch));
    if (!payload) {
      failure = fmt::format("server error fetching chunk {}", received);
      break;
    }
    auto bytes = decode_fast_chunk(*payload, kFastChunk);
    if (!bytes) {
      failure = fmt::format("chunk {}: {}", received, bytes.error());
      break;
    }
    if (auto w = tmp.append(*bytes); !w) {
      failure = fmt::format("write chunk {}: {}", received, w.error());
      break;
    }
    ++received;
    progress.at(progress_percent(received, n));
    while (in_flight < kFastWindow && next < n) {
      if (auto s = co_await fast_chunk_command(state, db, next); !s) co_return R(std::unexpect, error_text(s.error()));
      ++next;
      ++in_flight;
    }
  }
  if (failure) {
    // The pieces still under way answer on the shell code: take them here, or the next shell request would
    // receive them as its own reply.
    for (; in_flight > 0; --in_flight) {
      auto late = co_await sub->next(state.limits.stream_frame);
      if (!late) break;
    }
    co_return R(std::unexpect, *failure);
  }
  sub = FrameSubscription();
  if (auto c = tmp.close(); !c) co_return R(std::unexpect, c.error());
  std::string got = tmp.md5();
  if (got != server_md5) {
    tmp.remove();
    co_return R(std::unexpect, fmt::format("md5 mismatch (got {}, want {})", got, server_md5));
  }
  if (auto mv = rename_into_place(part, dest); !mv) co_return R(std::unexpect, mv.error());
  tmp.keep();
  zlog::info(kTransferTarget, "download_fast: {} chunks OK, md5 verified {}", n, server_md5);
  send_transfer_progress(ch, TransferProgress::done("ok"));
  co_return R{};
}

asio::awaitable<Result> cmd_download(Invocation inv, ZelState& state) {
  auto path = inv.arg<std::string>("path");
  if (!path) co_return std::unexpected(path.error());
  auto fast = inv.opt_arg<bool>("fast");
  if (!fast) co_return std::unexpected(fast.error());
  auto ch = inv.channel("onProgress");
  if (!ch) co_return std::unexpected(ch.error());
  std::expected<void, std::string> r;
  if (env_flag(kDownloadSwitch, *fast)) {
    auto f = co_await download_fast(state, *path, *ch);
    if (!f) {
      zlog::warn(kTransferTarget, "download_fast: fast path unavailable ({}) \xE2\x80\x94 falling back to the standard protocol download", f.error());
      r = co_await download_standard(state, *path, *ch);
    }
  } else {
    r = co_await download_standard(state, *path, *ch);
  }
  if (!r) {
    zlog::warn(kCommandsTarget, "ZELDownload failed: {}", r.error());
    send_transfer_progress(*ch, TransferProgress::failed(r.error()));
  }
  co_return json(nullptr);
}

// ---- copy ----

void send_copy(const host::ChannelPtr& ch, const json& message) {
  if (!ch) return;
  try {
    ch->send(message);
  } catch (const std::exception& e) {
    zlog::warn(kTransferTarget, "ZELCopyFile: progress channel closed: {}", e.what());
  }
}

// Clears the copy flag on every way out of a copy that took it.
struct CopyFlag {
  bool owned = false;
  ~CopyFlag() {
    if (owned) g_copy_busy = false;
  }
};

asio::awaitable<std::expected<bool, std::string>> copy_file(ZelState& state, const std::string& source, const std::string& name,
                                                            const host::ChannelPtr& ch) {
  using R = std::expected<bool, std::string>;
  if (name.size() > 255) co_return R(std::unexpect, fmt::format("ZELCopyFile: remote name longer than 255 bytes: {}", name));
  FileReader in;
  if (!in.open(source)) co_return R(std::unexpect, std::string("file not found"));
  auto chunk = in.read(kCopyChunk);
  if (!chunk) co_return R(std::unexpect, std::string("file not found"));
  ardo::Value v7 = ardo::Value::String(name);
  auto created = co_await ask(state, ardo::Scope::Write, code::QueryFileCreate, std::move(v7), state.limits.request);
  if (!created) co_return R(std::unexpect, error_text(created.error()));
  zlog::info(kTransferTarget, "ZELCopyFile: QueryFileCreate({}) reply {}", name, value_text(*created));
  auto ex = co_await asio::this_coro::executor;
  uint64_t copied = 0;
  while (!chunk->empty()) {
    const std::size_t length = chunk->size();
    auto pending = PendingReply::start(ex, state, make_frame(ardo::Scope::Write, code::QueryFileWrite, chunk_value(name, *chunk)),
                                       code::QueryFileWrite, state.limits.request);
    chunk = in.read(kCopyChunk);
    auto reply = co_await pending.take();
    if (!reply) co_return R(std::unexpect, error_text(reply.error()));
    ChunkReply r = parse_chunk_reply(*reply);
    if (r.err != "0") co_return R(std::unexpect, r.info.empty() ? value_text(*reply) : r.info);
    copied += length;
    const uint64_t total = std::max(in.size(), copied);
    double percent = static_cast<double>(copied) * 100.0 / static_cast<double>(total);
    send_copy(ch, json{{"copied", copied}, {"length", total}, {"percent", std::isfinite(percent) ? json(percent) : json(nullptr)},
                       {"status", "copy in progress"}});
    if (!chunk) co_return R(std::unexpect, std::string("file not found"));
  }
  send_copy(ch, json{{"status", "MD5 verify"}});
  ardo::Value v9 = ardo::Value::String(name);
  auto md5 = co_await ask(state, ardo::Scope::Read, code::QueryFileMd5, std::move(v9), state.limits.request);
  if (!md5) co_return R(std::unexpect, error_text(md5.error()));
  bool match = iequal(trimmed(value_text(*md5)), in.md5());
  zlog::info(kTransferTarget, "ZELCopyFile: {} -> {}, {} bytes, md5 match = {}", source, name, copied, match);
  co_return match;
}

asio::awaitable<Result> cmd_copy(Invocation inv, ZelState& state) {
  auto source = inv.arg<std::string>("source");
  if (!source) co_return std::unexpected(source.error());
  auto name = inv.arg<std::string>("fileName");
  if (!name) co_return std::unexpected(name.error());
  auto ch = inv.channel("onProgress");
  if (!ch) co_return std::unexpected(ch.error());
  CopyFlag flag;
  std::expected<bool, std::string> r;
  if (g_copy_busy.exchange(true)) {
    r = std::unexpected(std::string("busy"));
  } else {
    flag.owned = true;
    r = co_await copy_file(state, *source, *name, *ch);
  }
  if (r) {
    send_copy(*ch, json{{"status", *r ? "complete" : "MD5 Error"}});
  } else {
    zlog::warn(kCommandsTarget, "ZELCopyFile({} -> {}) failed: {}", *source, *name, r.error());
    send_copy(*ch, json{{"message", r.error()}, {"status", r.error() == "busy" ? "busy" : "error"}});
  }
  co_return json(nullptr);
}

}  // namespace

void register_transfer_commands(commands::CommandTable& t) {
  t.add_async("zel_upload", on_connection(cmd_upload));
  t.add_async("zel_download", on_connection(cmd_download));
  t.add_async("zel_copy_file", on_connection(cmd_copy));
  t.add_sync("zel_copy_busy", [](Invocation&) -> Result { return json(g_copy_busy.load()); });
}

}  // namespace zel
