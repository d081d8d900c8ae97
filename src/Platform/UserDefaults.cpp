#include "Platform/UserDefaults.h"

#include "Platform/AtomicFile.h"
#include "Base/Clock.h"
#include "Platform/JsonText.h"
#include "Base/Log.h"
#include "Platform/XdgFolders.h"

#include <QCoreApplication>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vesk {

namespace {
std::unique_ptr<UserDefaults> &standardStore()
{
    static std::unique_ptr<UserDefaults> store;
    return store;
}

enum class ReadResult { ok, missing, unreadable };

// Settings files are small. Anything else found at the path (a FIFO, a device, a file of many
// megabytes) counts as unreadable: it is never waited on, never read whole and never written.
constexpr off_t settingsFileLimit = 1 << 20;

ReadResult readSettingsFile(const std::string &path, std::string &out, std::string &reason)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        reason = std::strerror(errno);
        return errno == ENOENT ? ReadResult::missing : ReadResult::unreadable;
    }
    auto fail = [&](std::string why) {
        reason = std::move(why);
        ::close(fd);
        return ReadResult::unreadable;
    };
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        return fail(std::strerror(errno));
    if (!S_ISREG(info.st_mode))
        return fail("not a regular file");
    if (info.st_size > settingsFileLimit)
        return fail("larger than 1 MiB");
    // Sized for what fstat reported plus one byte, so that a file that grows while it is read is
    // noticed; it is then read on up to one byte past the limit, which is enough to tell.
    const size_t readLimit = size_t(settingsFileLimit) + 1;
    out.resize(std::min(size_t(info.st_size) + 1, readLimit));
    size_t length = 0;
    for (;;) {
        if (length == out.size()) {
            if (out.size() == readLimit)
                break;
            out.resize(std::min(out.size() * 2, readLimit));
        }
        const ssize_t n = ::read(fd, out.data() + length, out.size() - length);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return fail(std::strerror(errno));
        if (n == 0)
            break;
        length += size_t(n);
    }
    ::close(fd);
    if (length > size_t(settingsFileLimit)) {
        reason = "larger than 1 MiB";
        out.clear();
        return ReadResult::unreadable;
    }
    out.resize(length);
    return ReadResult::ok;
}

std::optional<UserDefaults::Dictionary> parseObject(const std::string &text)
{
    auto parsed = parseUntrustedJson(text);
    if (parsed.is_discarded() || !parsed.is_object())
        return std::nullopt;
    return parsed.get<UserDefaults::Dictionary>();
}

bool isFiniteNumber(const nlohmann::json &v) { return v.is_number() && std::isfinite(v.get<double>()); }

// Moves a file that holds no settings out of the way, keeping every byte of it (a link is moved,
// not what it leads to): the name it now has, or nothing when it stays (errno says why).
std::optional<std::string> moveAside(const std::string &path)
{
    const std::string aside = path + ".corrupt-"
        + appClock().wallDateTime().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'")).toStdString();
    if (std::rename(path.c_str(), aside.c_str()) != 0)
        return std::nullopt;
    return aside;
}
}  // namespace

UserDefaults::UserDefaults() = default;

UserDefaults::~UserDefaults() = default;

void UserDefaults::flushOnQuit()
{
    // SIGTERM and the menu's Quit end the event loop: a change the disk refused so far gets its
    // last chance then.
    if (auto *app = QCoreApplication::instance()) {
        quitWatch_ = std::make_unique<QObject>();
        QObject::connect(app, &QCoreApplication::aboutToQuit, quitWatch_.get(), [this] { flush(); });
    }
}

std::string UserDefaults::configFolder(const std::string &name)
{
    return xdgUserFolder("XDG_CONFIG_HOME", ".config") + "/" + name;
}

std::string UserDefaults::defaultPath() { return configFolder("vesk") + "/settings.json"; }

std::optional<UserDefaults::Dictionary> UserDefaults::readDomainFile(const std::string &path)
{
    std::string text;
    std::string reason;
    if (readSettingsFile(path, text, reason) != ReadResult::ok)
        return std::nullopt;
    return parseObject(text);
}

