// The voice-sample recorder with a tone microphone and the real M4A writer (or a failing fake).
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "capture/fake_writer.h"
#include "capture/mic_fakes.h"
#include "capture/voice_sample_recorder.h"
#include "support/temp_dir.h"

namespace zv {
namespace {

using namespace std::chrono_literals;
using zv::testing::ToneMicState;

std::string readFile(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool waitFor(const std::function<bool()>& pred)
{
    for (int i = 0; i < 3000 && !pred(); ++i) std::this_thread::sleep_for(10ms);
    return pred();
}

struct RecorderFixture : ::testing::Test {
    zv::testing::TempDir dir;
    std::filesystem::path sample = dir / ".zorvella" / "voice_sample_en.m4a";
    std::shared_ptr<ToneMicState> mic = std::make_shared<ToneMicState>();

    void writeOldSample()
    {
        std::filesystem::create_directories(sample.parent_path());
        std::ofstream(sample, std::ios::binary) << "old sample";
    }
    // Only the sample itself is left in its folder: no temporary file survives.
    std::vector<std::string> folderNames()
    {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(sample.parent_path())) names.push_back(e.path().filename());
        return names;
    }
};

TEST_F(RecorderFixture, NoMicrophoneFailsWithCode1AndKeepsTheOldSample)
{
    writeOldSample();
    VoiceSampleRecorder recorder(zv::testing::noMicrophone(), sample);
    Status s = recorder.start(std::nullopt);
    ASSERT_FALSE(s);
    EXPECT_EQ(s.error(), (Error{"Zorvella.VoiceSample", 1, "找不到麦克风设备"}));
    EXPECT_EQ(readFile(sample), "old sample");
    EXPECT_EQ(recorder.stop(), 0) << "a failed start leaves nothing to stop";
}

TEST_F(RecorderFixture, AWriterThatCannotStartKeepsTheOldSample)
{
    auto log = std::make_shared<FakeCaptureState>();
    struct Case {
        std::optional<Error> writerError;
        Error expected;
    };
    const Error diskFull{"Zorvella.Media", 7, "No space left on device"};
    const Case cases[] = {{std::nullopt, {"Zorvella.VoiceSample", 5, "无法开始写入"}}, {diskFull, diskFull}};
    for (const Case& c : cases) {
        writeOldSample();
        auto writer = std::make_shared<zv::testing::FakeWriterState>();
        writer->startResult = false;
        writer->startError = c.writerError;
        VoiceSampleRecorder recorder(zv::testing::toneMics(mic), sample, zv::testing::fakeWriterFactory(writer, log));
        Status s = recorder.start(std::nullopt);
        ASSERT_FALSE(s);
        EXPECT_EQ(s.error(), c.expected);
        EXPECT_EQ(readFile(sample), "old sample");
        EXPECT_EQ(folderNames(), std::vector<std::string>{"voice_sample_en.m4a"});
        EXPECT_EQ(writer->target.parent_path(), sample.parent_path()) << "written beside the sample";
        EXPECT_EQ(recorder.stop(), 0);
        EXPECT_EQ(mic->running.load(), 0) << "the microphone never ran";
    }
}

TEST_F(RecorderFixture, RecordsAnM4AAndReportsLevelAndDuration)
{
    writeOldSample();
    VoiceSampleRecorder recorder(zv::testing::toneMics(mic), sample);
    std::mutex m;
    std::vector<double> levels, durations;
    // Without an application the reports run on the microphone's thread: set before start.
    recorder.onLevel = [&](double l) { std::lock_guard lock(m); levels.push_back(l); };
    recorder.onDuration = [&](double d) { std::lock_guard lock(m); durations.push_back(d); };
    ASSERT_TRUE(recorder.start(std::nullopt));
    EXPECT_NE(readFile(sample).substr(0, 10), "old sample") << "the new recording took the sample's name";
    ASSERT_TRUE(waitFor([&] { return mic->blocks.load() >= 150; }));
    // The fake microphone keeps delivering until the stop has reached it; the blocks that come
    // after the recording ended are not in the file. So the sample holds the blocks delivered
    // before the stop, and at most those delivered during it.
    const int blocksBefore = mic->blocks.load();
    const double seconds = recorder.stop();
    const int blocksAfter = mic->blocks.load();
    EXPECT_EQ(mic->running.load(), 0);
    EXPECT_GE(seconds, blocksBefore * 0.010 - 0.1);
    EXPECT_LE(seconds, blocksAfter * 0.010 + 0.1);
    const std::string bytes = readFile(sample);
    ASSERT_GT(bytes.size(), 12u);
    EXPECT_EQ(bytes.substr(4, 8), "ftypM4A ");
    EXPECT_EQ(folderNames(), std::vector<std::string>{"voice_sample_en.m4a"});
    std::lock_guard lock(m);
    ASSERT_FALSE(levels.empty());
    EXPECT_NEAR(levels.back(), (60 + 20 * std::log10(0.5 / std::sqrt(2.0))) / 60, 0.01);
    ASSERT_FALSE(durations.empty());
    EXPECT_EQ(durations.front(), 0) << "counted from the first written block";
    for (size_t i = 1; i < durations.size(); ++i) EXPECT_GE(durations[i], durations[i - 1]);
    EXPECT_EQ(recorder.stop(), 0) << "a second stop has nothing to finish";
}

TEST_F(RecorderFixture, SecondStartRecordsAfresh)
{
    VoiceSampleRecorder recorder(zv::testing::toneMics(mic), sample);
    ASSERT_TRUE(recorder.start(std::nullopt));
    ASSERT_TRUE(waitFor([&] { return mic->blocks.load() >= 200; }));
    ASSERT_TRUE(recorder.start(std::nullopt));
    // The first microphone delivers until its stop has run on the recorder's queue, and only
    // the second one's start resets the count: wait for that start, not for a count the first
    // microphone may already have reached.
    ASSERT_TRUE(waitFor([&] { return mic->starts.load() == 2; }));
    EXPECT_EQ(mic->running.load(), 1) << "the first microphone stopped before the second started";
    ASSERT_TRUE(waitFor([&] { return mic->blocks.load() >= 50; }));
    // The blocks delivered before the stop, and at most those delivered during it (see above).
    const int blocksBefore = mic->blocks.load();
    const double seconds = recorder.stop();
    EXPECT_GE(seconds, blocksBefore * 0.010 - 0.1) << "only the second recording";
    EXPECT_LE(seconds, mic->blocks.load() * 0.010 + 0.1) << "only the second recording";
    EXPECT_EQ(folderNames(), std::vector<std::string>{"voice_sample_en.m4a"});
}

TEST_F(RecorderFixture, CancelThenStop)
{
    {
        VoiceSampleRecorder recorder(zv::testing::toneMics(mic), sample);
        ASSERT_TRUE(recorder.start(std::nullopt));
        ASSERT_TRUE(waitFor([&] { return mic->blocks.load() >= 50; }));
        recorder.cancel();
        EXPECT_TRUE(waitFor([&] { return mic->running.load() == 0; })) << "cancel stops the microphone";
        const int blocks = mic->blocks.load();
        EXPECT_NEAR(recorder.stop(), blocks * 0.010, 0.1) << "stop finishes what was recorded";
    }
    {
        // The sheet's way out: cancel, delete the sample, and a later stop measures nothing.
        VoiceSampleRecorder recorder(zv::testing::toneMics(mic), sample);
        ASSERT_TRUE(recorder.start(std::nullopt));
        ASSERT_TRUE(waitFor([&] { return mic->blocks.load() >= 20; }));
        recorder.cancel();
        std::filesystem::remove(sample);
        EXPECT_EQ(recorder.stop(), 0);
        EXPECT_FALSE(std::filesystem::exists(sample));
    }
    VoiceSampleRecorder idle(zv::testing::toneMics(mic), sample);
    EXPECT_EQ(idle.stop(), 0) << "stop without start";
    idle.cancel();
}

// Stopping while blocks flow: the handler and stop share the writer (run under ThreadSanitizer
// to see the race-free hand-over).
TEST_F(RecorderFixture, StopWhileSoundFlows)
{
    VoiceSampleRecorder recorder(zv::testing::toneMics(mic), sample);
    for (int round = 0; round < 3; ++round) {
        mic->blocks = 0;
        ASSERT_TRUE(recorder.start(std::nullopt));
        ASSERT_TRUE(waitFor([&] { return mic->blocks.load() >= 10; }));
        EXPECT_GT(recorder.stop(), 0);
    }
}

}  // namespace
}  // namespace zv
