/*
 * Lets a popped-up menu act on its items' shortcuts: a filter parented to the menu sees each key
 * press the menu gets and, when the press equals an enabled, visible item's shortcut, highlights
 * that item and sends the menu a Return so it triggers and closes as after a click. Being the
 * menu's child, the filter is deleted with the menu.
 */
#include "Views/Island/MenuShortcuts.h"

#include <QAction>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMenu>

namespace vesk {

namespace {

class ShortcutAnswer final : public QObject {
public:
    explicit ShortcutAnswer(QMenu &menu) : QObject(&menu), menu_(menu) {}

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != &menu_ || event->type() != QEvent::KeyPress)
            return false;
        // The key and its modifiers become one single-chord sequence, so Ctrl+Q compares equal to
        // an item whose shortcut is Ctrl+Q.
        const QKeySequence pressed(static_cast<QKeyEvent *>(event)->keyCombination());
        for (QAction *action : menu_.actions()) {
            if (action->isSeparator() || !action->isEnabled() || !action->isVisible() || action->shortcut() != pressed)
                continue;
            // Chosen as Return chooses the highlighted item, so the menu closes as after a click.
            menu_.setActiveAction(action);
            QKeyEvent choose(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
            QCoreApplication::sendEvent(&menu_, &choose);
            // True consumes the original press, so the menu does not also handle it.
            return true;
        }
        return false;
    }

private:
    QMenu &menu_;
};

}  // namespace

void answerShortcutsWhileOpen(QMenu &menu) { menu.installEventFilter(new ShortcutAnswer(menu)); }

}  // namespace vesk
