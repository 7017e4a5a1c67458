/*
 * Tests how a clip reads a property's value from its keyframes and static properties, how fade
 * envelopes are built, and how a document adds and deletes keyframes. Reading is checked against
 * each easing curve, equal and nearly equal key times, and non-finite keys and times. The document
 * edits are checked for clamping, replacement of nearby keys, time order, which clip is hit when
 * ids repeat, and whether modifiedAt moves.
 */
#include <cmath>
#include <limits>
#include <optional>

#include <gtest/gtest.h>

#include "model/timeline/timeline_store.h"
#include "timeline_fixtures.h"

namespace zv {
namespace {

using namespace zv::testing;
using I = TimelineV3Interpolation;
using P = TimelineV3KeyframeProperty;

// A zoom clip starting at 0, five long by default, holding the keys in the order passed, so tests
// can see that reading sorts them by time.
TimelineV3Clip clipWithKeys(std::vector<TimelineV3Keyframe> keys, double duration = 5)
{
    auto clip = clipAt(0, duration, TimelineV3ClipKind::zoom);
    clip.keyframes = std::move(keys);
    return clip;
}

TEST(KeyframeValue, InterpolatesByTheLaterKeysCurve)
{
    struct Case {
        I interpolation;
        double at;
        double expected;
    };
    // Keys are at 1 (value 0) and 3 (value 10), so progress is t = (at − 1) / 2. At 1.5, t = 0.25:
    // easeIn t² gives 0.625, easeOut 1 − (1 − t)² gives 4.375, and easeInOut gives 1.5625,
    // matching 3t² − 2t³. Hold keeps 0 up to and including 3 and gives 10 just past it. Before the
    // first key and after the last, the nearest key's value holds.
    const Case cases[] = {
        {I::linear, 2, 5},     {I::easeIn, 2, 2.5},    {I::easeOut, 2, 7.5},   {I::easeInOut, 2, 5},
        {I::hold, 2, 0},       {I::hold, 3, 0},        {I::hold, 3.01, 10},    {I::linear, 0.5, 0},
        {I::linear, 1, 0},     {I::linear, 4, 10},     {I::linear, 3, 10},     {I::easeIn, 1.5, 0.625},
        {I::easeOut, 1.5, 4.375}, {I::easeInOut, 1.5, 1.5625}, {I::easeInOut, 2.5, 8.4375},
    };
    for (const auto& c : cases) {
        // The later key's curve decides; the first key's is never used.
        const auto clip = clipWithKeys({key(3, 10, c.interpolation), key(1, 0, I::hold)});
        const auto v = clip.value(P::zoom, c.at);
        ASSERT_TRUE(v);
        EXPECT_NEAR(*v, c.expected, 1e-12) << rawValue(c.interpolation) << " at " << c.at;
    }
}

TEST(KeyframeValue, FallsBackToTheStaticValueOfThatPropertyOnly)
{
    // Only an opacity key exists, so zoom has nothing to read until a static zoom is set.
    auto clip = clipWithKeys({key(1, 7, I::linear, P::opacity)});
    EXPECT_EQ(clip.value(P::zoom, 2), std::nullopt);
    clip.properties.zoom = 1.8;
    clip.properties.positionX = 300;
    EXPECT_EQ(clip.value(P::zoom, 2), 1.8);
    EXPECT_EQ(clip.value(P::positionX, 0), 300);
    // Keys override the static value while they exist.
    EXPECT_EQ(clip.value(P::opacity, 0), 7);
    clip.properties.opacity = 0.25;
    // A static opacity set later is ignored while an opacity key exists. With that single key, the
    // value is 7 at every time.
    EXPECT_EQ(clip.value(P::opacity, 9), 7);
}

TEST(KeyframeValue, KeysCloserThanTheMinimumGapAndEqualTimes)
{
    // A plain proportion would give 6 at 1.00003. The expected 3 fits a span raised to 0.0001:
    // 0.00003 / 0.0001 × 10 = 3.
    EXPECT_NEAR(*clipWithKeys({key(1, 0), key(1.00005, 10)}).value(P::zoom, 1.00003), 3, 1e-6);
    // Keys of equal time keep their stored order: the first is reached, the second passed.
    const auto same = clipWithKeys({key(2, 4), key(1, 0), key(2, 8)});
    // At 1.5 the read is halfway from the key at 1 (value 0) to the first key at 2 (value 4).
    EXPECT_NEAR(*same.value(P::zoom, 1.5), 2, 1e-12);
    EXPECT_EQ(same.value(P::zoom, 2), 4);
    EXPECT_EQ(same.value(P::zoom, 2.5), 8);
}

TEST(KeyframeValue, NeverTurnsIntoNaN)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::nan("");
    // A held key between values whose difference overflows keeps the earlier value.
    EXPECT_EQ(clipWithKeys({key(0, -1e308), key(2, 1e308, I::hold)}).value(P::zoom, 1), -1e308);
    // Keys that cannot be saved take no part.
    const auto broken = clipWithKeys({key(0, 1), key(1, nan), key(2, inf), key(nan, 5), key(4, 3)});
    for (double at : {0.0, 0.5, 1.0, 1.5, 2.0, 3.0, 5.0}) {
        const auto v = broken.value(P::zoom, at);
        ASSERT_TRUE(v);
        EXPECT_TRUE(std::isfinite(*v)) << at;
    }
    // With the NaN value, the infinite value and the NaN time dropped, keys at 0 (value 1) and 4
    // (value 3) remain, so time 2 reads 1 + 0.5 × 2 = 2.
    EXPECT_NEAR(*broken.value(P::zoom, 2), 2, 1e-12);
    auto onlyBroken = clipWithKeys({key(1, nan)});
    onlyBroken.properties.zoom = 1.5;
    // When every key is dropped, the static value is used, as it would be with no keys at all.
    EXPECT_EQ(onlyBroken.value(P::zoom, 1), 1.5);
    // A time that is not a number gives a key's value, not NaN.
    const auto v = clipWithKeys({key(1, 0), key(3, 10)}).value(P::zoom, nan);
    ASSERT_TRUE(v);
    EXPECT_TRUE(std::isfinite(*v));
}

// Time and value pairs, so whole key lists compare in one expectation without regard to ids.
std::vector<std::pair<double, double>> timesAndValues(const std::vector<TimelineV3Keyframe>& keys)
{
    std::vector<std::pair<double, double>> out;
    for (const auto& k : keys) out.emplace_back(k.time, k.value);
    return out;
}

TEST(FadeKeyframes, EnvelopeTable)
{
    using Keys = std::vector<std::pair<double, double>>;
    struct Case {
        double d, v, in, out;
        Keys expected;
    };
    // The fields are clip length, volume, fade-in and fade-out. Each fade is capped at half the
    // clip: a 3 s fade-in on a 4 s clip ends at 2, and 5 s fades on a 2 s clip both end at 1. Zero
    // or negative fades add no ramp, which leaves keys at 0 and at the end with the full volume.
    const Case cases[] = {
        {4, 1, 3, 0, Keys{{0, 0}, {2, 1}, {4, 1}}},
        {4, 1, 0, 0, Keys{{0, 1}, {4, 1}}},
        {10, 0.8, 1, 2, Keys{{0, 0}, {1, 0.8}, {8, 0.8}, {10, 0}}},
        {4, 0.5, 0, 3, Keys{{0, 0.5}, {2, 0.5}, {4, 0}}},
        {1, 1, -1, -1, Keys{{0, 1}, {1, 1}}},
        // Fades longer than the clip meet in the middle.
        {2, 1, 5, 5, Keys{{0, 0}, {1, 1}, {1, 1}, {2, 0}}},
    };
    for (const auto& c : cases) {
        const auto keys = TimelineV3Store::fadeKeyframes(c.d, c.v, c.in, c.out);
        EXPECT_EQ(timesAndValues(keys), c.expected) << c.d << " " << c.in << " " << c.out;
        for (const auto& k : keys) {
            EXPECT_EQ(k.property, P::volume);
            EXPECT_EQ(k.interpolation, I::linear);
        }
    }
    // Ids differ within one call and between calls, so two envelopes never share a key id.
    const auto keys = TimelineV3Store::fadeKeyframes(4, 1, 1, 1);
    EXPECT_NE(keys[0].id, keys[1].id);
    EXPECT_NE(TimelineV3Store::fadeKeyframes(4, 1, 1, 1)[0].id, keys[0].id);
}

TEST(AddKeyframe, ClampsReplacesNearbyKeysAndKeepsTimeOrder)
{
    struct Case {
        double at;
        double storedTime;
        std::vector<std::pair<double, double>> zoomKeys;  // after adding value 9
    };
    // The clip is 5 long and holds zoom keys at 1.0 and 3.0 and an opacity key at 1.0.
    const Case cases[] = {
        {9, 5, {{1, 1}, {3, 3}, {5, 9}}},
        {-1, 0, {{0, 9}, {1, 1}, {3, 3}}},
        {1.0004, 1.0004, {{1.0004, 9}, {3, 3}}},
        {2.9995, 2.9995, {{1, 1}, {2.9995, 9}}},
        {1.002, 1.002, {{1, 1}, {1.002, 9}, {3, 3}}},
        {std::nan(""), 0, {{0, 9}, {1, 1}, {3, 3}}},
    };
    // Times are clamped into the clip: 9 becomes 5, while −1 and NaN become 0. A new zoom key
    // 0.0004 or 0.0005 from an existing zoom key replaces it, but one 0.002 away is added beside
    // it. The opacity key at 1 survives, because only a key of the same property is replaced.
    for (const auto& c : cases) {
        // The keys are passed out of time order and mixed by property, so the sorted check below
        // tests where the new key is inserted.
        auto clip = clipWithKeys({key(3, 3), key(1, 1, I::linear, P::opacity), key(1, 1)});
        auto doc = documentWith({trackOf(TimelineV3TrackKind::cameraMotion, "Camera Motion", {clip})});
        doc.addKeyframe(clip.id, P::zoom, I::easeIn, c.at, 9);
        EXPECT_GT(doc.modifiedAt, oldDate());
        const auto& keys = doc.tracks[0].clips[0].keyframes;
        std::vector<std::pair<double, double>> zoom;
        double last = -1;
        for (const auto& k : keys) {
            EXPECT_GE(k.time, last) << "sorted by time";
            last = k.time;
            if (k.property == P::zoom) zoom.emplace_back(k.time, k.value);
            // Only the added key holds the value 9, so this check finds it whatever time it was
            // given.
            if (k.value == 9) {
                EXPECT_EQ(k.interpolation, I::easeIn);
            }
        }
        EXPECT_EQ(zoom, c.zoomKeys) << c.at;
        EXPECT_EQ(std::count_if(keys.begin(), keys.end(), [](auto& k) { return k.property == P::opacity; }), 1)
            << "another property at the same time stays";
    }
}

TEST(AddKeyframe, ActsOnTheFirstClipWithThatIdAndRefusesNonFiniteValues)
{
    auto clip = clipWithKeys({});
    // Both tracks hold a copy of one clip with the same id. Only the first copy receives the key.
    auto doc = documentWith({trackOf(TimelineV3TrackKind::overlay, "Overlays", {clip}),
                             trackOf(TimelineV3TrackKind::cameraMotion, "Camera Motion", {clip})});
    doc.addKeyframe(clip.id, P::scale, I::linear, 2, 0.5);
    EXPECT_EQ(doc.tracks[0].clips[0].keyframes.size(), 1u);
    EXPECT_TRUE(doc.tracks[1].clips[0].keyframes.empty());

    // A snapshot with modifiedAt reset, so the equality checks below also prove that a refused
    // call leaves modifiedAt alone.
    const auto before = [&] {
        auto d = doc;
        d.modifiedAt = oldDate();
        return d;
    }();
    for (double bad : {std::nan(""), std::numeric_limits<double>::infinity()}) {
        auto d = before;
        d.addKeyframe(clip.id, P::scale, I::linear, 3, bad);
        EXPECT_EQ(d, before);
        // A refused value must not leave the document unencodable.
        EXPECT_TRUE(TimelineV3Store::encode(d));
    }
    auto d = before;
    // An unknown clip id changes nothing.
    d.addKeyframe(Uuid::random(), P::scale, I::linear, 1, 1);
    EXPECT_EQ(d, before);
}

TEST(DeleteKeyframe, RemovesFromTheFirstClipHoldingTheId)
{
    const auto shared = key(1, 2);
    // The shared key sits twice in a and once in b. Both copies in a are removed and b keeps its
    // own, so removal stops at the first clip that holds the id.
    auto a = clipWithKeys({key(0, 1), shared, shared});
    auto b = clipWithKeys({shared});
    auto doc = documentWith({trackOf(TimelineV3TrackKind::audio, "Audio", {clipWithKeys({key(0, 0)})}),
                             trackOf(TimelineV3TrackKind::cameraMotion, "Camera Motion", {a, b})});
    doc.deleteKeyframe(shared.id);
    EXPECT_EQ(doc.tracks[1].clips[0].keyframes.size(), 1u);
    EXPECT_EQ(doc.tracks[1].clips[1].keyframes.size(), 1u);
    EXPECT_GT(doc.modifiedAt, oldDate());

    // Reset so that the equality check also covers modifiedAt when no clip holds the id.
    doc.modifiedAt = oldDate();
    const auto before = doc;
    doc.deleteKeyframe(Uuid::random());
    EXPECT_EQ(doc, before);
}

}  // namespace
}  // namespace zv
