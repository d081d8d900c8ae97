/*
 * Opens the network library and hands out an entry only once it begins with this build's tag.
 * bundled() keeps one module for the whole run, and make() builds its objects through
 * checkedEntry(), which logs only the first refusal.
 */
#include "Platform/NetworkModule.h"

#include "Base/Log.h"
#include "Base/SharedLibrary.h"
#include "Platform/BundledLibrary.h"

#include <cstring>

namespace vesk {

NetworkModule::NetworkModule(const std::optional<std::string> &path)
    : library_(path ? std::make_unique<SharedLibrary>(path->c_str()) : nullptr)
{
}

NetworkModule::~NetworkModule() = default;

NetworkModule &NetworkModule::bundled()
{
    static NetworkModule module(bundledLibraryPath(QStringLiteral("VeskNetwork.so")));
    return module;
}

const void *NetworkModule::checkedEntry(const char *name)
{
    // With no path, or with a library object that tests false, there is no entry to give.
    if (!library_ || !*library_)
        return nullptr;
    const void *entry = library_->symbol(name);
    // The tag pointer is the entry's first field, so it can be read before the rest of the entry
    // is trusted to match.
    const char *tag = entry ? *static_cast<const char *const *>(entry) : nullptr;
    if (tag && std::strcmp(tag, networkModuleTag) == 0)
        return entry;
    // reported_ limits the log to one message per module, whichever entry failed first.
    if (!reported_) {
        reported_ = true;
        if (!entry)
            log(std::string("the network module has no entry ") + name + "; nothing is fetched");
        else
            log(std::string("the network module is of another build (") + (tag ? tag : "no tag") + ", this is "
                + networkModuleTag + "); nothing is fetched");
    }
    return nullptr;
}

}  // namespace vesk
