// The bookkeeping of partial files by inode, on made-up event sequences.
#include "Platform/linux/Desktop/DownloadFolder.h"

#include <gtest/gtest.h>

#include <sys/inotify.h>

#include <cstring>
#include <map>

using namespace vesk;
using Kind = DownloadFolder::Change::Kind;

namespace {

// A folder of names and inodes that the events describe.
struct FakeFolder {
    // Maps each file name to its inode. Tests edit the map between calls to `apply` to model what
    // the folder holds at each moment.
    std::map<std::string, uint64_t> files;
    DownloadFolder::Lookup lookup()
    {
        // The lambda captures `this` and looks the name up at call time, so it sees later edits to
        // `files` and needs the fake folder to outlive it.
        return [this](const std::string &name) -> std::optional<uint64_t> {
            auto it = files.find(name);
            return it == files.end() ? std::nullopt : std::optional(it->second);
        };
    }
    DownloadFolder::Listing listing()
    {
        // Names come out in `std::map` key order, which is sorted.
        return [this] {
            std::vector<std::string> names;
            for (const auto &entry : files)
                names.push_back(entry.first);
            return names;
        };
    }
};

// Builds one raw inotify record: the header followed by the name, padded with NULs to `len`. An
// empty name gives `len` 0. Otherwise `len` is `max(padTo, size + 1)`, so there is at least one
// terminating NUL. For example, `"a.part"` with `padTo` 16 gives 16 (7 < 16), and `"b"` gives 2.
std::string record(uint32_t mask, uint32_t cookie, const std::string &name, size_t padTo = 0)
{
    const size_t len = name.empty() ? 0 : std::max(padTo, name.size() + 1);
    inotify_event event{};
    event.mask = mask;
    event.cookie = cookie;
    event.len = uint32_t(len);
    std::string bytes(reinterpret_cast<const char *>(&event), sizeof event);
    std::string padded = name;
    padded.resize(len, '\0');
    return bytes + padded;
}

}  // namespace

TEST(DownloadFolderTest, TheBufferIsSplitIntoItsRecordsAndATruncatedOneEndsIt)
{
    // The first record is padded to 16 bytes, so the parser must step by `len` rather than by the
    // name's length. The last record has `len` 0 and is exactly one header.
    const std::string buffer = record(IN_CREATE, 0, "a.part", 16) + record(IN_MOVED_FROM, 7, "b") + record(IN_DELETE_SELF, 0, "");
    auto events = parseInotifyBuffer(buffer.data(), buffer.size());
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].name, "a.part");
    EXPECT_EQ(events[1].cookie, 7u);
    EXPECT_EQ(events[2].name, "");
    // Dropping one byte cuts the third record's header short, so parsing stops after two.
    EXPECT_EQ(parseInotifyBuffer(buffer.data(), buffer.size() - 1).size(), 2u);
    std::string unterminated = record(IN_CREATE, 0, "abc");
    // The name's only NUL is overwritten, so the name is unterminated and no event comes out at
    // all.
    unterminated.back() = 'x';
    EXPECT_TRUE(parseInotifyBuffer(unterminated.data(), unterminated.size()).empty());
}

TEST(DownloadFolderTest, APartialFileRenamedWithoutItsSuffixEnded)
{
    FakeFolder folder;
    DownloadFolder state;
    folder.files["a.part"] = 5;
    // The change carries the inode that `lookup` gives for the new partial name, here 5.
    auto changes = state.apply({{IN_CREATE, 0, "a.part"}}, folder.lookup(), folder.listing());
    EXPECT_EQ(changes, (std::vector<DownloadFolder::Change>{{Kind::started, 5}}));
    // MOVED_FROM and MOVED_TO with the same cookie in one batch form a rename inside the folder.
    // The new name has no suffix, so the download ended. `files` still lacks `"a"`, so the inode 5
    // is not the result of looking up the new name.
    changes = state.apply({{IN_MOVED_FROM, 9, "a.part"}, {IN_MOVED_TO, 9, "a"}}, folder.lookup(), folder.listing());
    EXPECT_EQ(changes, (std::vector<DownloadFolder::Change>{{Kind::ended, 5}}));
    EXPECT_TRUE(state.downloads().empty());
}

TEST(DownloadFolderTest, AMoveWithoutItsOtherHalfLeftTheFolder)
{
    FakeFolder folder;
    DownloadFolder state;
    folder.files["a.crdownload"] = 3;
    state.apply({{IN_CREATE, 0, "a.crdownload"}}, folder.lookup(), folder.listing());
    // With no MOVED_TO for cookie 4 in the batch, the file counts as moved out and is cancelled.
    auto changes = state.apply({{IN_MOVED_FROM, 4, "a.crdownload"}}, folder.lookup(), folder.listing());
    EXPECT_EQ(changes, (std::vector<DownloadFolder::Change>{{Kind::cancelled, 3}}));
}

TEST(DownloadFolderTest, AnOverflowRescansTheFolder)
{
    FakeFolder folder;
    DownloadFolder state;
    folder.files = {{"a.part", 1}, {"b.part", 2}, {"c.part", 3}};
    state.apply({{IN_CREATE, 0, "a.part"}, {IN_CREATE, 0, "b.part"}}, folder.lookup(), folder.listing());
    // The files change with no events, as when the queue overflows.
    folder.files = {{"a", 1}, {"c.part", 3}};  // a finished, b went, c began, all unseen
    // The overflow makes `apply` rebuild its state from `listing` and `lookup`. Inode 1 now has a
    // name without a suffix, so it ended. Inode 2 is gone, so it is cancelled. Inode 3 is new
    // under a partial name, so it started.
    auto changes = state.apply({{IN_Q_OVERFLOW, 0, ""}}, folder.lookup(), folder.listing());
    EXPECT_EQ(changes, (std::vector<DownloadFolder::Change>{{Kind::ended, 1}, {Kind::cancelled, 2}, {Kind::started, 3}}));
}

TEST(DownloadFolderTest, NamesWithOnlyASuffixAreNotPartialFiles)
{
    EXPECT_TRUE(DownloadFolder::isPartial("x.part"));
    EXPECT_TRUE(DownloadFolder::isPartial("x.crdownload"));
    // A bare suffix with nothing before it is not a partial file. The suffix must also match
    // exactly and in lower case.
    EXPECT_FALSE(DownloadFolder::isPartial(".part"));
    EXPECT_FALSE(DownloadFolder::isPartial("x.partial"));
    EXPECT_FALSE(DownloadFolder::isPartial("x.PART"));
}
