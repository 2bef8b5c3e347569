// Read-only access to ZIP archives on disk (ETS project exports): the entry listing and one entry as text.
// Both answer "" on any failure; archives beyond the limits count as failures.
#pragma once
#include "bridge_ops.h"

#include <cstdint>
#include <string>

namespace ets_archive {

// The largest ETS project exports hold a few thousand entries, the largest of them (the project's own XML
// and the product catalogue) some tens of MiB expanded; the limits leave room above that.
struct Limits {
  uint64_t max_entries = 50000;               // entries in the central directory
  uint64_t max_entry_bytes = 64ull << 20;     // expanded size of the one entry read
  uint64_t max_total_bytes = 256ull << 20;    // expanded size of all entries together
};

// Every entry name (UTF-8 when flagged, else code page 437) followed by "\n", in directory order.
std::string file_list(const std::string& archive, const Limits& limits = {});
// The entry named exactly `entry` as lossy UTF-8 text, a leading byte-order mark dropped.
std::string read_file(const std::string& archive, const std::string& entry, const Limits& limits = {});

// Ops "ETSProject_fileList" and "ETSProject_readFile".
void register_bridge_ops(bridge::Ops& ops);

}  // namespace ets_archive
