// What the file layer does with hostile folders: FIFOs, endless devices and giant files read,
// links planted where temporary files go, temporaries left by a killed process, and
// identifiers that must not repeat across processes.

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <set>
#include <string>

#include <gtest/gtest.h>

#include "base/file_io.h"
#include "base/uuid.h"
#include "support/temp_dir.h"

namespace zv {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// A process id that certainly ran and has ended.
pid_t endedProcessId()
{
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    int status = 0;
    ::waitpid(child, &status, 0);
    return child;
}

TEST(FileSafety, OnlyRegularFilesOfBoundedSizeAreRead)
{
    TempDir dir;
    const fs::path fifo = dir / "meta.json";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", dir / "events.json");
    dir.write("big.json", std::string(2000, 'x'));
    dir.write("ok.json", "{}");
    fs::create_symlink(dir / "ok.json", dir / "link.json");

    struct Case {
        const char* name;
        bool regular;
        bool readable;
    };
    for (const Case& c : {Case{"meta.json", false, false}, Case{"events.json", false, false},
                          Case{"big.json", true, false}, Case{".", false, false}, Case{"ok.json", true, true},
                          Case{"link.json", true, true}}) {
        // Would block forever on the FIFO and fill memory from the device before.
        auto bytes = readFileBytes(dir / c.name, 1000);
        EXPECT_EQ(bytes.has_value(), c.readable) << c.name;
        EXPECT_EQ(checkRegularFile(dir / c.name).has_value(), c.regular) << c.name;
    }
    EXPECT_EQ(readFileBytes(dir / "big.json").value_or(""), std::string(2000, 'x'));  // the usual ceiling is far higher
}

TEST(FileSafety, TemporaryFilesAreCreatedNewAndALinkAtTheTargetIsReplaced)
{
    TempDir outside;
    TempDir dir;
    const fs::path victim = outside.write("victim.txt", "precious");
    const fs::path target = dir / "final.mp4";
    fs::create_symlink(victim, target);
    // Links wherever a predictable temporary name could be.
    for (int n = 0; n < 64; ++n)
        fs::create_symlink(victim, dir / (".final.partial-" + std::to_string(::getpid()) + "-" + std::to_string(n) + ".mp4"));

    std::set<fs::path> names;
    for (int i = 0; i < 3; ++i) {
        auto file = TemporarySibling::create(target);
        ASSERT_TRUE(file) << file.error().description;
        EXPECT_TRUE(names.insert(file->path()).second);
        EXPECT_EQ(file->path().extension(), ".mp4");
        EXPECT_FALSE(fs::is_symlink(file->path()));
        ASSERT_EQ(::write(file->fd(), "new", 3), 3);
        if (i < 2) continue;  // dropped: removed again
        ASSERT_TRUE(file->commit());
    }
    for (const fs::path& name : names) EXPECT_FALSE(fs::exists(fs::symlink_status(name))) << name;
    EXPECT_EQ(outside.read("victim.txt"), "precious");
    EXPECT_FALSE(fs::is_symlink(target));
    EXPECT_EQ(dir.read("final.mp4"), "new");
}

TEST(FileSafety, TemporariesOfEndedProcessesAreRemovedByTheNextWriteOfTheirTarget)
{
    TempDir dir;
    const std::string ended = std::to_string(endedProcessId());
    const std::string running = std::to_string(::getpid());
    // A temporary made of a temporary (as the dub track writer once made) is found too.
    const std::string abandoned[] = {".final.partial-" + ended + "-3.mp4", ".final.partial-" + ended + "-0a1b2c.mp4",
                                     "..final.partial-" + ended + "-0a1b.partial-" + ended + "-2c3d.mp4",
                                     "...final.partial-" + ended + "-a.partial-" + ended + "-b.partial-" + ended + "-c.mp4"};
    const std::string kept[] = {".final.partial-" + running + "-7.mp4", ".final_es.partial-" + ended + "-3.mp4",
                                ".final.partial-" + ended + "-3.mov", "final.partial-" + ended + "-3.mp4",
                                ".final.partial-x-3.mp4",
                                "..final.partial-" + ended + "-0a1b.partial-" + running + "-2c3d.mp4",
                                "..final.partial-" + running + "-0a1b.partial-" + ended + "-2c3d.mp4",
                                "..final_es.partial-" + ended + "-0a1b.partial-" + ended + "-2c3d.mp4",
                                "..final.partial-" + ended + "-0a1b.mp4"};
    for (const auto& name : abandoned) dir.write(name, "left by a killed export");
    for (const auto& name : kept) dir.write(name, "not ours to remove");

    auto file = TemporarySibling::create(dir / "final.mp4");
    ASSERT_TRUE(file);
    for (const auto& name : abandoned) EXPECT_FALSE(fs::exists(dir / name)) << name;
    for (const auto& name : kept) EXPECT_TRUE(fs::exists(dir / name)) << name;
}

TEST(FileSafety, RandomIdentifiersDifferInAForkedChild)
{
    (void)Uuid::random();  // whatever state the generator keeps is made before the fork
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        const std::string text = Uuid::random().text();
        (void)!::write(pipeFds[1], text.data(), text.size());
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    const std::string mine = Uuid::random().text();
    char buffer[64] = {};
    const ssize_t n = ::read(pipeFds[0], buffer, sizeof buffer);
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_EQ(n, 36);
    EXPECT_NE(std::string(buffer, 36), mine);

    // Version 4, variant 10, and the other 122 bits all seen both ways.
    std::array<int, 128> ones{};
    for (int i = 0; i < 512; ++i) {
        const Uuid id = Uuid::random();
        EXPECT_EQ(id.bytes[6] >> 4, 4);
        EXPECT_EQ(id.bytes[8] >> 6, 2);
        for (int b = 0; b < 128; ++b) ones[b] += (id.bytes[b / 8] >> (7 - b % 8)) & 1;
    }
    int varying = 0;
    for (int b = 0; b < 128; ++b) varying += ones[b] > 0 && ones[b] < 512;
    EXPECT_EQ(varying, 122);
}

}  // namespace
}  // namespace zv
