/*
 * Runs the transcribe-only pipeline step on a project fixture that has a spoken-like microphone
 * track, against a fake transcription service. Each test builds a fresh project in SetUp and then
 * calls run, which collects every step name the pipeline reports and returns its status. The tests
 * check transcript.srt, the reported steps, the request count and the debug log. They cover a
 * first run and a cached second run, a project without raw.mov, a reply with no speech, and an
 * aux.mov rebuilt without a microphone.
 */
#include <gtest/gtest.h>

#include "dubbing/pipeline/segmentation.h"
#include "pipeline_fixture.h"
#include "support/project_fixture.h"

namespace zv::DubPipeline {
namespace {

using testing::kTestKey;
using testing::PipelineTest;
using testing::RouteSwitches;

// The fixture's spoken-like microphone, as the fake service names its words.
const char* const kGoldenTranscript =
    "1\n00:00:00,200 --> 00:00:01,400\nHello world this.\n\n"
    "2\n00:00:02,000 --> 00:00:02,750\nis a.\n\n"
    "3\n00:00:03,400 --> 00:00:04,150\ntest Hello.\n\n";

class TranscribeOnlyTest : public PipelineTest {
protected:
    void SetUp() override
    {
        PipelineTest::SetUp();
        testing::ProjectFixtureRecipe recipe;
        recipe.seconds = 4.75;  // "aux.mov" lasts 4.5 s
        recipe.width = 160;     // a small, slow screen keeps the fixture quick to make
        recipe.height = 90;
        recipe.fps = 10;
        recipe.micBursts = testing::spokenLikeMicrophone();
        recipe.subtitles = {{0, 1, "Old subtitles"}};
        // A fatal assertion in SetUp stops the test before its body runs, so a broken fixture
        // never reaches the pipeline.
        ASSERT_TRUE(testing::makeProjectFixture(project(), recipe));
        setKey(kTestKey);
    }
    std::vector<std::string> run(Status& status)
    {
        std::vector<std::string> steps;
        // Step names are pushed in the order the pipeline reports them, so an empty vector means
        // no step started.
        status = transcribeOnly(project(), [&](const std::string& s) { steps.push_back(s); });
        return steps;
    }
    std::string transcript() const { return dir.read("project/transcript.srt"); }
};

TEST_F(TranscribeOnlyTest, WritesTheSpokenLanguagesSubtitles)
{
    Status status;
    EXPECT_EQ(run(status), std::vector<std::string>{"transcribe"});
    ASSERT_TRUE(status) << status.error().description;
    EXPECT_EQ(transcript(), kGoldenTranscript);
    // The streamed message, including front(), is only evaluated when the expectation fails, so it
    // never reads an empty vector.
    EXPECT_TRUE(server.violations().empty()) << server.violations().front();
    EXPECT_NE(dir.read("project/dub_debug.log").find("] 纯转写完成:源字幕 transcript.srt(3 段)\n"),
              std::string::npos);

    // A second run takes the cached words: no step, no request, the same file.
    std::filesystem::remove(project() / "transcript.srt");
    // Because the SRT was removed but the word cache was kept, the file must be rebuilt from the
    // cached words.
    EXPECT_TRUE(run(status).empty());
    ASSERT_TRUE(status);
    EXPECT_EQ(transcript(), kGoldenTranscript);
    // The single request counted here is the one from the first run.
    EXPECT_EQ(server.requestCount(), 1u);
}

TEST_F(TranscribeOnlyTest, AProjectWithoutRawMovieStillSucceeds)
{
    std::filesystem::remove(project() / "raw.mov");
    Status status;
    run(status);
    ASSERT_TRUE(status) << status.error().description;
    EXPECT_EQ(transcript(), kGoldenTranscript);
}

TEST_F(TranscribeOnlyTest, NoSpeechKeepsTheOldSubtitles)
{
    RouteSwitches silent;
    silent.status = 200;
    silent.body = R"({"text":"","words":[]})";
    server.setSwitches("/v1/audio/transcriptions", silent);
    // This holds whatever transcript.srt the fixture wrote from its old subtitles, so a failure
    // can be shown to leave it untouched.
    const std::string before = transcript();
    Status status;
    run(status);
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error(), v5Error("没有识别到语音内容"));
    EXPECT_EQ(transcript(), before);
}

TEST_F(TranscribeOnlyTest, NoMicrophoneFailsBeforeAnythingIsSent)
{
    ASSERT_FALSE(testing::makeAuxMovie(project() / "aux.mov", 2.0, true, false).empty());
    const std::string before = transcript();
    Status status;
    EXPECT_TRUE(run(status).empty());
    ASSERT_FALSE(status);
    // Zero requests shows that the missing microphone is caught before any upload.
    EXPECT_EQ(server.requestCount(), 0u);
    EXPECT_EQ(transcript(), before);
}

}  // namespace
}  // namespace zv::DubPipeline