std::unique_ptr<UserDefaults> UserDefaults::openFile(const std::string &path)
{
    auto store = std::make_unique<UserDefaults>();
    store->path_ = path;
    removeStaleAtomicWrites(path);
    std::string text;
    std::string reason;
    switch (readSettingsFile(path, text, reason)) {
    case ReadResult::missing:
        store->flushOnQuit();
        return store;
    case ReadResult::unreadable:
        store->readOnly_ = true;
        log("cannot read settings file " + path + " (" + reason
            + "); running with the defaults and leaving the file alone");
        return store;
    case ReadResult::ok:
        break;
    }
    if (auto dictionary = parseObject(text)) {
        store->persistent_ = std::move(*dictionary);
        store->flushOnQuit();
        return store;
    }
    if (const auto aside = moveAside(path)) {
        store->flushOnQuit();
        log("settings file " + path + " is not a JSON object; moved it to " + *aside + " and started with the defaults");
    } else {
        // Never overwrite what the user stored: without the move, the file stays as it is.
        store->readOnly_ = true;
        log("settings file " + path + " is not a JSON object and cannot be moved aside ("
            + std::strerror(errno) + "); running with the defaults and leaving the file alone");
    }
    return store;
}

UserDefaults &UserDefaults::standard()
{
    auto &store = standardStore();
    if (!store)
        store = std::make_unique<UserDefaults>();
    return *store;
}

void UserDefaults::setStandard(std::unique_ptr<UserDefaults> store)
{
    standardStore() = std::move(store);
    standardReplaced()();
}

Signal<> &UserDefaults::standardReplaced()
{
    static Signal<> replaced;
    return replaced;
}

void UserDefaults::registerDefaults(const Dictionary &defaults)
{
    bool changedAny = false;
    for (const auto &[key, value] : defaults) {
        auto it = registration_.find(key);
        if (it == registration_.end() || it->second != value) {
            registration_[key] = value;
            changedAny = true;
        }
    }
    if (changedAny)
        post();
}

void UserDefaults::setVolatileOverlay(Dictionary overlay)
{
    if (overlay == overlay_)
        return;
    overlay_ = std::move(overlay);
    post();
}

std::optional<nlohmann::json> UserDefaults::object(const std::string &key) const
{
    for (const Dictionary *domain : {&overlay_, &persistent_, &registration_}) {
        if (auto it = domain->find(key); it != domain->end())
            return it->second;
    }
    return std::nullopt;
}

std::optional<nlohmann::json> UserDefaults::storedValue(const std::string &key) const
{
    if (auto it = persistent_.find(key); it != persistent_.end())
        return it->second;
    return std::nullopt;
}

template <typename T, typename Accept>
T UserDefaults::typed(std::string_view key, Accept accept, T fallback) const
{
    for (const Dictionary *domain : {&overlay_, &persistent_}) {
        if (auto it = domain->find(key); it != domain->end()) {
            if (accept(it->second))
                return it->second.template get<T>();
            break;  // a value of the wrong type reads as the registered default
        }
    }
    if (auto it = registration_.find(key); it != registration_.end() && accept(it->second))
        return it->second.template get<T>();
    return fallback;
}

namespace {
bool isBoolean(const nlohmann::json &v) { return v.is_boolean(); }
bool isString(const nlohmann::json &v) { return v.is_string(); }
}  // namespace

template <>
bool UserDefaults::value(const Setting<bool> &setting) const
{
    return typed<bool>(setting.key, isBoolean, setting.fallback);
}

template <>
double UserDefaults::value(const Setting<double> &setting) const
{
    return typed<double>(setting.key, isFiniteNumber, setting.fallback);
}

template <>
std::string UserDefaults::value(const Setting<std::string> &setting) const
{
    return typed<std::string>(setting.key, isString, setting.defaultValue());
}

void UserDefaults::set(const std::string &key, nlohmann::json value)
{
    unsaved_[key] = value;
    persistent_[key] = std::move(value);
    save();
    post();
}

void UserDefaults::set(const Dictionary &values)
{
    for (const auto &[key, value] : values) {
        persistent_[key] = value;
        unsaved_[key] = value;
    }
    save();
    post();
}

void UserDefaults::remove(const std::string &key) { remove(std::vector<std::string>{key}); }

