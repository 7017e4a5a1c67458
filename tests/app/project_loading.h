#pragma once
// Puts a project folder into a state the way opening it does, from the model's own loaders:
// recording facts, length of "raw.mov", the editing lists and the timeline document.

#include <filesystem>

#include <gtest/gtest.h>

#include "app/app_state.h"
#include "media/media_asset.h"
#include "model/timeline/timeline_store.h"

namespace zv::testing {

inline void loadProjectFields(AppState& s, const std::filesystem::path& dir)
{
    auto meta = readMetaFile(dir);
    ASSERT_TRUE(meta.has_value());
    auto asset = MediaAsset::open(dir / "raw.mov");
    ASSERT_TRUE(asset.has_value());
    s.meta = *meta;
    s.sourceDuration = (*asset)->duration().seconds();
    s.slices = loadEditList(dir, s.sourceDuration);
    auto zooms = readZoomFile(dir);
    s.segments = zooms ? *zooms : std::vector<ZoomSegment>{};
    s.overlays = loadOverlays(dir);
    auto document = TimelineV3Store::loadOrCreate(dir, meta->fps, s.slices(), s.segments(), s.overlays(),
                                                  s.sourceDuration);
    ASSERT_TRUE(document.has_value());
    s.timelineV3 = *document;
    s.currentProject = dir;
    s.phase = AppState::Phase::recorded;
    s.editUndoManager.removeAllActions();
    s.refreshUndoState();
}

}  // namespace zv::testing
