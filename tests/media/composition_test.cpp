/*
 * Tests Composition and CompositionTrack editing: inserting source ranges, empty ranges and time
 * scaling on one track, inserts that are refused, track id assignment and removal, inserting a
 * whole asset across several tracks, and the test hook that refuses chosen inserts. describe
 * prints a track's segment list as text, so each case compares a single string. A ten-second 8 kHz
 * tone and a one-second movie are made once in SetUpTestSuite and shared by all tests through
 * static members. TearDownTestSuite releases the assets before it deletes the TempDir that holds
 * their files.
 */
#include <gtest/gtest.h>

#include <functional>
#include <sstream>

#include "media/composition.h"
#include "media/media_error.h"
#include "support/media_fixtures.h"
#include "time_shorthand.h"
#include "support/temp_dir.h"

namespace zv {
namespace {

// "target<-source" per segment, in seconds; "target:empty" for empty segments.
std::string describe(const CompositionTrack& track)
{
    std::ostringstream out;
    for (const CompositionSegment& s : track.segments()) {
        // Ranges print as half-open [start,end) in seconds: the target range first, then either
        // ":empty" or the source range it comes from.
        out << "[" << s.targetRange.start.seconds() << "," << s.targetRange.end().seconds() << ")";
        if (s.isEmpty()) out << ":empty ";
        else out << "<-[" << s.sourceRange.start.seconds() << "," << s.sourceRange.end().seconds() << ") ";
    }
    return out.str();
}

class CompositionTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Created with new so the directory lasts for the whole suite and is removed only in
        // TearDownTestSuite.
        dir_ = new testing::TempDir();
        audio_ = MediaAsset::open(testing::makeTone(*dir_ / "ten.wav", 10.0, 440, 8000)).value();
        testing::MovieRecipe recipe;
        recipe.seconds = 1.0;
        movie_ = MediaAsset::open(testing::makeMovie(*dir_ / "movie.mov", recipe)).value();
    }
    static void TearDownTestSuite()
    {
        // The assets are released first, because they refer to files inside the directory deleted
        // next.
        audio_.reset();
        movie_.reset();
        delete dir_;
    }
    // Valid only after SetUpTestSuite; each call returns the ten-second tone's audio track.
    static AssetTrack tone() { return *audio_->firstTrack(MediaType::audio); }

    static inline testing::TempDir* dir_ = nullptr;
    static inline AssetPtr audio_;
    static inline AssetPtr movie_;
};