void UserDefaults::remove(const std::vector<std::string> &keys)
{
    bool removed = false;
    for (const auto &key : keys) {
        if (persistent_.erase(key) > 0) {
            removed = true;
            unsaved_[key] = std::nullopt;
        }
    }
    if (removed)
        save();
    post();
}

void UserDefaults::save()
{
    if (!writesToDisk())
        return;
    if (failing_) {
        // A disk that just refused a write is asked again once a second at most; the latest values
        // are written when that second is up.
        const double now = mainQueue().clock().now();
        const double wait = lastFailure_ + 1.0 - now;
        if (wait > 0) {
            if (!retry_.isPending() || retryAt_ > now + wait) {
                retryAt_ = now + wait;
                retry_ = mainQueue().after(wait, [this] { write(); });
            }
            return;
        }
    }
    write();
}

void UserDefaults::flush()
{
    if (writesToDisk() && !unsaved_.empty())
        write();
}

std::string UserDefaults::mergeIntoFile()
{
    // Another instance (one per display) shares the file: only what changed here goes in, merged
    // into what the file holds now, and the file is swapped only if nobody saved it meanwhile.
    std::string text, reason;
    const ReadResult read = readSettingsFile(path_, text, reason);
    if (read == ReadResult::unreadable)
        return reason;
    std::optional<std::string> expected;
    Dictionary base = persistent_;  // no file (removed by hand): everything we hold
    // A file that does not parse (one the user is half-way through editing, a link to something
    // else) is never merged over: it goes aside whole, as at start, and what we hold is saved.
    auto setAside = [&]() -> std::string {
        const auto aside = moveAside(path_);
        if (!aside)
            return std::strerror(errno);
        log("settings file " + path_ + " is not a JSON object; moved it to " + *aside + " and saved the settings in use");
        expected.reset();
        base = persistent_;
        return {};
    };
    if (read == ReadResult::ok) {
        expected = text;
        if (auto onDisk = parseObject(text))
            base = std::move(*onDisk);
        else if (auto failure = setAside(); !failure.empty())
            return failure;
    }
    constexpr int attempts = 4;
    for (int attempt = 0;; ++attempt) {
        Dictionary merged = std::move(base);
        for (const auto &[key, value] : unsaved_) {
            if (value)
                merged[key] = *value;
            else
                merged.erase(key);
        }
        FileSwap swap = FileSwap::swap(path_, formatSettingsFile(merged), 0600, size_t(settingsFileLimit), expected);
        if (!swap.error().empty())
            return swap.error();
        if (!swap.changed())
            return {};
        // Saved by another instance while we merged: theirs goes back, and we merge into it.
        swap.undo();
        if (attempt + 1 == attempts)
            return "the file kept changing while it was saved";
        base = {};
        expected.reset();
        if (swap.existed()) {
            if (swap.previous().error != 0)
                return std::strerror(swap.previous().error);
            expected = swap.previous().bytes;
            if (auto saved = parseObject(swap.previous().bytes))
                base = std::move(*saved);
            else if (auto failure = setAside(); !failure.empty())
                return failure;
        } else {
            base = persistent_;
        }
    }
}

void UserDefaults::write()
{
    retry_.cancel();
    const auto reason = mergeIntoFile();
    if (reason.empty()) {
        if (failing_)
            log("settings saved again to " + path_);
        failing_ = false;
        retryDelay_ = 0;
        unsaved_.clear();
        return;
    }
    if (!failing_)
        log("cannot save settings (" + reason + "); keeping changes in memory and trying again");
    failing_ = true;
    lastFailure_ = mainQueue().clock().now();
    // The disk may have room again without any change here: the write is tried again on its own,
    // less and less often, and once more when the application quits.
    retryDelay_ = std::clamp(retryDelay_ * 2, 1.0, 60.0);
    retryAt_ = lastFailure_ + retryDelay_;
    retry_ = mainQueue().after(retryDelay_, [this] { write(); });
}

std::string formatSettingsFile(const UserDefaults::Dictionary &dictionary)
{
    // nlohmann's object is a sorted map, and it writes integral doubles as "2.0".
    return nlohmann::json(dictionary).dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

}  // namespace vesk
