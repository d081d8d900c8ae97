/*
 * Runs a job on a detached thread, then queues its continuation on the application's event loop,
 * dropping it when no application exists.
 */
#include "Base/Background.h"

#include <QCoreApplication>

#include <thread>

namespace vesk {

void inBackground(BackgroundJob job)
{
    std::thread([job = std::move(job)] {
        auto then = job();
        if (auto *app = QCoreApplication::instance())
            QMetaObject::invokeMethod(app, std::move(then), Qt::QueuedConnection);
    }).detach();
}

}  // namespace vesk
