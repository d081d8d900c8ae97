// The compositor's socket as WAYLAND_DISPLAY names it, and Vesk's lines before Qt's when Qt ends the
// process.
#include "Platform/WaylandSocket.h"

#include "Base/Log.h"
#include "TestSupport.h"

#include <QtGlobal>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace vesk;
using vesk::test::ScopedEnv;

// A bare name is joined to the runtime folder with exactly one slash between them. A name that
// starts with a slash is returned as it stands, whatever the folder.
TEST(WaylandSocket, ANameLiesInTheRuntimeFolderAndAFullPathStandsAlone)
{
    EXPECT_EQ(waylandSocketPath("wayland-1", "/run/user/1000"), "/run/user/1000/wayland-1");
    // A trailing slash on the folder is not doubled: "/run/user/1000/" and "wayland-1" still give
    // "/run/user/1000/wayland-1".
    EXPECT_EQ(waylandSocketPath("wayland-1", "/run/user/1000/"), "/run/user/1000/wayland-1");
    EXPECT_EQ(waylandSocketPath("/tmp/sway/wayland-2", "/run/user/1000"), "/tmp/sway/wayland-2");
    // An absolute name needs no runtime folder, so a null folder still yields the path.
    EXPECT_EQ(waylandSocketPath("/tmp/sway/wayland-2", nullptr), "/tmp/sway/wayland-2");
    // No compositor named, or a name with no folder to lie in: nothing to wait for or to name.
    EXPECT_EQ(waylandSocketPath(nullptr, "/run/user/1000"), "");
    EXPECT_EQ(waylandSocketPath("", "/run/user/1000"), "");
    // A bare name with a null or empty folder cannot be placed, so the result is empty, as for a
    // missing name.
    EXPECT_EQ(waylandSocketPath("wayland-1", nullptr), "");
    EXPECT_EQ(waylandSocketPath("wayland-1", ""), "");
}

namespace {
// Points at the vector recordQt appends to; it is null outside the test, so a Qt message arriving
// later is dropped rather than written into a vector that is gone.
std::vector<std::string> *qtLines = nullptr;
// Prefixes "Qt: " so that Qt's lines and Vesk's log lines can share one vector and their order can
// be checked.
void recordQt(QtMsgType, const QMessageLogContext &, const QString &message)
{
    if (qtLines)
        qtLines->push_back("Qt: " + message.toStdString());
}
}  // namespace

// Both the log sink and Qt's message handler feed the same vector, so the expectations check how
// Vesk's lines and Qt's lines interleave.
TEST(WaylandSocket, QtsFailuresAreAnnouncedBeforeQtsOwnLinesAndOtherMessagesPassAlone)
{
    std::vector<std::string> lines;
    qtLines = &lines;
    setLogSink([&](std::string_view line) { lines.emplace_back(line); });
    // The previous handler is kept so it can be restored before the assertions.
    const QtMessageHandler before = qInstallMessageHandler(recordQt);
    // These values are what the first Vesk line must name: "/run/user/1234/wayland-7".
    ScopedEnv display("WAYLAND_DISPLAY", std::string("wayland-7"));
    ScopedEnv runtime("XDG_RUNTIME_DIR", std::string("/run/user/1234"));

    // The expectations show a Vesk line just before each Qt failure line, while the QFont warning
    // passes with no Vesk line of its own.
    announceQtFailures();
    qWarning("The Wayland connection broke. Did the Wayland compositor die?");
    qWarning("QFont::setPointSizeF: Point size <= 0 (0.000000), must be greater than 0");
    {
        // Set only for this message, and restored before the test ends; the Vesk line before it
        // must quote "wayland" and name qt6-wayland.
        ScopedEnv platform("QT_QPA_PLATFORM", std::string("wayland"));
        // (Qt ends the process right after this one; here it is only a warning.)
        qWarning("This application failed to start because no Qt platform plugin could be initialized. "
                 "Reinstalling the application may fix this problem.");
    }

    // Everything is restored before the first ASSERT, so an early return cannot leave Qt or the
    // sink pointing at the local vector.
    qInstallMessageHandler(before);
    setLogSink(nullptr);
    qtLines = nullptr;
    // The expected order is Vesk, Qt, Qt (QFont), Vesk, Qt.
    ASSERT_EQ(lines.size(), 5u);
    // rfind(prefix, 0) == 0 is a starts-with test.
    EXPECT_EQ(lines[0].rfind("Vesk: ", 0), 0u) << lines[0];
    EXPECT_NE(lines[0].find("/run/user/1234/wayland-7"), std::string::npos) << lines[0];
    EXPECT_EQ(lines[1], "Qt: The Wayland connection broke. Did the Wayland compositor die?");
    EXPECT_EQ(lines[2].rfind("Qt: QFont", 0), 0u) << lines[2];
    EXPECT_EQ(lines[3].rfind("Vesk: ", 0), 0u) << lines[3];
    EXPECT_NE(lines[3].find("\"wayland\""), std::string::npos) << lines[3];
    EXPECT_NE(lines[3].find("qt6-wayland"), std::string::npos) << lines[3];
    EXPECT_EQ(lines[4].rfind("Qt: This application failed to start", 0), 0u) << lines[4];
}
