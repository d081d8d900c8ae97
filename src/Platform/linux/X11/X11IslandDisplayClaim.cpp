/*
 * Decides whether this process may show the island on the X display's screen, using a per-screen
 * selection as a lock. claim() looks up the selection's owner under a server grab; if none, it
 * creates a hidden 1x1 override-redirect window, stamps it with this process's pid and makes it
 * the owner. Otherwise it reports the holder's pid, read by windowPid().
 */
#include "Platform/IslandDisplayClaim.h"

#include "Platform/linux/X11/X11EventConnection.h"

#include <X11/Xatom.h>

#include <unistd.h>

namespace vesk {

namespace {

// Returns the window's _NET_WM_PID, or 0 when the property is missing, malformed or unreadable.
long windowPid(Display *display, Atom pidAtom, Window window)
{
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char *data = nullptr;
    long pid = 0;
    // Xlib hands format-32 items back as longs, so one item is read as a long.
    if (XGetWindowProperty(display, window, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after, &data)
            == Success
        && data && count == 1 && format == 32)
        pid = *reinterpret_cast<long *>(data);
    if (data)
        XFree(data);
    return pid;
}

}  // namespace

IslandDisplayClaim IslandDisplayClaim::claim()
{
    // The selection's owner window lives as long as the process: the claim goes with it.
    static Window owner = 0;
    auto *connection = X11EventConnection::shared();
    if (!connection)
        return {};
    // A nonzero owner means an earlier call already won; the server is not asked again.
    if (owner)
        return {Result::claimed, 0};
    Display *display = connection->display();
    const std::string name = "_VESK_ISLAND_S" + std::to_string(connection->screen());
    const std::vector<Atom> atoms = connection->atoms({name.c_str(), "_NET_WM_PID"});
    const Atom selection = atoms[0];
    const Atom pidAtom = atoms[1];

    // Looking and taking under one grab: of two Vesks starting at once, exactly one takes it.
    XGrabServer(display);
    const Window current = XGetSelectionOwner(display, selection);
    IslandDisplayClaim claim{Result::claimed, 0};
    if (current != None) {
        claim = {Result::taken, windowPid(display, pidAtom, current)};
    } else {
        XSetWindowAttributes attributes{};
        attributes.override_redirect = True;
        owner = XCreateWindow(display, connection->root(), -1, -1, 1, 1, 0, CopyFromParent, InputOnly, CopyFromParent,
                              CWOverrideRedirect, &attributes);
        const long pid = getpid();
        XChangeProperty(display, owner, pidAtom, XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char *>(&pid), 1);
        XStoreName(display, owner, "Vesk island owner");
        XSetSelectionOwner(display, selection, owner, CurrentTime);
    }
    XUngrabServer(display);
    // The round trip makes the server process every request, so the check below sees the real
    // owner.
    XSync(display, False);
    if (claim.result == Result::claimed && XGetSelectionOwner(display, selection) != owner)
        claim = {Result::taken, 0};
    return claim;
}

}  // namespace vesk
