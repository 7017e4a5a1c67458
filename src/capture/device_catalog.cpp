/*
 * Lists the cameras, microphones and displays offered in the settings, and maps a stored
 * identifier back to a device. systemDevices hands out one LinuxDeviceDirectory, built on first
 * use and shared by every caller. A display's label joins its name with its pixel size, computed
 * by pixels. The voice sample helpers use the error_code overloads of std::filesystem, so they
 * report or ignore failures instead of throwing.
 */
#include "capture/device_catalog.h"

#include <cmath>

#include "dubbing/engine/service_settings.h"
#include "platform/linux_device_directory.h"
#include "platform/x11_content_source.h"

namespace zv::DeviceCatalog {

namespace {

std::vector<Entry> entriesOf(const std::vector<CaptureDevice>& devices)
{
    std::vector<Entry> out;
    out.reserve(devices.size());
    for (const auto& d : devices) out.push_back(Entry{d.uniqueID, d.localizedName});
    return out;
}

long long pixels(double points, double scale)
{
    // The fraction is dropped: 1439.6 points at scale 1.5 give 2159.4, so 2159. A non-finite
    // product becomes 0 before the cast.
    const double v = std::trunc(points * scale);
    return std::isfinite(v) ? static_cast<long long>(v) : 0;
}

}  // namespace

CaptureDeviceDirectory& systemDevices()
{
    // Built once on first call, thread-safely, and kept for the program's life.
    static LinuxDeviceDirectory directory;
    return directory;
}

std::vector<Entry> cameras(CaptureDeviceDirectory& devices) { return entriesOf(devices.devices(CaptureMediaType::video)); }

std::vector<Entry> microphones(CaptureDeviceDirectory& devices)
{
    return entriesOf(devices.devices(CaptureMediaType::audio));
}

std::optional<DisplayInfo> displayInfo(const CaptureDisplay& screen)
{
    if (screen.displayID == 0) return std::nullopt;
    // An unknown scale counts as 1 here, so the label shows the point size.
    const double scale = screen.backingScale.value_or(1.0);
    return DisplayInfo{screen.displayID, screen.name + " \u00B7 " + std::to_string(pixels(screen.width, scale)) +
                                             "\u00D7" + std::to_string(pixels(screen.height, scale))};
}

std::vector<DisplayInfo> displays(ShareableContentSource& content)
{
    std::vector<DisplayInfo> out;
    auto shareable = content.shareableContent();
    // Unreadable content gives an empty list rather than an error.
    if (!shareable) return out;
    for (const auto& d : shareable->displays)
        if (auto info = displayInfo(d)) out.push_back(std::move(*info));
    return out;
}

std::vector<DisplayInfo> displays()
{
    X11ContentSource content("");
    return displays(content);
}

std::optional<CaptureDevice> device(const std::optional<std::string>& uniqueID, CaptureMediaType type,
                                    CaptureDeviceDirectory& devices)
{
    // An empty identifier is treated like an absent one and falls through to the default device.
    if (uniqueID && !uniqueID->empty())
        for (auto& d : devices.devices(type))
            if (d.uniqueID == *uniqueID) return d;
    return devices.defaultDevice(type);
}

std::filesystem::path voiceSamplePath() { return DubbingEngine::userFolder() / "voice_sample_en.m4a"; }

bool voiceSampleExists()
{
    // A failed check reads as "not there" instead of throwing.
    std::error_code ec;
    return std::filesystem::exists(voiceSamplePath(), ec);
}

void deleteVoiceSample()
{
    std::error_code ec;
    std::filesystem::remove(voiceSamplePath(), ec);
}

}  // namespace zv::DeviceCatalog
