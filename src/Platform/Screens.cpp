/*
 * Numbers displays by output name, supplies the lookup and y-flip helpers every Screens service
 * shares, and holds the installed service, which is the Qt-backed one by default.
 */
#include "Platform/Screens.h"

#include "Platform/InstalledService.h"

#include "Platform/linux/Desktop/QtScreens.h"

#include <algorithm>

namespace vesk {

// The key takes the first free "#n" suffix: with "DP-1" and "DP-1#2" present it becomes "DP-1#3".
// A new key gets table size + 1, so numbers start at 1 and, since entries are never removed, are
// never reused.
uint32_t DisplayNumbers::number(const QString &name, const std::vector<QString> &present, QString *keyOut)
{
    QString key = name;
    for (int n = 2; std::find(present.begin(), present.end(), key) != present.end(); ++n)
        key = name + QLatin1Char('#') + QString::number(n);
    if (keyOut)
        *keyOut = key;
    auto it = table_.constFind(key);
    if (it != table_.constEnd())
        return *it;
    const auto number = uint32_t(table_.size() + 1);
    table_.insert(key, number);
    return number;
}

std::optional<Screen> Screens::screen(uint32_t displayNumber) const
{
    for (auto &s : screens()) {
        if (s.displayNumber == displayNumber)
            return s;
    }
    return std::nullopt;
}

QRectF Screens::toYUp(const QRectF &rect) const
{
    const auto all = screens();
    if (all.empty())
        return rect;
    // The primary comes first, so its bottom edge is the axis: on a 1080-high primary at the
    // origin, a rect at y 0, height 30 maps to y 1050.
    const double axis = all.front().frame.bottom();
    return QRectF(rect.x(), axis - rect.bottom(), rect.width(), rect.height());
}

namespace {
InstalledService<Screens, QtScreens> installed;
}

Screens &screens() { return installed.get(); }

void setScreens(Screens *service) { installed.install(service); }

}  // namespace vesk
