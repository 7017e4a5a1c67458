// The program `zorvella`: no command-line arguments of its own.

#include <QApplication>
#include <csignal>

#include "app/zorvella_app.h"
#include "base/numeric_locale.h"
#include "dubbing/pipeline/relay_address.h"
#include "ui/screens/program_window.h"

int main(int argc, char** argv)
{
    // A file-size limit must fail the write that crosses it (the take and the export report it
    // and keep their files), not kill the program with the user's recording open.
    std::signal(SIGXFSZ, SIG_IGN);
    QApplication application(argc, argv);
    zv::keepPointDecimalNumbers();
    QApplication::setApplicationName(QStringLiteral("Zorvella"));
    // A relay password that an earlier version left in the settings file moves to the secret
    // store before anything rewrites that file.
    zv::DubPipeline::mendRelayAddress();
    zv::ZorvellaApp app;
    zv::installContentView(app);
    app.window().show();
    return QApplication::exec();
}
