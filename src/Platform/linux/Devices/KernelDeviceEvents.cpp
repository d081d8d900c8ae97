#include "Platform/linux/Devices/KernelDeviceEvents.h"

#include <QSocketNotifier>

#include <cerrno>
#include <cstring>
#include <string_view>
#include <utility>

#include <linux/netlink.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vesk {

std::unique_ptr<KernelDeviceEvents> KernelDeviceEvents::fromKernel(std::string subsystem)
{
    const int fd = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, NETLINK_KOBJECT_UEVENT);
    if (fd < 0)
        return nullptr;
    sockaddr_nl address{};
    address.nl_family = AF_NETLINK;
    address.nl_groups = 1;  // the kernel's own announcements, not udev's
    if (::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
        ::close(fd);
        return nullptr;
    }
    return std::make_unique<KernelDeviceEvents>(fd, true, std::move(subsystem));
}

KernelDeviceEvents::KernelDeviceEvents(int fd, bool kernelOnly, std::string subsystem)
    : fd_(fd), kernelOnly_(kernelOnly), subsystem_(std::move(subsystem)), notifier_(std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read))
{
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { readAll(); });
}

KernelDeviceEvents::~KernelDeviceEvents()
{
    notifier_.reset();
    ::close(fd_);
}

bool KernelDeviceEvents::concernsSubsystem(const char *message, std::size_t length, std::string_view subsystem)
{
    constexpr std::string_view key = "SUBSYSTEM=";
    const std::string_view all(message, length);
    // The first field is the header; the rest are KEY=VALUE, each ended by a zero byte (the last
    // one may lack it when the message was cut short).
    std::size_t at = all.find('\0');
    while (at != std::string_view::npos && at + 1 < all.size()) {
        const std::size_t start = at + 1;
        at = all.find('\0', start);
        const std::string_view field = all.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start);
        if (field.starts_with(key) && field.substr(key.size()) == subsystem)
            return true;
    }
    return false;
}

void KernelDeviceEvents::readAll()
{
    // Several announcements may wait (a device's add brings a few); one signal covers them.
    bool any = false;
    for (;;) {
        char buffer[8192];
        sockaddr_nl sender{};
        iovec part{buffer, sizeof buffer};
        msghdr message{};
        message.msg_name = &sender;
        message.msg_namelen = sizeof sender;
        message.msg_iov = &part;
        message.msg_iovlen = 1;
        const ssize_t length = ::recvmsg(fd_, &message, 0);
        if (length < 0) {
            if (errno == EINTR)
                continue;
            break;  // nothing more waits (or the socket failed: nothing more will come)
        }
        if (length == 0)
            break;
        // A process may send to the group too; only the kernel speaks for its devices.
        if (kernelOnly_ && (message.msg_namelen != sizeof sender || sender.nl_pid != 0))
            continue;
        any = any || concernsSubsystem(buffer, std::size_t(length), subsystem_);
    }
    if (any)
        changed();
}

}  // namespace vesk
