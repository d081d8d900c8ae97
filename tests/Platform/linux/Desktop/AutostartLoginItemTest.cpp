/*
 * Tests AutostartLoginItem against a temporary XDG_CONFIG_HOME, where its entry is the file
 * autostart/vesk.desktop. The fixture's helpers read and plant that file directly, so each test
 * can set the file up, call status(), registerItem() or unregisterItem(), and check the bytes and
 * permissions left behind. registerItem() and unregisterItem() return nullopt on success and a
 * message otherwise. status() reports enabled only for a readable regular file whose [Desktop
 * Entry] group is not switched off.
 */
#include "Platform/linux/Desktop/AutostartLoginItem.h"

#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>

using namespace vesk;

namespace {

class AutostartLoginItemTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    // This member is initialised from dir.path(), so dir must stay declared above it.
    test::ScopedEnv config{"XDG_CONFIG_HOME", dir.path().toStdString()};
    std::string entry() const { return dir.path().toStdString() + "/autostart/vesk.desktop"; }
    std::string read() const
    {
        std::ifstream in(entry());
        // A missing or unreadable file leaves the stream failed, and the result is then an empty
        // string.
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    void write(const std::string &text) const
    {
        QDir().mkpath(dir.path() + "/autostart");
        // The temporary stream is closed at the end of this statement, so the text is on disk
        // before the next status() call.
        std::ofstream(entry()) << text;
    }
};

TEST_F(AutostartLoginItemTest, RegisterWritesTheEntryAndUnregisterRemovesIt)
{
    AutostartLoginItem item("/opt/vesk/bin/vesk");
    EXPECT_EQ(item.status(), LoginItem::Status::disabled);
    EXPECT_EQ(item.registerItem(), std::nullopt);
    EXPECT_EQ(read(), "[Desktop Entry]\nType=Application\nName=Vesk\nExec=/opt/vesk/bin/vesk\n"
                      "TryExec=/opt/vesk/bin/vesk\nIcon=vesk\n"
                      "Terminal=false\n");
    struct stat info {};
    ASSERT_EQ(::stat(entry().c_str(), &info), 0);
    // Only the permission bits are compared: 0644 lets everyone read the entry and only its owner
    // write it.
    EXPECT_EQ(info.st_mode & 0777, 0644u);
    EXPECT_EQ(item.status(), LoginItem::Status::enabled);
    EXPECT_EQ(item.unregisterItem(), std::nullopt);
    EXPECT_EQ(item.status(), LoginItem::Status::disabled);
    EXPECT_EQ(item.unregisterItem(), std::nullopt);  // absent is done
}

TEST_F(AutostartLoginItemTest, APathWithABlankAndADollarIsQuoted)
{
    AutostartLoginItem item("/home/a b/$HOME/100%/vesk");
    ASSERT_EQ(item.registerItem(), std::nullopt);
    // quoteExecArgument gives \$ and %% (see the next check). Writing the value into the file
    // escapes that backslash once more, so the file holds two backslashes before $.
    EXPECT_NE(read().find("Exec=\"/home/a b/\\\\$HOME/100%%/vesk\"\n"), std::string::npos) << read();
    // TryExec is a path, not a command line: unquoted, only a backslash escaped.
    EXPECT_NE(read().find("\nTryExec=/home/a b/$HOME/100%/vesk\n"), std::string::npos) << read();
    EXPECT_EQ(desktop_entry::quoteExecArgument("/home/a b/$HOME/100%/vesk"), "\"/home/a b/\\$HOME/100%%/vesk\"");
    // Quoting and then splitting must give back exactly one argument, equal to the input, even
    // with quotes, backticks, a backslash and a dollar in it.
    const auto back = desktop_entry::splitExec(*desktop_entry::quoteExecArgument("/x/\"q\" `b` \\ $"));
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, std::vector<std::string>{"/x/\"q\" `b` \\ $"});
}

TEST_F(AutostartLoginItemTest, HiddenOrDisabledEntriesAreOff)
{
    AutostartLoginItem item("/usr/bin/vesk");
    write("[Desktop Entry]\nType=Application\nExec=vesk\nHidden=true\n");
    EXPECT_EQ(item.status(), LoginItem::Status::disabled);
    write("[Desktop Entry]\nExec=vesk\nX-GNOME-Autostart-enabled=false\n");
    EXPECT_EQ(item.status(), LoginItem::Status::disabled);
    // Hidden=true in a later group such as [Desktop Action x] does not count; only the [Desktop
    // Entry] group decides.
    write("[Desktop Entry]\nExec=vesk\n[Desktop Action x]\nHidden=true\n");
    EXPECT_EQ(item.status(), LoginItem::Status::enabled);
    write("[Desktop Entry]\nExec=vesk\nX-GNOME-Autostart-enabled=true\n");
    EXPECT_EQ(item.status(), LoginItem::Status::enabled);
}

