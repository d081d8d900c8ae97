// Which display server Qt's windows go to, decided before the application object is made.
#include "Platform/QtPlatformChoice.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

using namespace vesk;

namespace {

std::optional<std::string> env(const char *name)
{
    const char *value = std::getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
}

// Puts back the variables a test changes, whatever it asserted.
struct SavedEnvironment {
    SavedEnvironment() : platform(env("QT_QPA_PLATFORM")), wayland(env("WAYLAND_DISPLAY")) {}
    ~SavedEnvironment()
    {
        restore("QT_QPA_PLATFORM", platform);
        restore("WAYLAND_DISPLAY", wayland);
    }
    static void restore(const char *name, const std::optional<std::string> &value)
    {
        if (value)
            ::setenv(name, value->c_str(), 1);
        else
            ::unsetenv(name);
    }
    std::optional<std::string> platform, wayland;
};

TEST(QtPlatformChoice, WithoutAWaylandCompositorQtGoesToX11AndProgramsStartedLaterDoNotInheritTheChoice)
{
    SavedEnvironment saved;
    // No compositor is asked: the session has none.
    ::unsetenv("WAYLAND_DISPLAY");
    ::unsetenv("QT_QPA_PLATFORM");
    chooseQtPlatform();
    EXPECT_EQ(env("QT_QPA_PLATFORM"), std::optional<std::string>("xcb"));
    restoreQtPlatformEnvironment();
    EXPECT_FALSE(env("QT_QPA_PLATFORM"));
    // Restoring twice takes nothing the user set meanwhile.
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    restoreQtPlatformEnvironment();
    EXPECT_EQ(env("QT_QPA_PLATFORM"), std::optional<std::string>("offscreen"));
}

TEST(QtPlatformChoice, APlatformTheUserChoseStandsAndIsKept)
{
    SavedEnvironment saved;
    ::unsetenv("WAYLAND_DISPLAY");
    ::setenv("QT_QPA_PLATFORM", "wayland", 1);
    chooseQtPlatform();
    EXPECT_EQ(env("QT_QPA_PLATFORM"), std::optional<std::string>("wayland"));
    restoreQtPlatformEnvironment();
    EXPECT_EQ(env("QT_QPA_PLATFORM"), std::optional<std::string>("wayland"));
}

}  // namespace
