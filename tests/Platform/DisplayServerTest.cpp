// The one answer to which display server Qt's windows go to, and the session's own kind.
#include "Platform/DisplayServer.h"
#include "Platform/QtPlatformChoice.h"

#include <gtest/gtest.h>

#include <QGuiApplication>

#include <cstdlib>
#include <optional>
#include <string>

using namespace vesk;

namespace {

// Sets a variable for one scope and puts it back as it was, whatever the test asserted.
class ScopedVariable {
public:
    // The old value is copied into a string before setenv runs, because the pointer getenv returns
    // may not survive a later change to the environment; a null value means the variable is
    // removed for the scope.
    ScopedVariable(const char *name, const char *value) : name_(name)
    {
        if (const char *was = std::getenv(name))
            was_ = was;
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    // A variable that did not exist before is unset again rather than left empty, so later tests
    // see the environment exactly as it was.
    ~ScopedVariable()
    {
        if (was_)
            ::setenv(name_, was_->c_str(), 1);
        else
            ::unsetenv(name_);
    }

private:
    // Not owned: the caller's string must outlive this object, which the string literals used here
    // do.
    const char *name_;
    std::optional<std::string> was_;
};

// An empty name gives none, which is kept apart from other, the result for a named platform
// outside the known servers.
TEST(DisplayServer, QtsPlatformNamesMapOntoTheServerBehindThem)
{
    EXPECT_EQ(displayServerOfQtPlatform("xcb"), DisplayServer::x11);
    EXPECT_EQ(displayServerOfQtPlatform("wayland"), DisplayServer::wayland);
    EXPECT_EQ(displayServerOfQtPlatform("wayland-egl"), DisplayServer::wayland) << "every Wayland plugin";
    EXPECT_EQ(displayServerOfQtPlatform("offscreen"), DisplayServer::offscreen);
    EXPECT_EQ(displayServerOfQtPlatform("minimal"), DisplayServer::other);
    EXPECT_EQ(displayServerOfQtPlatform("xcbx"), DisplayServer::other) << "a whole name, not a prefix";
    EXPECT_EQ(displayServerOfQtPlatform("way"), DisplayServer::other);
    EXPECT_EQ(displayServerOfQtPlatform(""), DisplayServer::none);
}

TEST(DisplayServer, TheAnswerIsThePlatformQtLoadedAndStaysWhenTheEnvironmentChanges)
{
    // Needs the QGuiApplication created by the test program's main; without it there is no loaded
    // platform to compare.
    ASSERT_NE(qGuiApp, nullptr);
    const DisplayServer loaded = displayServerOfQtPlatform(QGuiApplication::platformName().toStdString());
    EXPECT_NE(loaded, DisplayServer::none);
    EXPECT_EQ(displayServer(), loaded);
    // Programs started later get the environment back; the answer for this process stays.
    ScopedVariable platform("QT_QPA_PLATFORM", loaded == DisplayServer::wayland ? "xcb" : "wayland");
    // The variable is set to the server that was not loaded, so an answer that re-read the
    // environment would differ from loaded and fail.
    restoreQtPlatformEnvironment();
    EXPECT_EQ(displayServer(), loaded);
}

// The four blocks cover the cases: a set WAYLAND_DISPLAY wins over an x11 session type, a wayland
// session type suffices alone, and with neither the answer is false.
TEST(DisplayServer, TheSessionIsWaylandWhenItsCompositorIsNamedOrItsTypeSaysSo)
{
    {
        ScopedVariable display("WAYLAND_DISPLAY", nullptr);
        ScopedVariable type("XDG_SESSION_TYPE", "x11");
        EXPECT_FALSE(sessionIsWayland());
    }
    {
        ScopedVariable display("WAYLAND_DISPLAY", "wayland-1");
        ScopedVariable type("XDG_SESSION_TYPE", "x11");
        EXPECT_TRUE(sessionIsWayland()) << "a compositor to connect to";
    }
    {
        ScopedVariable display("WAYLAND_DISPLAY", nullptr);
        ScopedVariable type("XDG_SESSION_TYPE", "wayland");
        EXPECT_TRUE(sessionIsWayland());
    }
    {
        ScopedVariable display("WAYLAND_DISPLAY", nullptr);
        ScopedVariable type("XDG_SESSION_TYPE", nullptr);
        EXPECT_FALSE(sessionIsWayland());
    }
}

}  // namespace
