#pragma once
// Which cameras, microphones and displays the user can choose from, which device a stored
// identifier means, and the English voice sample's file.
//
// Each list operation asks the system afresh and keeps no state; the forms that take a source
// are the same operations over a given device directory or content source (tests, tools).
// Threads: any.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/capture_content.h"
#include "platform/capture_device.h"

namespace zv::DeviceCatalog {

// One camera or microphone: the identifier settings store ("zorvella.cameraID",
// "zorvella.micID") and the name shown. Equal when both fields are.
struct Entry {
    std::string id;
    std::string name;

    bool operator==(const Entry&) const = default;
};

// One display: the identifier "zorvella.displayID" stores, and its label "name · W×H".
struct DisplayInfo {
    uint32_t id = 0;
    std::string name;

    bool operator==(const DisplayInfo&) const = default;
};

// The machine's devices and displays.
CaptureDeviceDirectory& systemDevices();

std::vector<Entry> cameras(CaptureDeviceDirectory& devices = systemDevices());
std::vector<Entry> microphones(CaptureDeviceDirectory& devices = systemDevices());

// The displays of the X session in its order; a display without an identifier is left out.
// Empty when the display cannot be read.
std::vector<DisplayInfo> displays();
std::vector<DisplayInfo> displays(ShareableContentSource& content);
// A display's entry: its name, " · ", and its pixel size (points × scale, the fraction dropped)
// as W×H. None when the display has no identifier (0).
std::optional<DisplayInfo> displayInfo(const CaptureDisplay& screen);

// The device with `uniqueID` when one is present, else the default device of `type` (also for
// an absent or empty identifier); none when there is no device of that type.
std::optional<CaptureDevice> device(const std::optional<std::string>& uniqueID, CaptureMediaType type,
                                    CaptureDeviceDirectory& devices = systemDevices());

// "~/.zorvella/voice_sample_en.m4a".
std::filesystem::path voiceSamplePath();
bool voiceSampleExists();
// Removes the sample; every failure (none there, no permission) is ignored.
void deleteVoiceSample();

}  // namespace zv::DeviceCatalog
