/*
 * Tests sentence splitting and narration generation against the fake server's /v1/tts route, which
 * NarrationTest installs. The route records each request's text in `texts`, answers the request
 * numbered `failAt` with a 500, and answers every other request with one second of MP3. `record`
 * collects the progress steps that generateNarration reports. The tests check how the script is
 * grouped into chunks, the joined output and its length, the saved script copy, the removal of
 * tts_tmp, and that a failure or a blank script leaves earlier files as they were.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>

#include <nlohmann/json.hpp>

#include "base/file_io.h"
#include "base/settings_store.h"
#include "dubbing/engine/jobs/script_narration.h"
#include "jobs_fixture.h"
#include "media/media_asset.h"

namespace zv::testing {
namespace {

namespace fs = std::filesystem;
using namespace DubbingEngine;

TEST(SplitScriptSentences, Pieces)
{
    // A piece ends after each sentence mark, and the blanks that follow a mark open the next
    // piece. "你好！世界" stays whole, so that full-width mark is no split point here. Trailing blanks
    // form a piece of their own, and an empty line gives no pieces.
    const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
        {"A. B.", {"A.", " B."}},
        {"Really?!", {"Really?", "!"}},
        {"你好！世界", {"你好！世界"}},
        {"一。二;三", {"一。", "二;", "三"}},
        {"End.  ", {"End.", "  "}},
        {"", {}},
        {"e\xCC\x81.", {"e\xCC\x81."}},
    };
    // Streaming `line` names the failing input in the report.
    for (const auto& [line, pieces] : cases) EXPECT_EQ(splitScriptSentences(line), pieces) << line;
}

class NarrationTest : public JobsTest {
protected:
    void SetUp() override
    {
        JobsTest::SetUp();
        ::setenv("ZORVELLA_FISH_BASE", server.baseURL().c_str(), 1);
        // The default route config supplies the key and voice, which are stored before any
        // narration runs.
        const SynthesisRouteConfig c;
        ASSERT_TRUE(SecretStore::shared().write("zorvella.fishKey", c.fishKey));
        setSetting("zorvella.fishVoiceID", c.fishVoice);
        // Speaks every line as the fake synthesis route does, and fails the request
        // numbered `failAt` (from 1).
        server.addRoute("/v1/tts", [this](const RecordedRequest& r, std::vector<std::string>& v) {
            // Parsing without exceptions turns a malformed body into a value that is_object
            // rejects, so a bad request is reported in `v` instead of throwing inside the server.
            const auto body = nlohmann::json::parse(r.body, nullptr, false);
            if (!body.is_object() || !body.contains("text") || !body["text"].is_string()) {
                v.push_back("no text");
                return RouteReply{};
            }
            texts.push_back(body["text"].get<std::string>());
            // The push above has already counted this request, so failAt = 3 fails the third one,
            // and failAt = 0 never matches.
            if (int(texts.size()) == failAt) return RouteReply{500, "application/json", R"({"message":"busy"})"};
            // Each reply is one second long, so N chunks should join into about N seconds.
            return RouteReply{200, "audio/mpeg", makeMp3Bytes(1.0)};
        });
    }
    void TearDown() override
    {
        ::unsetenv("ZORVELLA_FISH_BASE");
        JobsTest::TearDown();
    }

    std::vector<std::string> texts;
    int failAt = 0;
    std::vector<std::string> steps;
    // Collects progress messages such as "tts 1/2".
    std::function<void(const std::string&)> record = [this](const std::string& s) { steps.push_back(s); };
};

// Gives -1 for a file that does not open, so a duration check fails instead of dereferencing
// nothing.
double seconds(const fs::path& file)
{
    auto asset = MediaAsset::open(file);
    return asset ? (*asset)->duration().seconds() : -1;
}

TEST_F(NarrationTest, ChunksAreSpokenInOrderAndJoined)
{
    // Each sentence is 1000 characters. The two on the first line fit one chunk of 2000, and the
    // third sentence becomes the second chunk. The blank lead and tail are dropped, as the saved
    // narration.txt shows.
    const std::string sentence = std::string(999, 'a') + ".";
    auto out = generateNarration(project(), "  \n" + sentence + sentence + "\n" + sentence + "\n ", "auto", record);
    ASSERT_TRUE(out) << out.error().description;
    EXPECT_EQ(*out, project() / "dub_narration.m4a");
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0], sentence + sentence);
    EXPECT_EQ(texts[1], sentence);
    EXPECT_EQ(steps, (std::vector<std::string>{"tts 1/2", "tts 2/2"}));
    EXPECT_NEAR(seconds(*out), 2.0, 0.15);
    EXPECT_EQ(*readFileBytes(project() / "narration.txt"), sentence + sentence + "\n" + sentence);
    EXPECT_FALSE(fs::exists(project() / "tts_tmp"));

    texts.clear();
    // 3000 characters with no sentence mark still go out as a single request.
    ASSERT_TRUE(generateNarration(project(), std::string(3000, 'b'), "auto"));
    EXPECT_EQ(texts.size(), 1u);
    texts.clear();
    // Lines are joined with no separator before they are sent.
    ASSERT_TRUE(generateNarration(project(), "Line one\nLine two", "auto"));
    EXPECT_EQ(texts, (std::vector<std::string>{"Line oneLine two"}));
}

TEST_F(NarrationTest, FailedChunkKeepsTheEarlierNarration)
{
    dir.write("project/dub_narration.m4a", "earlier narration");
    // Five 1501-character sentences give five chunks (see "tts 3/5"), so two of them do not fit
    // together. The third request fails, and no later request is sent.
    failAt = 3;
    const std::string sentence = std::string(1500, 'c') + ".";
    auto out = generateNarration(project(), sentence + sentence + sentence + sentence + sentence, "auto", record);
    ASSERT_FALSE(out);
    EXPECT_NE(out.error().description.find("500"), std::string::npos) << out.error().description;
    EXPECT_EQ(texts.size(), 3u);
    EXPECT_EQ(steps.back(), "tts 3/5");
    EXPECT_FALSE(fs::exists(project() / "tts_tmp"));
    EXPECT_EQ(*readFileBytes(project() / "dub_narration.m4a"), "earlier narration");
}

TEST_F(NarrationTest, BlankScriptFailsBeforeWriting)
{
    dir.write("project/narration.txt", "kept");
    auto out = generateNarration(project(), " \n\t ", "auto");
    ASSERT_FALSE(out);
    // The error has the dubbing domain and code 60.
    EXPECT_EQ(out.error(), (Error{"Zorvella.Dubbing", 60, "旁白脚本为空"}));
    EXPECT_EQ(*readFileBytes(project() / "narration.txt"), "kept");
    // The blank script is refused before any request reaches the server.
    EXPECT_EQ(server.requestCount(), 0u);
}

}  // namespace
}  // namespace zv::testing
