/*
 * Keeps the installed MPRIS bus service, with DBusMprisBus as its default type, and derives the
 * identity by which a player is matched to an application.
 */
#include "Platform/MprisBus.h"

#include "Platform/InstalledService.h"

#include "Platform/linux/DBus/DBusMprisBus.h"

namespace vesk {

namespace {
InstalledService<MprisBus, DBusMprisBus> installed;
}

QString MprisBus::identity(const Player &player)
{
    if (!player.desktopEntry.isEmpty())
        return player.desktopEntry;
    const QString prefixText = QString::fromLatin1(prefix);
    // A bus name "org.mpris.MediaPlayer2.player.instance2" yields "player.instance2"; a name
    // without the prefix comes back whole.
    return player.busName.startsWith(prefixText) ? player.busName.mid(prefixText.size()) : player.busName;
}

MprisBus &mprisBus() { return installed.get(); }

void setMprisBus(MprisBus *bus) { installed.install(bus); }

}  // namespace vesk
