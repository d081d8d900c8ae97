#include "Base/UnixSignals.h"

#include <QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <map>
#include <unistd.h>

namespace vesk {

namespace {
int pipeFds[2] = {-1, -1};
std::map<int, std::function<void(int)>> handlers;

void writeSignal(int sig)
{
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(sig);
    [[maybe_unused]] auto n = ::write(pipeFds[1], &byte, 1);
    errno = saved;
}

void ensurePipe()
{
    if (pipeFds[0] >= 0)
        return;
    if (::pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    auto *notifier = new QSocketNotifier(pipeFds[0], QSocketNotifier::Read);  // lives as long as the process
    QObject::connect(notifier, &QSocketNotifier::activated, [] {
        // Only the signals that had arrived when the loop woke: one that comes while a handler
        // runs waits for the next turn. Read one by one, a stream of signals (a script asking for
        // snapshots as fast as they appear) kept the loop in here for as long as it lasted, with
        // no timer, frame or input handled meanwhile. More than fit here wake the loop again.
        unsigned char bytes[64];
        const ssize_t count = ::read(pipeFds[0], bytes, sizeof bytes);
        for (ssize_t i = 0; i < count; ++i) {
            if (auto it = handlers.find(bytes[i]); it != handlers.end())
                it->second(bytes[i]);
        }
    });
}
}  // namespace

void onUnixSignals(std::initializer_list<int> signalNumbers, std::function<void(int)> handler)
{
    ensurePipe();
    for (int sig : signalNumbers) {
        handlers[sig] = handler;
        struct sigaction action{};
        action.sa_handler = writeSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        ::sigaction(sig, &action, nullptr);
    }
}

}  // namespace vesk
