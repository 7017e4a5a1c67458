// Saving the open project's files through the state's file writer: in order, off the main
// thread once the writer has a delay, and flushed before anything reads them. A write that fails
// stays queued and goes out with the next save: the message says so until it has.

#include <cerrno>
#include <cstdio>

#include "app/app_state.h"
#include "l10n/l10n.h"

namespace zv {

namespace {

// A disk out of room (bytes, inodes or the user's quota) takes the edits again once it has
// some: until then they wait in the editor.
bool waitsForRoom(const Error& error)
{
    return error.domain == kIoDomain && (error.code == ENOSPC || error.code == EDQUOT);
}

}  // namespace

void AppState::installProjectFileWriter()
{
    const auto onMain = [](std::function<void()> work) {
        if (isMainThread()) work();
        else runOnMain(std::move(work));
    };
    projectFiles_.setFailureHandler(
        [self = QPointer<AppState>(this), onMain](const std::filesystem::path&, const Error& error) {
            onMain([self, error] {
                if (self) self->tellUnsavedFiles(error);
            });
        });
    projectFiles_.setCaughtUpHandler([self = QPointer<AppState>(this), onMain] {
        onMain([self] {
            if (self) self->unsavedFilesSaved();
        });
    });
}

void AppState::finishProjectFiles()
{
    projectFiles_.setFailureHandler([](const std::filesystem::path&, const Error& error) {
        std::fprintf(stderr, "zorvella: %s\n", error.description.c_str());
    });
    projectFiles_.setCaughtUpHandler({});
    (void)projectFiles_.flush();
}

bool AppState::takeNoticeShown() const
{
    return takeNotice_ && errorMessage() && errorMessage()->starts_with(*takeNotice_);
}

void AppState::tellAfterTake(std::string text)
{
    if (takeNoticeShown()) {
        errorMessage = *takeNotice_ + "\n" + text;
        return;
    }
    takeNotice_ = std::nullopt;
    errorMessage = std::move(text);
}

void AppState::tellUnsavedFiles(const Error& error)
{
    const std::string described = l10n_->describe(error);
    unsavedNotice_ = waitsForRoom(error) ? l10n_->format(L10nKey::errEditsWaitForRoom, {described}) : described;
    tellAfterTake(*unsavedNotice_);
}

void AppState::unsavedFilesSaved()
{
    if (!unsavedNotice_) return;
    const std::string told = *std::exchange(unsavedNotice_, std::nullopt);
    // Only while the message is still this one: a later failure of something else stays.
    if (takeNoticeShown() && errorMessage() == *takeNotice_ + "\n" + told)
        errorMessage = *takeNotice_;
    else if (errorMessage() == told)
        errorMessage = std::nullopt;
}

void AppState::saveProjectFile(std::string_view name, Result<std::string> bytes)
{
    if (!currentProject()) return;
    if (!bytes) {
        tellAfterTake(l10n_->describe(bytes.error()));
        return;
    }
    projectFiles_.write(*currentProject() / name, std::move(*bytes));
}

Status AppState::flushProjectFiles()
{
    auto flushed = projectFiles_.flush();
    if (!flushed) tellUnsavedFiles(flushed.error());
    return flushed;
}

void AppState::writeProjectFilesSoon()
{
    projectFiles_.writeSoon();
}

}  // namespace zv
