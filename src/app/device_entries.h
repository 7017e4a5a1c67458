#pragma once
// The devices the recording pickers offer.

#include <cstdint>
#include <string>

namespace zv {

// A camera or a microphone.
struct DeviceEntry {
    std::string id;
    std::string name;
    bool operator==(const DeviceEntry&) const = default;
};

// A screen, by its display number.
struct DisplayEntry {
    uint32_t id = 0;
    std::string name;
    bool operator==(const DisplayEntry&) const = default;
};

}  // namespace zv
