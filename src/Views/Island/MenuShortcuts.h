#pragma once

class QMenu;

namespace vesk {

// Makes an open menu answer the shortcuts its items show, as a click on the item would. Qt
// matches an item's shortcut only through a window the menu belongs to (a menu bar's), so a menu
// popped up on its own (the tray's, the island's) shows Ctrl+Q beside "Quit Vesk" and ignores it.
// Lives as long as the menu.
void answerShortcutsWhileOpen(QMenu &menu);

}  // namespace vesk
