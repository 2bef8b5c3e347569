// The quantum envelope: the checked wrapper around quantum commands and their answers
// (a 21-byte header with the payload length and a CRC-16/ARC, the payload, a payload CRC).
#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace zel {

// CRC-16/ARC (polynomial 0xA001 reflected, initial value 0, no final XOR); "123456789" gives 0xBB3D.
uint16_t crc16_arc(std::span<const uint8_t> bytes, uint16_t crc = 0);

// Wraps a payload; an empty payload gives the 21-byte header alone.
std::vector<uint8_t> encode_quantum_envelope(std::span<const uint8_t> payload);

// Unwraps an envelope into its text (UTF-8, invalid sequences replaced, cut at the first NUL);
// nullopt when the bytes are not a valid envelope.
std::optional<std::string> decode_quantum_envelope(std::span<const uint8_t> bytes);

// Bytes read as UTF-8 with every invalid sequence replaced by U+FFFD.
std::string utf8_lossy(std::span<const uint8_t> bytes);

}  // namespace zel
