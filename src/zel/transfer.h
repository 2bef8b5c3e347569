// Project transfer: the progress and reply records shared by upload, download and file copy, and the three
// transfer commands (zel_upload, zel_download, zel_copy_file, with zel_copy_busy).
#pragma once
#include "../commands.h"
#include "ardo/frame.h"
#include "host.h"

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zel {

inline constexpr std::string_view kTransferTarget = "halvec_manager_lib::zel::transfer";

// The record on the onProgress channel of uploads and downloads.
struct TransferProgress {
  std::string percentage;  // "0".."100"
  bool is_end = false;
  int32_t error = 0;
  std::string info;
  std::optional<std::string> status;

  static TransferProgress at(uint64_t percent);
  static TransferProgress done(std::string info);
  static TransferProgress failed(std::string error);
  // {"GetPercentage":..,"IsEnd":..,"GetError":..,"GetInfo":..[,"status":..]} in that order.
  nlohmann::ordered_json record() const;
  std::string to_json() const;
};

// Sends a record; a closed channel is logged and otherwise ignored.
void send_transfer_progress(const host::ChannelPtr& channel, const TransferProgress& p);

// The running records of one transfer: a percentage goes out only when it differs from the last one sent, so the
// page gets at most one record a percent however many frames or chunks move.
class ProgressRecords {
 public:
  explicit ProgressRecords(host::ChannelPtr channel) : channel_(std::move(channel)) {}
  void at(uint64_t percent);

 private:
  host::ChannelPtr channel_;
  std::optional<uint64_t> last_;
};
// done * 100 / total, saturating, capped at 99; 0 for a total of 0.
uint64_t progress_percent(uint64_t done, uint64_t total);

// MD5 as 32 lower-case hexadecimal digits.
std::string md5_hex(std::span<const uint8_t> bytes);
std::optional<std::string> md5_hex_opt(const std::optional<std::vector<uint8_t>>& bytes);

// The text after "\"key\":\"" up to the next double quote (byte-exact, no JSON parsing).
std::optional<std::string> json_string_field(std::string_view text, std::string_view key);
// A server reply read as JSON, its raw line breaks taken as "\n"; discarded when it does not read or nests too deep.
nlohmann::json reply_document(std::string_view text);

struct ChunkReply {
  std::string err;
  std::optional<uint64_t> wrotebytes;
  std::string info;
};
ChunkReply parse_chunk_reply(const ardo::Value& reply);
// Binary: name length (1 byte), name, data.
ardo::Value chunk_value(std::string_view name, std::span<const uint8_t> data);
// Success unless the reply names an err other than "0": "{label}: server error {err}: {info}".
std::expected<void, std::string> check_reply_err(std::string_view label, const ardo::Value& reply);
// The payload of a shell reply when the server reports success, nothing when it reports a failure.
std::optional<std::string> reply_info_if_ok(std::string_view text);

// Largest decompressed size of one piece, unless the caller names another.
inline constexpr std::size_t kDefaultInflateLimit = 64u << 20;
// Base64 (blanks removed) then gunzip: "base64: {}" / "gzip: {}"; more than max_bytes of output is refused.
std::expected<std::vector<uint8_t>, std::string> decode_fast_chunk(std::string_view text,
                                                                   std::size_t max_bytes = kDefaultInflateLimit);

// Registers zel_upload, zel_download, zel_copy_file and zel_copy_busy.
void register_transfer_commands(commands::CommandTable& table);

}  // namespace zel
