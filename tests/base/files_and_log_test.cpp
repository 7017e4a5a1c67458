/*
 * Checks whole-file replacement, the shared log appender and the number text used in logs: an
 * atomic write replaces the content, keeps an existing mode and leaves only the target file; a
 * failed one leaves the old content; eight threads appending lose no line; numbers print in their
 * shortest exact form.
 */
#include <sys/stat.h>

#include <cmath>

#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "base/append_log.h"
#include "base/file_io.h"
#include "base/number_text.h"
#include "support/temp_dir.h"

namespace zv {
namespace {

TEST(AtomicWrite, ReplacesWholeFileAndLeavesNoTemporary)
{
    testing::TempDir dir;
    const auto file = dir / "p.json";
    ASSERT_TRUE(writeFileAtomically(file, "first").has_value());
    ::chmod(file.c_str(), 0640);
    ASSERT_TRUE(writeFileAtomically(file, "second").has_value());
    EXPECT_EQ(dir.read("p.json"), "second");
    struct stat st {};
    ::stat(file.c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0640u);  // an existing file keeps its mode
    int entries = 0;
    // A single entry means the temporary used for the write was not left behind.
    for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(dir.path())) ++entries;
    EXPECT_EQ(entries, 1);
}

TEST(AtomicWrite, FailureLeavesOldContent)
{
    testing::TempDir dir;
    EXPECT_FALSE(writeFileAtomically(dir / "missing-folder" / "x", "data").has_value());
    // The folder is then made read-only, so the replacement cannot be created and the write must
    // fail; its mode is restored afterwards for cleanup.
    const auto file = dir.write("x", "old");
    ::chmod(dir.path().c_str(), 0500);
    if (::geteuid() != 0) {  // root may write anyway
        EXPECT_FALSE(writeFileAtomically(file, "new").has_value());
        EXPECT_EQ(dir.read("x"), "old");
    }
    ::chmod(dir.path().c_str(), 0700);
}

TEST(AppendLog, ParallelWritersLoseNoLine)
{
    testing::TempDir dir;
    const auto file = dir / "dub_debug.log";
    constexpr int kThreads = 8, kLines = 400;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kLines; ++i)
                appendLogLine(file, "writer " + std::to_string(t) + " line " + std::to_string(i) + " " +
                                        std::string(100, 'x'));
        });
    for (auto& th : threads) th.join();
    const std::string text = dir.read("dub_debug.log");
    int lines = 0;
    size_t start = 0;
    for (size_t pos; (pos = text.find('\n', start)) != std::string::npos; start = pos + 1) {
        const std::string line = text.substr(start, pos - start);
        // Each line must begin with "writer " and end in the 100 x's, so no two appends were mixed
        // within a line; 8 threads by 400 lines gives 3200.
        EXPECT_EQ(line.rfind("writer ", 0), 0u);
        EXPECT_EQ(line.substr(line.size() - 100), std::string(100, 'x'));
        ++lines;
    }
    EXPECT_EQ(lines, kThreads * kLines);
}

TEST(LogNumber, ShortestRoundTripWithPointZero)
{
    struct Case { double value; const char* text; };
    // Integral values keep ".0" (12 gives "12.0"); others use as few digits as read back the same
    // value, so 1/3 needs sixteen.
    const Case cases[] = {{12.0, "12.0"}, {0.0, "0.0"}, {1.5, "1.5"}, {0.1, "0.1"}, {-3.25, "-3.25"},
                          {1.0 / 3.0, "0.3333333333333333"}, {NAN, "nan"}, {2.0000000000000004, "2.0000000000000004"}};
    for (const auto& c : cases) EXPECT_EQ(logNumber(c.value), c.text);
}

}  // namespace
}  // namespace zv
