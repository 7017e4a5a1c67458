/*
 * Names the frames of a backtrace as printable lines. dladdr1 finds the loaded object that holds
 * each address. Frames in the program itself are turned into file offsets and looked up together
 * in a single addr2line run, which gives function, file and line. Frames in other libraries are
 * named from their dynamic symbol, or by offset alone. Any frame that cannot be named keeps its
 * bare address, and all lines are indented and written with one signal_safe::say call.
 */
#include "support/frame_names.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "support/child_process.h"
#include "support/signal_safe_text.h"

namespace zv::testing {
namespace {

std::string hex(std::uintptr_t value)
{
    char text[24];
    return signal_safe::number(value, text, 16);
}

std::string thisProgram()
{
    char path[PATH_MAX];
    // One byte is kept back and the string is built from the returned length, because readlink
    // adds no terminating NUL. On failure the path is empty, so addr2line is skipped and the
    // program's own frames fall back to their offsets.
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
    return length > 0 ? std::string(path, static_cast<std::size_t>(length)) : std::string();
}

// addr2line's words for each of `offsets` in `program`: one entry an offset, its inlined callers
// on lines of their own; empty when addr2line cannot be run or answers out of step.
std::vector<std::string> addr2line(const std::string& program, const std::vector<std::string>& offsets)
{
    if (program.empty() || offsets.empty()) return {};
    // -f and -i ask for function names and inlined callers, -p puts each on one readable line, and
    // -C demangles. The offsets follow the program path as further arguments, so each address
    // gives one answer in order.
    std::vector<const char*> argv = {"addr2line", "-C", "-f", "-i", "-p", "-e", program.c_str()};
    for (const std::string& offset : offsets) argv.push_back(offset.c_str());
    argv.push_back(nullptr);
    // Inlined callers' lines are told apart by " (inlined by)": addr2line speaks the C locale
    // here, whatever the desktop's language. Made before the fork: the child only execs.
    std::vector<std::string> environment = cLocaleEnvironment();
    std::vector<char*> envp;
    for (std::string& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    int out[2];
    // O_CLOEXEC keeps these descriptors out of the exec'd program. The dup2 onto standard output
    // is not affected, so addr2line still writes into the pipe.
    if (::pipe2(out, O_CLOEXEC) != 0) return {};
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        // Error messages go to /dev/null so they do not mix into the report. If the open fails,
        // standard error is left as it is.
        const int nothing = ::open("/dev/null", O_WRONLY);
        if (nothing >= 0) ::dup2(nothing, STDERR_FILENO);
        ::execvpe("addr2line", const_cast<char* const*>(argv.data()), envp.data());
        ::_exit(127);
    }
    ::close(out[1]);
    std::string said;
    // The parent closed its write end first, so read returns 0 once addr2line exits. When fork
    // failed, nothing is read, and the empty answer fails the count check below.
    if (child > 0) {
        char block[4096];
        for (;;) {
            const ssize_t n = ::read(out[0], block, sizeof block);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            said.append(block, static_cast<std::size_t>(n));
        }
        int status = 0;
        // Reaps the child, retrying when a signal interrupts the wait.
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
    }
    ::close(out[0]);
    std::vector<std::string> names;
    std::size_t from = 0;
    while (from < said.size()) {
        const std::size_t end = said.find('\n', from);
        const std::string line = said.substr(from, end == std::string::npos ? std::string::npos : end - from);
        from = end == std::string::npos ? said.size() : end + 1;
        // A line starting " (inlined by)" continues the previous address's answer. It is joined to
        // that entry with a newline, so entries stay one per offset.
        if (line.starts_with(" (inlined by)") && !names.empty())
            names.back() += "\n" + line;
        else
            names.push_back(line);
    }
    // Counts must match for names[k] to belong to offsets[k]. For example, three offsets answered
    // by two entries give an empty result, and every own frame falls back to "(+offset)".
    if (names.size() != offsets.size()) return {};
    return names;
}

}  // namespace

void sayFrameNames(std::span<const std::uintptr_t> frames, std::uintptr_t interrupted, const char* indent)
{
    const std::string program = thisProgram();
    std::vector<std::string> lines(frames.size());
    std::vector<std::size_t> ownFrames;
    std::vector<std::string> offsets;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const std::uintptr_t address = frames[i];
        lines[i] = "[" + hex(address) + "]";
        Dl_info info{};
        link_map* map = nullptr;
        // RTLD_DL_LINKMAP also fills `map`, whose l_addr and l_name say where the object was
        // loaded and which object it is.
        if (::dladdr1(reinterpret_cast<void*>(address), &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) == 0 ||
            map == nullptr)
            continue;  // a library loaded after the fork: only its address is known here
        // The program's own entry in the link map has an empty name (or its own path).
        const bool own = map->l_name == nullptr || map->l_name[0] == '\0' || program == map->l_name;
        // l_addr is the object's load bias, so `offset` is the address as the object file itself
        // numbers it, which is what addr2line expects.
        const std::uintptr_t offset = address - map->l_addr;
        if (own) {
            ownFrames.push_back(i);
            // A return address at offset 0x1234 is looked up as 0x1233, which lies inside the
            // call, so the call's line is named. The interrupted address is exact and is used
            // unchanged.
            offsets.push_back(hex(offset - (address == interrupted ? 0 : 1)));
            continue;
        }
        std::string library = info.dli_fname ? info.dli_fname : "?";
        // When there is no slash, rfind gives npos, and npos + 1 wraps to 0, keeping the whole
        // name. "/lib/libm.so.6" becomes "libm.so.6".
        library = library.substr(library.rfind('/') + 1);
        if (info.dli_sname && info.dli_saddr)
            lines[i] = library + "(" + info.dli_sname + "+" +
                       hex(address - reinterpret_cast<std::uintptr_t>(info.dli_saddr)) + ") " + lines[i];
        else
            lines[i] = library + "(+" + hex(offset) + ") " + lines[i];
    }
    const std::vector<std::string> names = addr2line(program, offsets);
    for (std::size_t k = 0; k < ownFrames.size(); ++k) {
        std::string& line = lines[ownFrames[k]];
        // Without an addr2line answer, an own frame shows as its file offset followed by its
        // address.
        line = names.empty() ? "(+" + offsets[k] + ") " + line : names[k];
    }
    std::string text;
    for (const std::string& line : lines) {
        std::size_t from = 0;
        // Using <= lets an empty entry still print its indent and newline. Every part of a
        // multi-line entry (its inlined callers) gets its own indent.
        while (from <= line.size()) {
            const std::size_t end = line.find('\n', from);
            text += indent + line.substr(from, end == std::string::npos ? std::string::npos : end - from) + "\n";
            if (end == std::string::npos) break;
            from = end + 1;
        }
    }
    signal_safe::say(text.c_str());
}

}  // namespace zv::testing
