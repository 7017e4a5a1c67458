// Files written in order off the caller's thread: newest content wins, flush() means on disk,
// failures are reported and kept, the end writes what is left.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include "base/background_file_writer.h"
#include "base/file_io.h"
#include "support/temp_dir.h"

namespace zv {
namespace {

using namespace std::chrono_literals;

std::string onDisk(const std::filesystem::path& file)
{
    auto bytes = readFileBytes(file);
    return bytes ? *bytes : std::string("<none>");
}

// Collects failure reports behind a mutex, so the handler and count() can run on different
// threads.
struct Failures {
    std::mutex mutex;
    std::vector<std::pair<std::filesystem::path, std::string>> seen;
    BackgroundFileWriter::FailureHandler handler()
    {
        return [this](const std::filesystem::path& file, const Error& error) {
            std::lock_guard lock(mutex);
            seen.emplace_back(file, error.description);
        };
    }
    std::size_t count()
    {
        std::lock_guard lock(mutex);
        return seen.size();
    }
};

TEST(BackgroundFileWriter, AnOlderContentNeverLandsOverANewerOne)
{
    testing::TempDir dir;
    const auto file = dir / "zoom.json";
    BackgroundFileWriter writer;
    // Setting a delay, even zero, moves writing to the background; the default writer writes
    // during write() itself.
    writer.setDelay(0ms);
    // The first content is held in the middle of its write while a newer one is queued.
    std::promise<void> started, release;
    auto releasing = release.get_future().share();
    writer.write(file, BackgroundFileWriter::Producer([&started, releasing]() -> Result<std::string> {
        started.set_value();
        releasing.wait();
        return std::string("old");
    }));
    // The newer content is queued only once the producer is running, so the two truly overlap;
    // pendingContent already reports the newer one while the older is mid-write.
    started.get_future().wait();
    writer.write(file, std::string("new"));
    EXPECT_EQ(writer.pendingContent(file), "new");
    release.set_value();
    // flush() waits for both, and the file must end as "new": the held "old" result never
    // overwrites it.
    ASSERT_TRUE(writer.flush().has_value());
    EXPECT_EQ(onDisk(file), "new");
    EXPECT_EQ(writer.pendingContent(file), std::nullopt);

    // A burst: every step replaces the queued one, the last one stays.
    for (int i = 0; i <= 500; ++i) writer.write(file, std::to_string(i));
    ASSERT_TRUE(writer.flush().has_value());
    EXPECT_EQ(onDisk(file), "500");
}

TEST(BackgroundFileWriter, FlushWritesAtOnceAndTheEndWritesWhatIsLeft)
{
    testing::TempDir dir;
    const auto a = dir / "overlays.json";
    const auto b = dir / "audio.json";
    {
        BackgroundFileWriter writer;
        // An hour's delay means nothing in this block reaches disk by the timer, only through
        // flush(), writeSoon() or the writer's end.
        writer.setDelay(std::chrono::hours(1));
        writer.write(a, std::string("a1"));
        EXPECT_FALSE(fileExists(a)) << "written before the delay";
        EXPECT_EQ(writer.pendingContent(a), "a1");
        ASSERT_TRUE(writer.flush().has_value());
        EXPECT_EQ(onDisk(a), "a1");

        // writeSoon does not wait for the delay, nor for the disk.
        writer.write(a, std::string("a2"));
        writer.writeSoon();
        // Polled for up to a minute, because writeSoon() returns before the write is done.
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        while (onDisk(a) != "a2" && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(5ms);
        EXPECT_EQ(onDisk(a), "a2");

        writer.write(b, std::string("b1"));
        writer.write(a, std::string("a3"));
    }
    // Leaving the block destroyed the writer, which had to write both queued files.
    EXPECT_EQ(onDisk(a), "a3");
    EXPECT_EQ(onDisk(b), "b1");
}

TEST(BackgroundFileWriter, WithoutADelayWritesAtOnceOnTheCallersThread)
{
    testing::TempDir dir;
    const auto file = dir / "edit.json";
    BackgroundFileWriter writer;
    std::thread::id reporter;
    writer.setFailureHandler([&](const std::filesystem::path&, const Error&) { reporter = std::this_thread::get_id(); });
    // With no delay set, the file is on disk as soon as write() returns, and the failure for a
    // folder that does not exist is reported on the calling thread.
    writer.write(file, std::string("x"));
    EXPECT_EQ(onDisk(file), "x");
    writer.write(dir / "missing" / "edit.json", std::string("y"));
    EXPECT_EQ(reporter, std::this_thread::get_id());
}

TEST(BackgroundFileWriter, AFailureIsReportedKeptAndTriedAgain)
{
    // The same sequence runs once with the writer writing at once and once with a zero delay in
    // the background.
    for (bool background : {false, true}) {
        SCOPED_TRACE(background ? "background" : "at once");
        testing::TempDir dir;
        const auto folder = dir / "rec_1";
        const auto file = folder / "zoom.json";
        BackgroundFileWriter writer;
        Failures failures;
        writer.setFailureHandler(failures.handler());
        std::atomic<int> caughtUp{0};
        writer.setCaughtUpHandler([&] { ++caughtUp; });
        if (background) writer.setDelay(0ms);

        writer.write(dir / "audio.json", std::string("a"));
        ASSERT_TRUE(writer.flush().has_value());
        // The caught-up handler is only for recovery: a round without an earlier failure does not
        // call it.
        EXPECT_EQ(caughtUp, 0) << "nothing had failed";
        writer.write(file, std::string("z1"));  // its folder does not exist yet
        auto flushed = writer.flush();
        // The failing flush returns an error naming the file, the handler saw that path first, and
        // the content stays pending for a later try.
        ASSERT_FALSE(flushed.has_value());
        EXPECT_NE(flushed.error().description.find("zoom.json"), std::string::npos) << flushed.error().description;
        ASSERT_GE(failures.count(), 1u);
        EXPECT_EQ(failures.seen.front().first, file);
        EXPECT_EQ(writer.pendingContent(file), "z1");

        // A producer's failure counts as the write's.
        writer.write(dir / "settings.json",
                     BackgroundFileWriter::Producer([]() -> Result<std::string> { return fail("T", 1, "not finite"); }));
        EXPECT_FALSE(writer.flush().has_value());
        writer.write(dir / "settings.json", std::string("{}"));
        writer.write(file, std::string("z2"));  // newer content of a failed file is not written either
        // The settings file is fine now, but zoom.json still fails, so flush still reports
        // failure.
        EXPECT_FALSE(writer.flush().has_value());
        EXPECT_EQ(caughtUp, 0) << "zoom.json is still not on disk";

        // Once the folder is back, the next round writes the kept content too, and says that
        // everything is on disk now, once.
        std::filesystem::create_directories(folder);
        writer.write(dir / "other.json", std::string("o"));
        EXPECT_TRUE(writer.flush().has_value());
        EXPECT_EQ(onDisk(file), "z2");
        EXPECT_EQ(onDisk(dir / "settings.json"), "{}");
        EXPECT_EQ(caughtUp, 1);
        writer.write(dir / "other.json", std::string("p"));
        EXPECT_TRUE(writer.flush().has_value());
        EXPECT_EQ(caughtUp, 1);
    }
}

// discard() drops the content that failed, so the next flush succeeds and a later round, with the
// folder present, still does not write it.
TEST(BackgroundFileWriter, DiscardForgetsWhatCouldNotBeWritten)
{
    testing::TempDir dir;
    const auto file = dir / "gone" / "overlays.json";
    BackgroundFileWriter writer;
    writer.setDelay(0ms);
    writer.write(file, std::string("s"));
    EXPECT_FALSE(writer.flush().has_value());
    writer.discard();
    EXPECT_TRUE(writer.flush().has_value());
    std::filesystem::create_directories(file.parent_path());
    writer.write(dir / "audio.json", std::string("a"));
    ASSERT_TRUE(writer.flush().has_value());
    EXPECT_FALSE(fileExists(file));
}

// Many threads queueing at once: each file ends with its thread's last content.
TEST(BackgroundFileWriter, ConcurrentWritersEachKeepTheirLastContent)
{
    // Four threads each write 201 values to their own file with a 1 ms delay and flush every 50th
    // step, so one thread's flush must not lose or reorder another's queued value; each file must
    // end as "200".
    testing::TempDir dir;
    BackgroundFileWriter writer;
    writer.setDelay(1ms);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&writer, &dir, t] {
            for (int i = 0; i <= 200; ++i) {
                writer.write(dir / ("f" + std::to_string(t)), std::to_string(i));
                if (i % 50 == 0) (void)writer.flush();
            }
        });
    }
    for (auto& thread : threads) thread.join();
    ASSERT_TRUE(writer.flush().has_value());
    for (int t = 0; t < 4; ++t) EXPECT_EQ(onDisk(dir / ("f" + std::to_string(t))), "200");
}

}  // namespace
}  // namespace zv
