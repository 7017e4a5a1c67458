/*
 * EditingProject makes its state through AppStateHarness, opens a project folder, sets the phase
 * to recorded and the length from the argument (default 10), sets fixed recording geometry, and
 * builds a timeline document whose screen track is synced to the given slices. Tests then run
 * commands on state(). savedSlices and savedDocument read the edit file and the timeline store
 * back from dir, so tests can compare what is in memory with what is on disk. track and clipIDs
 * pick the clips of one track kind out of a document.
 */
#pragma once
// An open project for the editing commands' tests: a folder with a timeline document, a
// recording length and recording facts, and readers of what the commands left on disk.

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app_state_fixture.h"
#include "base/file_io.h"
#include "model/timeline/timeline_store.h"

namespace zv::testing {

// Each call gets a new random id, so cuts with the same times are still separate entries.
inline ClipSlice cut(double start, double end)
{
    return ClipSlice{Uuid::random(), start, end};
}

inline std::string fileBytes(const std::filesystem::path& path)
{
    // A failed read gives "<missing>", so a byte comparison taken before and after a command still
    // works when the file is absent.
    auto bytes = readFileBytes(path);
    return bytes ? *bytes : std::string("<missing>");
}

struct EditingProject {
    AppStateHarness h;
    // Points into the harness. h is declared first, so it is built before the constructor body
    // calls make.
    CountingAppState* s = nullptr;
    std::filesystem::path dir;

    explicit EditingProject(double seconds = 10, std::vector<ClipSlice> slices = {})
    {
        s = &h.make();
        // dir is the folder that the saved* readers load from.
        dir = h.openProject(*s);
        s->phase = AppState::Phase::recorded;
        s->sourceDuration = seconds;
        RecordingMeta meta;
        // The pixel size is twice the point size, which matches scale 2.
        meta.pixelWidth = 1920;
        meta.pixelHeight = 1080;
        meta.pointWidth = 960;
        meta.pointHeight = 540;
        meta.scale = 2;
        s->meta = meta;
        s->slices = std::move(slices);
        TimelineV3Document document;
        document.frameRate = 60;
        document.id = Uuid::random();
        document.ensureStandardTracks(false);
        // Synced with the same slices and length given to the state, so the document starts out
        // matching them.
        document.syncScreen(s->slices(), seconds);
        s->timelineV3 = document;
    }

    CountingAppState& state() { return *s; }

    std::vector<ClipSlice> savedSlices() const
    {
        auto read = readEditFile(dir);
        // An unreadable or missing file reads as an empty list, so it cannot be told apart from an
        // empty edit.
        return read ? *read : std::vector<ClipSlice>{};
    }

    TimelineV3Document savedDocument() const
    {
        auto read = TimelineV3Store::load(dir);
        // A load failure is reported as a test failure, but a default document is still returned
        // so the caller can go on.
        EXPECT_TRUE(read.has_value());
        return read ? *read : TimelineV3Document{};
    }

    // The first track of `kind` in `document`.
    static const TimelineV3Track* track(const TimelineV3Document& document, TimelineV3TrackKind kind)
    {
        for (const auto& t : document.tracks)
            if (t.kind == kind) return &t;
        return nullptr;
    }

    static std::vector<Uuid> clipIDs(const TimelineV3Document& document, TimelineV3TrackKind kind)
    {
        std::vector<Uuid> ids;
        // A document with no track of that kind gives an empty list.
        if (const auto* t = track(document, kind))
            for (const auto& c : t->clips) ids.push_back(c.id);
        return ids;
    }
};

inline std::vector<Uuid> idsOf(const std::vector<ClipSlice>& list)
{
    // Keeps the list's order, so comparing results also checks the order.
    std::vector<Uuid> ids;
    for (const auto& slice : list) ids.push_back(slice.id);
    return ids;
}

}  // namespace zv::testing
