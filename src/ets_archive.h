// Read-only access to ZIP archives on disk (ETS project exports): the entry listing and one entry as text.
// Both answer "" on any failure; archives beyond the limits count as failures.
#pragma once
#include "bridge_ops.h"

#include <cstdint>
#include <optional>
#include <string>

namespace ets_archive {

// The largest ETS project exports hold a few thousand entries, the largest of them (the project's own XML
// and the product catalogue) some tens of MiB expanded; the limits leave room above that.
struct Limits {
  uint64_t max_entries = 50000;               // entries in the central directory
  uint64_t max_entry_bytes = 64ull << 20;     // expanded size of the one entry read
  uint64_t max_total_bytes = 256ull << 20;    // expanded size of all entries together
};

// Which limit an archive, or one of its entries, is past: "entries" (most: the entry count), "total" or "entry"
// (most: MiB expanded).
struct Refusal {
  std::string limit;
  uint64_t most = 0;
};

// Every entry name (UTF-8 when flagged, else code page 437) followed by "\n", in directory order.
std::string file_list(const std::string& archive, const Limits& limits = {});
// The entry named exactly `entry` as lossy UTF-8 text, a leading byte-order mark dropped.
std::string read_file(const std::string& archive, const std::string& entry, const Limits& limits = {});

// Why the two readers answer "" for the archive, or for its entry (none: ""), when a limit is the cause; nothing
// when the archive is within the limits or is no readable archive at all.
std::optional<Refusal> refusal(const std::string& archive, const std::string& entry, const Limits& limits = {});

// Ops "ETSProject_fileList", "ETSProject_readFile" and "ETSProject_refusal".
void register_bridge_ops(bridge::Ops& ops);

}  // namespace ets_archive
