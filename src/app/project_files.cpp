// Saving the open project's files through the state's file writer: in order, off the main
// thread once the writer has a delay, and flushed before anything reads them.

#include <cstdio>

#include "app/app_state.h"
#include "l10n/l10n.h"

namespace zv {

void AppState::installProjectFileWriter()
{
    projectFiles_.setFailureHandler([self = QPointer<AppState>(this)](const std::filesystem::path&, const Error& error) {
        const auto show = [self, error] {
            if (self) self->errorMessage = self->l10n().describe(error);
        };
        if (isMainThread()) show();
        else runOnMain(show);
    });
}

void AppState::finishProjectFiles()
{
    projectFiles_.setFailureHandler([](const std::filesystem::path&, const Error& error) {
        std::fprintf(stderr, "zorvella: %s\n", error.description.c_str());
    });
    (void)projectFiles_.flush();
}

void AppState::saveProjectFile(std::string_view name, Result<std::string> bytes)
{
    if (!currentProject()) return;
    if (!bytes) {
        errorMessage = l10n_->describe(bytes.error());
        return;
    }
    projectFiles_.write(*currentProject() / name, std::move(*bytes));
}

Status AppState::flushProjectFiles()
{
    auto flushed = projectFiles_.flush();
    if (!flushed) errorMessage = l10n_->describe(flushed.error());
    return flushed;
}

void AppState::writeProjectFilesSoon()
{
    projectFiles_.writeSoon();
}

}  // namespace zv
