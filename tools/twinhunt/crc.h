// The checksum behind game signatures: the reflected CRC-32 polynomial
// 0xEDB88320 with the register starting at all ones and no final inversion,
// so the value is the complement of the usual CRC-32 ("abc" gives 0xCADBBE3D).
#pragma once

#include <cstddef>
#include <cstdint>

namespace twinhunt {

/// The checksum of `length` bytes at `data`.
uint32_t signatureCrc(const uint8_t* data, size_t length);

}  // namespace twinhunt
