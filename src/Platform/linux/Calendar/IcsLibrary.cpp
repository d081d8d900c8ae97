/*
 * Picks the libical function table that the calendar code calls. A table set through setLibical
 * comes first, and it counts only when it is complete. Otherwise the installed library is opened
 * on the first call and kept for the life of the process. A failed open, or a missing function, is
 * logged once, and both lookups then give null.
 */
#include "Platform/linux/Calendar/IcsLibrary.h"

#include "Base/Log.h"

#include <QtGlobal>

#include <atomic>
#include <string>

namespace vesk::ics {

namespace {

std::atomic<const Libical *> replaced{nullptr};

const Libical *installed()
{
    // A function-local static is initialised once even when first calls race, so the library is
    // opened and any failure logged a single time.
    static const Libical *const table = []() -> const Libical * {
        static const Libical library({libicalSoname});
        if (library.complete())
            return &library;
        std::string line = std::string("calendar: ") + libicalSoname;
        if (!library.opened()) {
            line += " cannot be opened";
        } else {
            line += " lacks";
            for (const char *name : library.missing())
                line += std::string(" ") + name;
        }
        log(line + "; calendar files are not read");
        return nullptr;
    }();
    return table;
}

}  // namespace

const Libical *libical()
{
    // An incomplete replacement gives null, just as an incomplete installed library does.
    if (const Libical *table = replaced.load(std::memory_order_acquire))
        return table->complete() ? table : nullptr;
    return installed();
}

const Libical &ical()
{
    const Libical *table = libical();
    Q_ASSERT(table);
    return *table;
}

void setLibical(const Libical *table) { replaced.store(table, std::memory_order_release); }

}  // namespace vesk::ics