TEST_F(CompositionTest, TrackEditsInsertShiftAndScale)
{
    using Edit = std::function<Status(CompositionTrack&)>;
    auto insert = [](double s, double d, double at) {
        return Edit([=](CompositionTrack& tr) { return tr.insertTimeRange(r(s, d), tone(), t(at)); });
    };
    struct Case {
        const char* name;
        std::vector<Edit> edits;
        std::string expected;
    };
    // Edits run in order on a fresh track. When [0,2)<-[0,2) and [2,4)<-[4,6) are scaled over
    // [1,3) to 1 s, both halves shrink to half a second and everything later moves 1 s earlier.
    // Range 9..11 passes the 10 s source end and is still taken.
    const std::vector<Case> cases = {
        {"first insert at 0", {insert(1, 2, 0)}, "[0,2)<-[1,3) "},
        {"append at the end", {insert(0, 2, 0), insert(5, 1, 2)}, "[0,2)<-[0,2) [2,3)<-[5,6) "},
        {"insert beyond the end leaves an empty gap", {insert(0, 1, 3)}, "[0,3):empty [3,4)<-[0,1) "},
        {"insert at a start shifts what follows", {insert(0, 2, 0), insert(5, 1, 0)}, "[0,1)<-[5,6) [1,3)<-[0,2) "},
        {"insert inside a segment splits it",
         {insert(0, 4, 0), insert(8, 1, 1)},
         "[0,1)<-[0,1) [1,2)<-[8,9) [2,5)<-[1,4) "},
        {"empty range inserted shifts later media",
         {insert(0, 2, 0), [](CompositionTrack& tr) { return tr.insertEmptyTimeRange(r(1, 0.5)); }},
         "[0,1)<-[0,1) [1,1.5):empty [1.5,2.5)<-[1,2) "},
        {"scale a whole segment to twice its length",
         {insert(0, 1, 0), insert(4, 1, 1), [](CompositionTrack& tr) { return tr.scaleTimeRange(r(0, 1), t(2)); }},
         "[0,2)<-[0,1) [2,3)<-[4,5) "},
        {"scale a range across two segments",
         {insert(0, 2, 0), insert(4, 2, 2), [](CompositionTrack& tr) { return tr.scaleTimeRange(r(1, 2), t(1)); }},
         "[0,1)<-[0,1) [1,1.5)<-[1,2) [1.5,2)<-[4,5) [2,3)<-[5,6) "},
        {"range partly past the source end is taken", {insert(9, 2, 0)}, "[0,2)<-[9,11) "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Composition composition;
        CompositionTrack* track = composition.addMutableTrack(MediaType::audio);
        // Every edit must succeed, and ASSERT stops the case at the first one that does not.
        for (const Edit& e : c.edits) ASSERT_TRUE(e(*track));
        EXPECT_EQ(describe(*track), c.expected);
    }
}

TEST_F(CompositionTest, RefusedInsertsLeaveTheTrackAsItWas)
{
    struct Case {
        const char* name;
        TimeRange range;
        MediaTime at;
        MediaErrorCode code;
    };
    const std::vector<Case> cases = {
        {"outside the source", r(11, 1), t(0), MediaErrorCode::invalidRange},
        {"empty range", r(1, 0), t(0), MediaErrorCode::invalidRange},
        {"negative start", r(-1, 2), t(0), MediaErrorCode::invalidRange},
        {"invalid range", TimeRange::invalid(), t(0), MediaErrorCode::invalidRange},
        {"negative time", r(0, 1), t(-1), MediaErrorCode::invalidRange},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Composition composition;
        CompositionTrack* track = composition.addMutableTrack(MediaType::audio);
        // Each case starts from a track holding [0,1)<-[0,1), and that track must be unchanged
        // after the refusal.
        ASSERT_TRUE(track->insertTimeRange(r(0, 1), tone(), t(0)));
        const Status status = track->insertTimeRange(c.range, tone(), c.at);
        ASSERT_FALSE(status);
        EXPECT_EQ(status.error().domain, kMediaDomain);
        EXPECT_EQ(status.error().code, static_cast<int>(c.code));
        EXPECT_EQ(describe(*track), "[0,1)<-[0,1) ");
    }
    Composition composition;
    CompositionTrack* video = composition.addMutableTrack(MediaType::video);
    // An audio source inserted into a video track is refused as incompatible, not as a bad range.
    const Status mismatch = video->insertTimeRange(r(0, 1), tone(), t(0));
    ASSERT_FALSE(mismatch);
    EXPECT_EQ(mismatch.error().code, static_cast<int>(MediaErrorCode::incompatibleTrack));
}

TEST_F(CompositionTest, TrackIdentifiersTracksAndDuration)
{
    Composition composition;
    // Explicit ids are kept when they are free. An id of 0 has one chosen, which here is 2, the
    // lowest id not in use.
    EXPECT_EQ(composition.addMutableTrack(MediaType::video, 1)->trackID(), 1);
    EXPECT_EQ(composition.addMutableTrack(MediaType::audio, 3)->trackID(), 3);
    CompositionTrack* camera = composition.addMutableTrack(MediaType::video, 0);
    EXPECT_EQ(camera->trackID(), 2);
    EXPECT_EQ(composition.addMutableTrack(MediaType::audio, 3)->trackID(), 4);  // taken: next free
    EXPECT_EQ(composition.addMutableTrack(MediaType::other), nullptr);

    ASSERT_TRUE(composition.track(3)->insertTimeRange(r(0, 2.5), tone(), t(1)));
    // One track's 2.5 s segment placed at 1 s gives a duration of 3.5 s.
    EXPECT_EQ(composition.duration(), t(3.5));
    composition.removeTrack(camera);
    EXPECT_EQ(composition.track(2), nullptr);
    // Even though id 2 was freed by removeTrack, asking for it gives 5.
    EXPECT_EQ(composition.addMutableTrack(MediaType::video, 2)->trackID(), 5);  // a removed id is not reused
    std::vector<int32_t> audio;
    for (auto* tr : composition.tracksWithMediaType(MediaType::audio)) audio.push_back(tr->trackID());
    EXPECT_EQ(audio, (std::vector<int32_t>{3, 4}));
}

TEST_F(CompositionTest, WholeAssetInsertFillsCompatibleTracksAndKeepsOthersInStep)
{
    Composition composition;
    CompositionTrack* screen = composition.addMutableTrack(MediaType::video, 1);
    CompositionTrack* voice = composition.addMutableTrack(MediaType::audio, 0);
    // The screen track holds a picture of another size, so the movie's video gets a new track.
    auto other = MediaAsset::open(testing::makeAuxMovie(*dir_ / "cam.mov", 1.0, true, false)).value();
    ASSERT_TRUE(screen->insertTimeRange(r(0, 1), *other->firstTrack(MediaType::video), t(0)));

    // Movie source [0.25, 0.75) lands at 0.5 s. The voice track and the new video track get empty
    // time before it, and the screen track gets an empty half second inserted that splits its
    // segment, so all three stay in step.
    ASSERT_TRUE(composition.insertTimeRange(r(0.25, 0.5), movie_, t(0.5)));
    ASSERT_EQ(composition.tracks().size(), 3u);
    CompositionTrack* added = composition.tracks()[2];
    EXPECT_EQ(added->mediaType(), MediaType::video);
    EXPECT_EQ(describe(*added), "[0,0.5):empty [0.5,1)<-[0.25,0.75) ");
    EXPECT_EQ(describe(*voice), "[0,0.5):empty [0.5,1)<-[0.25,0.75) ");
    EXPECT_EQ(describe(*screen), "[0,0.5)<-[0,0.5) [0.5,1):empty [1,1.5)<-[0.5,1) ");

    // The movie lasts one second, so a range starting at 5 s is refused.
    const Status beyond = composition.insertTimeRange(r(5, 1), movie_, t(0));
    ASSERT_FALSE(beyond);
    EXPECT_EQ(beyond.error().code, static_cast<int>(MediaErrorCode::invalidRange));
}

TEST_F(CompositionTest, FailureHookRefusesChosenInserts)
{
    Composition composition;
    CompositionTrack* track = composition.addMutableTrack(MediaType::audio, 3);
    std::vector<double> attempted;
    {
        // The hook sees every insert attempt, refused ones included, with its track id and range.
        // Returning an Error refuses that insert; returning nullopt lets it go ahead.
        ScopedInsertFailureHook hook([&](const InsertAttempt& a) -> std::optional<Error> {
            attempted.push_back(a.range.duration.seconds());
            if (a.trackID == 3 && a.range.duration > t(0.9)) return Error{"Test", 77, "refused"};
            return std::nullopt;
        });
        const Status refused = track->insertTimeRange(r(0, 1), tone(), t(0));
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().code, 77);
        EXPECT_TRUE(track->insertTimeRange(r(0, 0.9), tone(), t(0)));
    }
    EXPECT_EQ(attempted, (std::vector<double>{1.0, 0.9}));
    // The hook is gone at the end of its scope, so the one-second insert it refused before now
    // succeeds.
    EXPECT_TRUE(track->insertTimeRange(r(0, 1), tone(), t(0)));  // hook gone
}

}  // namespace
}  // namespace zv
