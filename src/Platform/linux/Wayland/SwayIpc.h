#pragma once

#include "Base/Signal.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class QSocketNotifier;

namespace vesk {

// What sway tells over its IPC socket ($SWAYSOCK) that no Wayland protocol does: the keyboard
// layout (from the keyboards' xkb_active_layout_name, then each `input` event that changes it)
// and workspace switches (`workspace` events of change "focus"). Main thread only. Without sway,
// or once the socket closes, nothing is known and nothing is reported.
class SwayIpc {
public:
    // Connected to `socketPath`; use connected() to see whether that worked.
    explicit SwayIpc(const QString &socketPath);
    ~SwayIpc();

    // The one connection to the session's sway, null when SWAYSOCK names none that answers.
    static SwayIpc *shared();

    bool connected() const;
    // The layout of the first keyboard that names one; none before sway said or without keyboards.
    const std::optional<std::string> &layoutName() const { return layout_; }

    Signal<> layoutChanged;
    Signal<> workspaceChanged;

    // The framing of one message: "i3-ipc", the payload's length and the type (native byte order),
    // then the payload.
    static QByteArray message(uint32_t type, const QByteArray &payload);
    static constexpr uint32_t getInputs = 100;
    static constexpr uint32_t subscribe = 2;
    static constexpr uint32_t workspaceEvent = 0x80000000u;
    static constexpr uint32_t inputEvent = 0x80000015u;

private:
    void read();
    void handle(uint32_t type, const QByteArray &payload);
    void setLayout(std::optional<std::string> name);

    void close();

    int fd_ = -1;
    std::unique_ptr<QSocketNotifier> notifier_;
    QByteArray buffer_;
    std::optional<std::string> layout_;
};

}  // namespace vesk
