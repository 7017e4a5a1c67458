/*
 * Implements the device-catalogue port by copying the capture layer's camera, microphone and
 * display lists into the port's own entry types. Only each item's id and name are kept, in the
 * capture layer's order.
 */
#include "app/system_device_catalog.h"

#include "capture/device_catalog.h"

namespace zv {

namespace {

std::vector<DeviceEntry> entries(const std::vector<DeviceCatalog::Entry>& list)
{
    std::vector<DeviceEntry> out;
    out.reserve(list.size());
    for (const auto& e : list) out.push_back({e.id, e.name});
    return out;
}

}  // namespace

std::vector<DeviceEntry> SystemDeviceCatalog::cameras() { return entries(DeviceCatalog::cameras()); }

std::vector<DeviceEntry> SystemDeviceCatalog::microphones() { return entries(DeviceCatalog::microphones()); }

std::vector<DisplayEntry> SystemDeviceCatalog::displays()
{
    std::vector<DisplayEntry> out;
    for (const auto& d : DeviceCatalog::displays()) out.push_back({d.id, d.name});
    return out;
}

}  // namespace zv
