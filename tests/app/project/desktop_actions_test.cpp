// Handing the last export and the projects folder to the desktop.

#include <cstdlib>
#include <fstream>

#include <QTimer>
#include <QUrl>

#include "base/file_io.h"
#include "project_harness.h"

namespace zv::testing {
namespace {

namespace fs = std::filesystem;

std::string fileUrl(const fs::path& path)
{
    return QUrl::fromLocalFile(QString::fromStdString(path.string())).toString().toStdString();
}

// Puts a recording `xdg-open` first on PATH and takes the session bus away, so that no file
// manager answers.
class RecordingXdgOpen {
public:
    explicit RecordingXdgOpen(const fs::path& dir) : log_(dir / "xdg-open.log")
    {
        const fs::path bin = dir / "bin";
        fs::create_directories(bin);
        std::ofstream(bin / "xdg-open") << "#!/bin/sh\nprintf '%s\\n' \"$*\" >> '" << log_.string() << "'\n";
        fs::permissions(bin / "xdg-open", fs::perms::owner_all);
        const char* path = std::getenv("PATH");
        setenv("PATH", (bin.string() + ":" + (path ? path : "/usr/bin:/bin")).c_str(), 1);
        setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + (dir / "no-bus").string()).c_str(), 1);
        unsetenv("XDG_CURRENT_DESKTOP");
    }

    // Waits for the n-th call's arguments.
    std::vector<std::string> lines(std::size_t n) const
    {
        std::vector<std::string> found;
        waitFor([&] {
            found.clear();
            std::ifstream in(log_);
            for (std::string line; std::getline(in, line);) found.push_back(line);
            return found.size() >= n;
        }, std::chrono::seconds(60));
        return found;
    }

private:
    fs::path log_;
};

TEST(DesktopActions, OpensTheExportItsFolderAndTheCreatedRoot)
{
    ProjectHarness h;
    RecordingXdgOpen xdg(h.dir.path());
    h.systemDesktop = true;
    auto folder = h.addProject();
    auto& s = h.make();

    s.openOutput();
    s.revealInFinder();  // nothing to show yet: no call

    s.lastOutput = folder / "final_9x16.mp4";
    s.openOutput();
    auto calls = xdg.lines(1);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0], fileUrl(folder / "final_9x16.mp4"));

    s.revealInFinder();
    calls = xdg.lines(2);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1], fileUrl(folder));

    fs::remove_all(h.root());
    s.openProjectsFolder();
    EXPECT_TRUE(fs::is_directory(h.root()));
    calls = xdg.lines(3);
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[2], fileUrl(h.root()));
}

TEST(DesktopActions, AnAnsweringFileManagerShowsTheFileAndNothingIsOpened)
{
    ProjectHarness h;
    h.desktop.fileManagerAnswers = true;
    auto& s = h.make();
    s.lastOutput = h.root() / "rec_1" / "final.mp4";
    s.revealInFinder();
    ASSERT_TRUE(waitFor([&] { return !h.desktop.shown().empty(); }));
    EXPECT_EQ(h.desktop.shown(), std::vector<fs::path>{h.root() / "rec_1" / "final.mp4"});
    // A second ask after the answer arrived goes out again; neither opens anything.
    ASSERT_TRUE(waitFor([&] {
        s.revealInFinder();
        return h.desktop.shown().size() >= 2;
    }));
    EXPECT_TRUE(h.desktop.opened().empty());
}

// The file manager may take seconds to answer: it is asked off the window's thread, the window
// keeps handling events meanwhile, a second click does not ask again, and a file manager that
// finally says no gets the folder opened instead.
TEST(DesktopActions, ShowInFolderWaitsForTheFileManagerOffTheWindowsThread)
{
    ProjectHarness h;
    h.desktop.holdAnswer();
    auto& s = h.make();
    const fs::path output = h.root() / "rec_1" / "final.mp4";
    s.lastOutput = output;
    s.revealInFinder();  // returns although the file manager has not answered
    ASSERT_TRUE(waitFor([&] { return !h.desktop.shown().empty(); }));
    EXPECT_NE(h.desktop.askedOn(), std::this_thread::get_id());
    bool timerRan = false;
    QTimer::singleShot(0, [&] { timerRan = true; });
    EXPECT_TRUE(waitFor([&] { return timerRan; }));
    s.revealInFinder();
    EXPECT_EQ(h.desktop.shown().size(), 1u);
    EXPECT_TRUE(h.desktop.opened().empty());

    h.desktop.releaseAnswer();
    ASSERT_TRUE(waitFor([&] { return !h.desktop.opened().empty(); }));
    EXPECT_EQ(h.desktop.opened(), std::vector<fs::path>{output.parent_path()});
}

}  // namespace
}  // namespace zv::testing
