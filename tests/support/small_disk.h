#pragma once
// A disk that can be filled at the moment a test chooses: a tmpfs of a few megabytes mounted on
// a fresh folder, unmounted (and the folder removed) when the object ends. Mounting needs the
// right to mount (root in CI); without it `ok()` is false and `problem()` says why, for a
// GTEST_SKIP. A child process started while the disk exists sees it at the same path.

#include <filesystem>
#include <string>
#include <string_view>

namespace zv::testing {

class SmallDisk {
public:
    // `inodes` above 0 bounds the number of files and folders the disk can hold.
    explicit SmallDisk(int megabytes, int inodes = 0);
    ~SmallDisk();
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool ok() const { return mounted_; }
    const std::string& problem() const { return problem_; }
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

    // Fills every free byte with a filler file, then gives back about `leaveBytes` (whole
    // pages): the next writes to the disk fail once that much (and whatever the last page of
    // each growing file still holds) is used. False when the filler cannot be written.
    bool fill(int64_t leaveBytes = 0);
    // Takes every free inode with empty files: bytes stay free, but no file can be created (a
    // file written beside its old copy then renamed over it fails). False when the disk has no
    // inode limit it reaches.
    bool fillInodes();
    // Removes the filler and the files of fillInodes(): the space comes back.
    void unfill();

private:
    std::filesystem::path path_;
    bool mounted_ = false;
    std::string problem_;
};

}  // namespace zv::testing
