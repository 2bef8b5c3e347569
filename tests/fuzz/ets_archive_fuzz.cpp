// Fuzz target: the ETS archive reader (the entry listing, then each entry as text) over a ZIP file.
#include "ets_archive.h"
#include "fuzz_support.h"
#include "path_rules.h"

#include <algorithm>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::quiet();
  // Lower limits than the program's, so that one input stays fast; the checks are the same code.
  const ets_archive::Limits limits{1000, 1u << 20};
  std::string archive = fuzz::put_file("input.knxproj", fuzz::text(data, size)).string();
  std::string list = ets_archive::file_list(archive, limits);
  fuzz::check(path_rules::valid_utf8(list), "the listing is UTF-8");
  fuzz::check(list.empty() || list.back() == '\n', "every name ends with a line break");
  std::vector<std::string> names;
  for (size_t pos = 0; pos < list.size();) {
    size_t lf = list.find('\n', pos);
    names.push_back(list.substr(pos, lf - pos));
    pos = lf + 1;
  }
  for (size_t i = 0; i < names.size() && i < 8; ++i) {
    std::string content = ets_archive::read_file(archive, names[i], limits);
    fuzz::check(path_rules::valid_utf8(content), "an entry reads as UTF-8");
    fuzz::check(content.size() <= 3 * limits.max_entry_bytes, "an entry stays within its limit");
  }
  const std::string missing = "\x01 not an entry \x01";
  if (std::find(names.begin(), names.end(), missing) == names.end())
    fuzz::check(ets_archive::read_file(archive, missing, limits).empty(), "a missing entry reads as nothing");
  return 0;
}
