#include <gtest/gtest.h>

#include "base/file_io.h"
#include "dubbing/engine/dub_writer.h"
#include "engine_fixture.h"

namespace zv {
namespace {
using namespace DubbingEngine;
namespace fs = std::filesystem;

class DubWriter : public testing::EngineTest {
protected:
    std::string file(const std::string& name) const { return readFileBytes(project() / name).value_or("<missing>"); }
};

// Both roads put a dub in place this way: nothing of the earlier dub changes until the new
// track is whole, and once it is, no description of the earlier dub stays beside it.
TEST_F(DubWriter, TheEarlierDubStaysUntilTheNewTrackIsWholeAndItsDescriptionNeverOutlivesIt)
{
    const std::string earlierDescription = R"({"voice":"older_voice","v":"6","provider":"fish"})";
    const std::string newDescription = R"({"voice":"new_voice","v":"6","provider":"fish"})";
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
        dir.write("project/dub_es_fx.json", earlierDescription);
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

}  // namespace
}  // namespace zv
