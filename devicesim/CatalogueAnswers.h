// The simulated device's answers to the requests of the device command set
// that the device model does not handle itself: a set stores its bytes, the
// matching get returns them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <span>
#include <vector>

namespace oskiva::sim {

// What the device remembers of the sets it was sent, by request code.
struct CatalogueState {
    std::map<std::uint16_t, std::vector<std::uint8_t>> stored;
};

// Answers one request message (header + data): writes the whole reply message
// (header + data) into `reply` and returns its length, or returns 0 when the
// request's code is not one the device knows.
std::size_t AnswerCatalogueRequest(CatalogueState& state, std::span<const std::uint8_t> request,
                                   std::span<std::uint8_t> reply);

}  // namespace oskiva::sim
