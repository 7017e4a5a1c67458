#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include "base/file_io.h"
#include "base/sha256.h"
#include "dubbing/engine/dub_choice.h"
#include "dubbing/engine/dub_writer.h"
#include "engine_fixture.h"
#include "support/child_process.h"

namespace zv {
namespace {
using namespace DubbingEngine;
namespace fs = std::filesystem;

class DubWriter : public testing::EngineTest {
protected:
    std::string file(const std::string& name) const { return readFileBytes(project() / name).value_or("<missing>"); }
};

// Both roads put a dub in place this way: nothing of the earlier dub changes until the new
// track is whole, and once it is, no description of the earlier dub stays beside it. An earlier
// description written before descriptions named their tracks is made to name its own.
TEST_F(DubWriter, TheEarlierDubStaysUntilTheNewTrackIsWholeAndItsDescriptionNeverOutlivesIt)
{
    const std::string earlierUntied = R"({"voice":"older_voice","v":"6","provider":"fish"})";
    const std::string earlierDescription =
        R"({"voice":"older_voice","v":"6","provider":"fish","trackSha256":")" + sha256Hex("earlier track") + R"("})";
    const std::string newDescription =
        R"({"voice":"new_voice","v":"6","provider":"fish","trackSha256":")" + sha256Hex("new track") + R"("})";
    const struct {
        const char* name;
        bool trackFails;
        bool unitsBlocked;  // a folder with a file in it stands where the units go
        const char* track;
        const char* units;
        const char* subtitles;
        const char* description;
        bool ok;
    } cases[] = {
        {"the track cannot be written", true, false, "earlier track", "earlier units", "earlier srt",
         earlierDescription.c_str(), false},
        {"a file after the track cannot be put in place", false, true, "new track", "", "earlier srt",
         "<missing>", false},
        {"every file written", false, false, "new track", "new units", "new srt", newDescription.c_str(), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(project());
        dir.write("project/dub_es_fx.m4a", "earlier track");
        dir.write("project/dub_es_fx.json", earlierUntied);
        dir.write("project/dub_es.srt", "earlier srt");
        if (c.unitsBlocked) dir.write("project/dub_es.units.json/kept", "in the way");
        else dir.write("project/dub_es.units.json", "earlier units");
        bool descriptionStagedWhileTrackWritten = false;

        auto written = writeDub(project(), "es", DubDescription{"new_voice", "fish", {}, {}},
                                {{project() / "dub_es.units.json", "new units"}, {project() / "dub_es.srt", "new srt"}},
                                [&](const fs::path& track) -> Status {
                                    EXPECT_EQ(file("dub_es_fx.json"), earlierDescription);
                                    for (const auto& entry : fs::directory_iterator(project()))
                                        if (entry.path().filename().string().find("dub_es_fx.partial-") !=
                                            std::string::npos)
                                            descriptionStagedWhileTrackWritten = true;
                                    if (c.trackFails) return fail(Error{"Test", 1, "no room"});
                                    return writeFileAtomically(track, "new track");
                                });

        EXPECT_EQ(written.has_value(), c.ok);
        if (written) {
            EXPECT_EQ(*written, project() / "dub_es_fx.m4a");
        }
        EXPECT_TRUE(descriptionStagedWhileTrackWritten) << "the description is made ready before the track";
        EXPECT_EQ(file("dub_es_fx.m4a"), c.track);
        if (!c.unitsBlocked) {
            EXPECT_EQ(file("dub_es.units.json"), c.units);
        }
        EXPECT_EQ(file("dub_es.srt"), c.subtitles);
        EXPECT_EQ(file("dub_es_fx.json"), c.description);
        for (const auto& entry : fs::directory_iterator(project()))
            EXPECT_EQ(entry.path().filename().string().find(".partial-"), std::string::npos) << entry.path();
    }
}

// A run killed at any moment leaves a description that is either the earlier dub's beside the
// earlier track, or none that plays: never one beside a track it was not written with. The
// earlier description here is one an earlier version wrote, naming no track.
TEST_F(DubWriter, ARunKilledAtAnyMomentLeavesNoDescriptionBesideATrackItWasNotWrittenWith)
{
    const struct {
        const char* name;
        const char* killedPutting;  // the file the run is killed as it puts in place; none: the run ends
        const char* track;
        std::optional<std::string> voice;  // what readFxMeta takes the track for
    } cases[] = {
        {"while the track is written", "dub_es_fx.m4a", "earlier track", "older_voice"},
        {"once the track is in place", "dub_es.units.json", "new track", std::nullopt},
        {"between the units and the subtitles", "dub_es.srt", "new track", std::nullopt},
        {"just before the description", "dub_es_fx.json", "new track", std::nullopt},
        {"not killed", nullptr, "new track", "new_voice"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(project());
        dir.write("project/dub_es_fx.m4a", "earlier track");
        dir.write("project/dub_es_fx.json", R"({"voice":"older_voice","v":"6","provider":"fish"})");
        ASSERT_EQ(readFxMeta(project(), "es"), "older_voice");
        const std::string killedPutting = c.killedPutting ? c.killedPutting : "";

        const int signal = testing::signalEndingChild([&] {
            DubFileOps ops;
            ops.commit = [&](TemporarySibling& staged) {
                if (staged.target().filename() == killedPutting) ::raise(SIGKILL);
                return staged.commit();
            };
            (void)writeDub(project(), "es", DubDescription{"new_voice", "fish", {}, {}},
                           {{project() / "dub_es.units.json", "new units"}, {project() / "dub_es.srt", "new srt"}},
                           [&](const fs::path& track) -> Status {
                               auto file = TemporarySibling::create(track);
                               if (!file || !file->writeAll("new track")) return fail(Error{"Test", 1, "no file"});
                               if (track.filename() == killedPutting) ::raise(SIGKILL);
                               return file->commit();
                           },
                           ops);
        });

        EXPECT_EQ(signal, c.killedPutting ? SIGKILL : 0);
        EXPECT_EQ(file("dub_es_fx.m4a"), c.track);
        EXPECT_EQ(readFxMeta(project(), "es"), c.voice);
    }
}

// The next run of a language first removes what a killed run of it left: its temporaries and
// "tts_tmp", and nothing of another language's, of a running writer's or beyond a link.
TEST_F(DubWriter, TheNextRunRemovesOnlyWhatAKilledRunOfItsLanguageLeft)
{
    const pid_t ended = [] {
        const pid_t child = ::fork();
        if (child == 0) ::_exit(0);
        ::waitpid(child, nullptr, 0);
        return child;
    }();
    const std::string dead = std::to_string(ended);
    const std::string alive = std::to_string(::getpid());
    const std::vector<std::string> removed = {
        ".dub_es_fx.partial-" + dead + "-0a1b2c3d.m4a",   ".dub_es_fx.partial-" + dead + "-0a1b2c3d.json",
        ".dub_es.units.partial-" + dead + "-0a1b2c3d.json", ".dub_es.partial-" + dead + "-0a1b2c3d.srt",
        ".dub_es.partial-" + dead + "-0a1b2c3d.mp3",       ".dub_es.partial-" + dead + "-0a1b2c3d.m4a",
    };
    const std::vector<std::string> kept = {
        ".dub_fr_fx.partial-" + dead + "-0a1b2c3d.json",  // another language's
        ".dub_es_fx.partial-" + alive + "-0a1b2c3d.json",  // a writer still running
        "dub_es.id",
        "dub_es_fx.json",
        ".dub_es_fx.json.tmp-a1b2c3",  // not a temporary whose writer can be told
    };
    for (const std::string& name : removed) dir.write("project/" + name, "left");
    for (const std::string& name : kept) dir.write("project/" + name, "kept");
    dir.write("project/tts_tmp/seg_0.mp3", "left");
    dir.write("elsewhere/seg_0.m4a", "not ours");
    fs::create_symlink(dir / "elsewhere" / "seg_0.m4a", project() / (".dub_es_fx.partial-" + dead + "-11223344.m4a"));

    removeKilledRunLeftovers(project(), "es");

    for (const std::string& name : removed) EXPECT_FALSE(fs::exists(project() / name)) << name;
    for (const std::string& name : kept) EXPECT_EQ(file(name), "kept") << name;
    EXPECT_FALSE(fs::exists(project() / "tts_tmp"));
    EXPECT_FALSE(fs::is_symlink(project() / (".dub_es_fx.partial-" + dead + "-11223344.m4a")));
    EXPECT_EQ(readFileBytes(dir / "elsewhere" / "seg_0.m4a"), "not ours");

    // A link standing as "tts_tmp" goes itself; the folder it points at keeps its files.
    fs::create_symlink(dir / "elsewhere", project() / "tts_tmp");
    removeKilledRunLeftovers(project(), "es");
    EXPECT_FALSE(fs::is_symlink(project() / "tts_tmp"));
    EXPECT_EQ(readFileBytes(dir / "elsewhere" / "seg_0.m4a"), "not ours");
}

}  // namespace
}  // namespace zv
