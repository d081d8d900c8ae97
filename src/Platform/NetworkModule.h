#pragma once

#include "VeskVersion.h"

#include <QtGlobal>

#include <memory>
#include <optional>
#include <string>

namespace vesk {

class SharedLibrary;

#define VESK_NETWORK_MODULE_TEXT(x) #x
#define VESK_NETWORK_MODULE_NUMBER(x) VESK_NETWORK_MODULE_TEXT(x)
// The build a network module was made with. The classes it makes are laid out as that build's
// headers said, so the program takes them only from a module of its own build: the same version,
// build number and Qt.
inline constexpr const char *networkModuleTag =
    "vesk-network " VESK_VERSION " build " VESK_NETWORK_MODULE_NUMBER(VESK_BUILD) " qt " QT_VERSION_STR;
#undef VESK_NETWORK_MODULE_NUMBER
#undef VESK_NETWORK_MODULE_TEXT

// What the network module exports for each thing it makes, under the name the made thing's
// interface gives (`WebFetcher::networkModuleEntry`):
//
//     extern "C" VESK_NETWORK_MODULE_EXPORT const vesk::NetworkModuleEntry<vesk::WebFetcher>
//         vesk_web_fetcher{vesk::networkModuleTag, [] () -> vesk::WebFetcher * { return new QtWebFetcher; }};
//
// The tag comes first in every version of the entry: it is all the loader reads before it knows
// the module is its own.
template <typename T>
struct NetworkModuleEntry {
    const char *tag;
    T *(*make)();
};

#define VESK_NETWORK_MODULE_EXPORT __attribute__((visibility("default")))

// Vesk's network access, Qt's network module with the ten libraries it brings, lives in a library
// of its own, VeskNetwork.so, that nothing on screen needs at start: it is opened on the first
// request, and stays. Without it nothing is fetched, quietly, as in an installation that leaves it
// out; a module that is there but lacks an entry, or is of another build, is logged (once) and
// nothing is fetched either.
class NetworkModule {
public:
    // The module at `path`; none when there is no path.
    explicit NetworkModule(const std::optional<std::string> &path);
    ~NetworkModule();
    NetworkModule(const NetworkModule &) = delete;
    NetworkModule &operator=(const NetworkModule &) = delete;

    // The module that ships with the program, opened on first use.
    static NetworkModule &bundled();

    // A new T from the module's entry `name`, or null when the module, the entry or a matching
    // tag is missing.
    template <typename T>
    std::unique_ptr<T> make(const char *name = T::networkModuleEntry)
    {
        const auto *entry = static_cast<const NetworkModuleEntry<T> *>(checkedEntry(name));
        return entry && entry->make ? std::unique_ptr<T>(entry->make()) : nullptr;
    }

private:
    const void *checkedEntry(const char *name);

    std::unique_ptr<SharedLibrary> library_;
    bool reported_ = false;
};

}  // namespace vesk
