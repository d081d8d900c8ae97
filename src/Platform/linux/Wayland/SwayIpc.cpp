/*
 * Speaks sway's i3-style IPC over a Unix socket. The constructor connects, sends one get-inputs
 * request and one subscription to input and workspace events, then lets a socket notifier call
 * read() from the main loop. read() appends what arrived to buffer_, cuts out each complete framed
 * message and passes it to handle(), which parses the JSON and either updates the layout through
 * setLayout() or raises workspaceChanged. close() is the single way out: end of stream, a read
 * error or bad framing drops the notifier, the descriptor and any partial message, and nothing is
 * reported after that.
 */
#include "Platform/linux/Wayland/SwayIpc.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSocketNotifier>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace vesk {

namespace {
// magicLength counts these bytes without the terminating NUL, so a header is 6 + 4 (length) + 4
// (type) = 14 bytes.
constexpr char magic[] = "i3-ipc";
constexpr int magicLength = 6;
constexpr int headerLength = magicLength + 8;
// A reply larger than this is not sway's: the connection is dropped rather than buffered.
constexpr uint32_t largestPayload = 16 * 1024 * 1024;
}  // namespace

// Length and type are copied from memory as they are, so they go out in this machine's byte order.
// An empty payload gives the 14-byte header alone.
QByteArray SwayIpc::message(uint32_t type, const QByteArray &payload)
{
    QByteArray out(magic, magicLength);
    const uint32_t length = uint32_t(payload.size());
    out.append(reinterpret_cast<const char *>(&length), 4);
    out.append(reinterpret_cast<const char *>(&type), 4);
    out.append(payload);
    return out;
}

SwayIpc::SwayIpc(const QString &socketPath)
{
    const QByteArray path = socketPath.toLocal8Bit();
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // An empty path, or one leaving no room for a terminating NUL in sun_path, is refused with fd_
    // still -1, so connected() is false. The zero-initialised address supplies that NUL.
    if (path.isEmpty() || size_t(path.size()) >= sizeof address.sun_path)
        return;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // A local socket connects at once or not at all.
    if (fd_ < 0 || ::connect(fd_, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
        close();
        return;
    }
    // Two small requests: the socket's buffer takes them whole.
    const QByteArray requests = message(getInputs, {}) + message(subscribe, R"(["input","workspace"])");
    // Anything short of the whole buffer counts as failure and closes the socket.
    if (::send(fd_, requests.constData(), size_t(requests.size()), MSG_NOSIGNAL) != requests.size()) {
        close();
        return;
    }
    // notifier_ is also the lambda's context object, so resetting it in close() stops any further
    // read() calls.
    notifier_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(), [this] { read(); });
}

SwayIpc::~SwayIpc()
{
    close();
}

void SwayIpc::close()
{
    // The notifier is dropped before the descriptor is closed, so it never watches a closed
    // descriptor.
    notifier_.reset();
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    buffer_.clear();
}

SwayIpc *SwayIpc::shared()
{
    // Built on the first call and never deleted. A null result is cached too, so an unset or
    // unreachable SWAYSOCK is not retried. The notifier needs a QCoreApplication to deliver reads.
    static SwayIpc *instance = []() -> SwayIpc * {
        const char *path = std::getenv("SWAYSOCK");
        if (!path || !*path || !QCoreApplication::instance())
            return nullptr;
        auto *ipc = new SwayIpc(QString::fromLocal8Bit(path));
        if (ipc->connected())
            return ipc;
        delete ipc;
        return nullptr;
    }();
    return instance;
}

bool SwayIpc::connected() const
{
    return fd_ >= 0;
}

void SwayIpc::read()
{
    char chunk[16384];
    // One non-blocking read per notification. A result of 0 means sway closed the stream; EAGAIN
    // or EINTR only mean there is nothing to take now.
    const ssize_t got = ::recv(fd_, chunk, sizeof chunk, MSG_DONTWAIT);
    if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR)) {
        close();  // sway went away
        return;
    }
    if (got < 0)
        return;
    buffer_.append(chunk, qsizetype(got));
    // Every whole message in the buffer is consumed. For example, a header announcing length 30
    // needs 44 bytes; until they are there the partial message waits for the next read.
    while (buffer_.size() >= headerLength) {
        if (std::memcmp(buffer_.constData(), magic, magicLength) != 0) {
            close();  // not sway's framing: nothing more can be trusted
            return;
        }
        uint32_t length = 0, type = 0;
        std::memcpy(&length, buffer_.constData() + magicLength, 4);
        std::memcpy(&type, buffer_.constData() + magicLength + 4, 4);
        // The length is checked before waiting for the payload, so a bogus length cannot make
        // buffer_ grow toward it.
        if (length > largestPayload) {
            close();
            return;
        }
        if (buffer_.size() < headerLength + qsizetype(length))
            return;
        const QByteArray payload = buffer_.mid(headerLength, qsizetype(length));
        buffer_.remove(0, headerLength + qsizetype(length));
        handle(type, payload);
    }
}

void SwayIpc::handle(uint32_t type, const QByteArray &payload)
{
    // Invalid JSON gives a null document whose array() and object() are empty, so such a message
    // changes nothing.
    const QJsonDocument document = QJsonDocument::fromJson(payload);
    const auto layoutOf = [](const QJsonObject &input) -> std::optional<std::string> {
        const QString name = input.value(QStringLiteral("xkb_active_layout_name")).toString();
        if (input.value(QStringLiteral("type")).toString() != QStringLiteral("keyboard") || name.isEmpty())
            return std::nullopt;
        return name.toStdString();
    };
    // This is the reply to the startup request, and the first keyboard that names a layout wins.
    // The subscribe reply (type 2) matches no branch.
    if (type == getInputs) {
        for (const QJsonValue &input : document.array()) {
            if (auto name = layoutOf(input.toObject())) {
                setLayout(std::move(name));
                return;
            }
        }
    } else if (type == inputEvent) {
        const QJsonObject event = document.object();
        const QString change = event.value(QStringLiteral("change")).toString();
        if (change == QStringLiteral("xkb_layout") || change == QStringLiteral("xkb_keymap")
            || change == QStringLiteral("added")) {
            if (auto name = layoutOf(event.value(QStringLiteral("input")).toObject()))
                setLayout(std::move(name));
        }
    } else if (type == workspaceEvent) {
        if (document.object().value(QStringLiteral("change")).toString() == QStringLiteral("focus"))
            workspaceChanged();
    }
}

void SwayIpc::setLayout(std::optional<std::string> name)
{
    // An equal value, including two empty ones, raises nothing, so layoutChanged fires only on a
    // real change.
    if (name == layout_)
        return;
    layout_ = std::move(name);
    layoutChanged();
}

}  // namespace vesk
