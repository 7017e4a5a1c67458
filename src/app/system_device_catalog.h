#pragma once
// The recording pickers' devices from the machine: the capture layer's device catalogue.

#include "app/recording_ports.h"

namespace zv {

class SystemDeviceCatalog final : public DeviceCatalogPort {
public:
    std::vector<DeviceEntry> cameras() override;
    std::vector<DeviceEntry> microphones() override;
    std::vector<DisplayEntry> displays() override;
};

}  // namespace zv