TEST_F(AutostartLoginItemTest, AFolderInTheWayOrALineBreakFails)
{
    // A folder at the entry's own path makes both writing and removing the entry fail.
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(entry())));
    AutostartLoginItem item("/usr/bin/vesk");
    EXPECT_EQ(item.status(), LoginItem::Status::disabled);
    const auto failure = item.registerItem();
    ASSERT_TRUE(failure);
    EXPECT_NE(failure->find("vesk.desktop"), std::string::npos);
    EXPECT_TRUE(item.unregisterItem());
    // The folder is removed so that the check of the next item starts from no entry.
    ASSERT_TRUE(QDir().rmdir(QString::fromStdString(entry())));

    // A line break would split the Exec line into two keys, so registering fails before any file
    // is created.
    AutostartLoginItem broken("/usr/bin/ve\nsk");
    EXPECT_TRUE(broken.registerItem());
    EXPECT_FALSE(QFile::exists(QString::fromStdString(entry())));
}

TEST_F(AutostartLoginItemTest, AnUnreadableEntryIsOffAndCannotBeReplaced)
{
    // Permission bits do not stop root, so chmod 0 would not make the entry unreadable.
    if (::geteuid() == 0)
        GTEST_SKIP() << "root reads every file";
    write("[Desktop Entry]\nExec=vesk\n");
    ASSERT_EQ(::chmod(entry().c_str(), 0), 0);
    AutostartLoginItem item("/usr/bin/vesk");
    EXPECT_EQ(item.status(), LoginItem::Status::disabled);
    // Registering fails rather than overwrite a file it could not read.
    EXPECT_TRUE(item.registerItem());
}

TEST_F(AutostartLoginItemTest, OnlyTheStartOfAHugeEntryIsRead)
{
    // What lies past the first 64 KiB is never read: here a switch that would turn the entry off.
    const std::string head = "[Desktop Entry]\nExec=vesk\n";
    std::string padding;
    // Each padding line is 2 + 61 + 1 = 64 bytes; the loop stops once the padding reaches
    // readLimit, so the Hidden=true written after the head and padding lies past the limit.
    while (padding.size() < AutostartLoginItem::readLimit)
        padding += "# " + std::string(61, '.') + "\n";
    AutostartLoginItem item("/usr/bin/vesk");
    write(head + padding + "Hidden=true\n");
    EXPECT_EQ(item.status(), LoginItem::Status::enabled);
    write("[Desktop Entry]\nHidden=true\n" + padding);
    EXPECT_EQ(item.status(), LoginItem::Status::disabled);

    // Something that is not a regular file is never opened in a way that waits on it.
    ::unlink(entry().c_str());
    // Opening a FIFO for reading would wait for a writer, so status() and registerItem() must
    // refuse it without blocking.
    ASSERT_EQ(::mkfifo(entry().c_str(), 0600), 0);
    EXPECT_EQ(item.status(), LoginItem::Status::disabled);
    const auto failure = item.registerItem();
    ASSERT_TRUE(failure);
    EXPECT_NE(failure->find("is not a regular file"), std::string::npos) << *failure;
}

TEST_F(AutostartLoginItemTest, ALinkAtTheEntryIsReplacedNotWrittenThrough)
{
    const QString profile = dir.path() + "/.profile";
    {
        QFile file(profile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("export PATH=$HOME/bin:$PATH\n");
    }
    QDir().mkpath(dir.path() + "/autostart");
    // The entry is a symbolic link to the profile; registering must replace the link and leave the
    // profile's text untouched.
    ASSERT_TRUE(QFile::link(profile, QString::fromStdString(entry())));
    AutostartLoginItem item("/opt/vesk/bin/vesk");
    ASSERT_EQ(item.registerItem(), std::nullopt);
    EXPECT_FALSE(QFileInfo(QString::fromStdString(entry())).isSymLink());
    EXPECT_EQ(read(), *AutostartLoginItem::entryText("/opt/vesk/bin/vesk"));
    QFile file(profile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "export PATH=$HOME/bin:$PATH\n");

    // A link to nothing is replaced too.
    ASSERT_EQ(item.unregisterItem(), std::nullopt);
    ASSERT_TRUE(QFile::link(dir.path() + "/missing", QString::fromStdString(entry())));
    ASSERT_EQ(item.registerItem(), std::nullopt);
    // If the write had followed the dangling link, it would have created the missing target.
    EXPECT_FALSE(QFileInfo::exists(dir.path() + "/missing"));
    EXPECT_EQ(item.status(), LoginItem::Status::enabled);
}

}  // namespace
