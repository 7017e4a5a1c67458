/*
 * Routes work to the thread that owns the Qt application object, or runs it inline when there is
 * none.
 */
#include "base/dispatch.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

namespace zv {

void runOnMain(std::function<void()> fn)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) {
        fn();
        return;
    }
    // It is posted as an event, so it waits for the event loop.
    QMetaObject::invokeMethod(app, std::move(fn), Qt::QueuedConnection);
}

bool isMainThread()
{
    QCoreApplication* app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}

}  // namespace zv
