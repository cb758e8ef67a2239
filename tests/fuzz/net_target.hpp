// Fuzz target of the network packet readers: one datagram through the
// session packet parser, the message body check and the discovery parsers.
// Returns false when an invariant broke (the caller reports it); a crash or
// a sanitizer report is the other failure.
#pragma once

#include <cstddef>
#include <cstdint>

namespace orvel::fuzz {

bool NetOne(const uint8_t* data, size_t size);

}  // namespace orvel::fuzz
