// Kind labels, addable kinds, header switches and their looks.
#include <gtest/gtest.h>

#include "ui/timeline/timeline_geometry.h"
#include "ui/timeline/track_rail_rules.h"

namespace zv {
namespace {

using K = TimelineV3TrackKind;

// Gives each call a fresh random id, so tracks built here never share an id and lookups by id can
// tell them apart; the name defaults to empty.
TimelineV3Track trackRules(K kind, const std::string& name = "")
{
    TimelineV3Track t;
    t.id = Uuid::random();
    t.kind = kind;
    t.name = name;
    return t;
}

TEST(TrackRailRules, AddableKindsFollowTheVisibleTracks)
{
    // The order of this list is the order addableTrackKinds must return with no visible tracks,
    // since the vectors are compared element by element.
    const std::vector<K> all = {K::screenVideo, K::cameraVideo, K::audio,        K::captions, K::translation,
                                K::dubbing,     K::cameraMotion, K::overlay,     K::effects};
    EXPECT_EQ(addableTrackKinds({}), all);
    // Translation stays addable even with a translation track in the document (never visible).
    TimelineV3Document doc;
    // From the full list, the expected result drops screenVideo, audio and dubbing, keeps
    // translation, and leaves the rest in order.
    doc.tracks = {trackRules(K::screenVideo), trackRules(K::translation), trackRules(K::audio), trackRules(K::dubbing)};
    EXPECT_EQ(addableTrackKinds(visibleTracks(doc)),
              (std::vector<K>{K::cameraVideo, K::captions, K::translation, K::cameraMotion, K::overlay, K::effects}));
    EXPECT_EQ(trackKindLabel(K::translation).icon, "character.bubble");
    // The dubbing kind is labelled "Translation" with a "mic" icon, while the translation kind has
    // its own bubble icon.
    EXPECT_EQ(trackKindLabel(K::dubbing).label, "Translation");
    EXPECT_EQ(trackKindLabel(K::dubbing).icon, "mic");
    EXPECT_EQ(trackKindLabel(K::cameraMotion).newName, "Camera Motion");
}

TEST(TrackRailRules, HeaderButtonsPerKind)
{
    using B = HeaderButton;
    // Each case pairs a kind with the exact ordered buttons its header shows.
    struct Case {
        K kind;
        std::vector<B> buttons;
    };
    // Where they appear, mute comes first and subtitleLine next, and hide and lock are always the
    // last two.
    for (const Case& c : {Case{K::screenVideo, {B::hide, B::lock}}, Case{K::cameraVideo, {B::hide, B::lock}},
                          Case{K::audio, {B::mute, B::hide, B::lock}},
                          Case{K::captions, {B::subtitleLine, B::hide, B::lock}},
                          Case{K::dubbing, {B::mute, B::subtitleLine, B::hide, B::lock}},
                          Case{K::cameraMotion, {B::hide, B::lock}}, Case{K::overlay, {B::hide, B::lock}},
                          Case{K::effects, {B::hide, B::lock}}}) {
        // Streaming rawValue names the failing kind in the assertion message.
        EXPECT_EQ(headerButtons(c.kind), c.buttons) << rawValue(c.kind);
    }
    // An on state shows the filled icon and the action that would undo it, so a muted track reads
    // "Unmute track".
    EXPECT_EQ(headerButtonLook(B::mute, true), (HeaderButtonLook{"speaker.slash.fill", "Unmute track"}));
    EXPECT_EQ(headerButtonLook(B::mute, false), (HeaderButtonLook{"speaker.wave.2", "Mute track"}));
    EXPECT_EQ(headerButtonLook(B::subtitleLine, true), (HeaderButtonLook{"captions.bubble.fill", "Hide in preview"}));
    EXPECT_EQ(headerButtonLook(B::subtitleLine, false), (HeaderButtonLook{"captions.bubble", "Show in preview"}));
    EXPECT_EQ(headerButtonLook(B::hide, true), (HeaderButtonLook{"eye.slash.fill", "Show track"}));
    EXPECT_EQ(headerButtonLook(B::hide, false), (HeaderButtonLook{"eye", "Hide track"}));
    EXPECT_EQ(headerButtonLook(B::lock, true), (HeaderButtonLook{"lock.fill", "Unlock track"}));
    EXPECT_EQ(headerButtonLook(B::lock, false), (HeaderButtonLook{"lock.open", "Lock track"}));
}

TEST(TrackRailRules, SelectionDeletionAndDimming)
{
    const auto screen = trackRules(K::screenVideo);
    const auto audio = trackRules(K::audio, "Microphone");
    const std::vector<TimelineV3Track> visible = {screen, audio};
    // Both no id and an id outside the visible list give no selection.
    EXPECT_FALSE(selectedTrack(visible, std::nullopt));
    EXPECT_FALSE(selectedTrack(visible, Uuid::random()));  // e.g. a translation track
    EXPECT_FALSE(canDeleteSelectedTrack(std::nullopt));
    // The selected screenVideo track cannot be deleted, while the audio track can.
    EXPECT_FALSE(canDeleteSelectedTrack(selectedTrack(visible, screen.id)));
    EXPECT_TRUE(canDeleteSelectedTrack(selectedTrack(visible, audio.id)));
    // The label comes from the kind, so a track named "Microphone" still reads "Audio".
    EXPECT_EQ(trackKindLabel(audio.kind).label, "Audio");  // never the track's name

    EXPECT_TRUE(subtitleLineHidden(K::captions, false, true));
    EXPECT_FALSE(subtitleLineHidden(K::captions, true, false));
    // The same flags give different answers by kind: (true, false) hides the line for dubbing but
    // not for captions.
    EXPECT_TRUE(subtitleLineHidden(K::dubbing, true, false));
    EXPECT_FALSE(subtitleLineHidden(K::audio, false, false));
    auto hidden = trackRules(K::overlay);
    hidden.isHidden = true;
    EXPECT_TRUE(headerDimmed(hidden, false));
    EXPECT_FALSE(headerDimmed(trackRules(K::overlay), false));
    // A captions track is dimmed when the second argument is false and not when it is true.
    EXPECT_TRUE(headerDimmed(trackRules(K::captions), false));
    EXPECT_FALSE(headerDimmed(trackRules(K::captions), true));
}

}  // namespace
}  // namespace zv
