// The program `zorvella`: no command-line arguments of its own.

#include <QApplication>

#include "app/zorvella_app.h"

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Zorvella"));
    zv::ZorvellaApp app;
    app.window().show();
    return QApplication::exec();
}
