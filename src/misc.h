// Small local services of the page: account encoding, saving into Downloads, web requests, the system
// browser and file downloads with progress.
#pragma once
#include "bridge_ops.h"
#include "commands.h"
#include "host.h"
#include "paths.h"

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace misc {

// Base64 of the text's MD5 digest followed by the text XOR-ed with the XOR of the digest bytes.
std::string encode_account(std::string_view text);

// Writes the decoded Base64 content into the downloads folder under a cleaned name that never replaces
// anything there ("name (n).ext" for n = 1..999); answers the written path, or "" when nothing was written.
std::string save_to_downloads(const paths::Roots& roots, std::string_view wanted_name, std::string_view base64);

// Ops "encodeAccount" and "saveToDownloads".
void register_bridge_ops(bridge::Ops& ops);

}  // namespace misc
