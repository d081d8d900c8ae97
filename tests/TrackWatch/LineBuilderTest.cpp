/*
 * Tests LineBuilder, whose publish turns a now-playing map (or null) with a playing flag and an
 * optional bundle ID into one JSON line, or none when the line cannot be written. The builder
 * remembers artwork and shuffle and repeat modes between publishes, so the order of calls within
 * each test is part of what it checks. Further tests cover serializeLine's escaping, base64Encode,
 * copyInfo reading a C dictionary, and the cap on text fields.
 */
#include "TrackWatch/LineBuilder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace trackwatch;
using Json = nlohmann::json;

namespace {

InfoNumber real(double v)
{
    // A number with no integer form: isInteger false.
    return {v, 0, false};
}
InfoNumber whole(std::int64_t v)
{
    // Carries both the double and the int64 with isInteger set, which lets the line keep the
    // integer form.
    return {double(v), v, true};
}

// A map holding only the title key.
NowPlayingInfo track(const std::string &title)
{
    return {{"kMRMediaRemoteNowPlayingInfoTitle", title}};
}

class LineBuilderTest : public ::testing::Test {
protected:
    // Fails the test when publish gives nothing, yet returns a null Json so later expectations
    // fail instead of crashing.
    Json line(const NowPlayingInfo *info, bool playing = true, std::optional<std::string> bundleID = std::nullopt)
    {
        auto text = builder.publish(info, playing, bundleID);
        EXPECT_TRUE(text);
        return text ? Json::parse(*text) : Json();
    }
    LineBuilder builder;
};

TEST_F(LineBuilderTest, NoTitleIsTheEmptyForm)
{
    // A null map, an empty title and a title that is not a string all give the empty form,
    // whatever the bundle ID; a single space is kept as is, not trimmed.
    EXPECT_EQ(builder.publish(nullptr, true, "x"), R"({"empty":true})");
    NowPlayingInfo emptyTitle = track("");
    EXPECT_EQ(builder.publish(&emptyTitle, true, std::nullopt), R"({"empty":true})");
    NowPlayingInfo numberTitle{{"kMRMediaRemoteNowPlayingInfoTitle", whole(5)}};
    EXPECT_EQ(builder.publish(&numberTitle, true, std::nullopt), R"({"empty":true})");
    NowPlayingInfo space = track(" ");
    EXPECT_EQ(line(&space)["title"], " ");
}

TEST_F(LineBuilderTest, KeysOfTheTrackForm)
{
    NowPlayingInfo info = track("Song");
    info["kMRMediaRemoteNowPlayingInfoArtist"] = std::string("");
    info["kMRMediaRemoteNowPlayingInfoAlbum"] = whole(3);  // not a string: left out
    info["kMRMediaRemoteNowPlayingInfoDuration"] = whole(180);
    info["kMRMediaRemoteNowPlayingInfoElapsedTime"] = real(12.25);
    info["kMRMediaRemoteNowPlayingInfoPlaybackRate"] = std::string("1");  // not a number: left out
    // Any nonzero number counts as true, so 0.5 gives explicit true and whole(0) gives liked
    // false.
    info["kMRMediaRemoteNowPlayingInfoIsExplicitTrack"] = real(0.5);
    info["kMRMediaRemoteNowPlayingInfoIsLiked"] = whole(0);
    // A date goes out as its plain number of seconds.
    info["kMRMediaRemoteNowPlayingInfoTimestamp"] = InfoDate{1700000000.5};
    const std::string text = *builder.publish(&info, false, std::string("org.example.Player"));
    const Json j = Json::parse(text);
    EXPECT_EQ(j["title"], "Song");
    EXPECT_EQ(j["playing"], false);
    EXPECT_EQ(j["bundleID"], "org.example.Player");
    EXPECT_EQ(j["artist"], "");
    EXPECT_FALSE(j.contains("album"));
    // Checked in the raw text because a parsed comparison does not tell 180 from 180.0.
    EXPECT_NE(text.find(R"("duration":180,)"), std::string::npos) << "an integer stays an integer: " << text;
    EXPECT_EQ(j["elapsed"], 12.25);
    EXPECT_FALSE(j.contains("rate"));
    EXPECT_EQ(j["explicit"], true);
    EXPECT_EQ(j["liked"], false);
    EXPECT_EQ(j["timestamp"], 1700000000.5);
    // Keys never supplied and never remembered by this fresh builder stay out.
    EXPECT_FALSE(j.contains("shuffle"));
    EXPECT_FALSE(j.contains("artwork"));
    EXPECT_FALSE(j.contains("empty"));
}

TEST_F(LineBuilderTest, NonFiniteNumbersAreLeftOutAndTheLineStillWritten)
{
    NowPlayingInfo info = track("Song");
    // Each non-finite value is dropped on its own key; the rest of the line is still written.
    info["kMRMediaRemoteNowPlayingInfoDuration"] = real(std::numeric_limits<double>::infinity());
    info["kMRMediaRemoteNowPlayingInfoElapsedTime"] = real(std::nan(""));
    info["kMRMediaRemoteNowPlayingInfoPlaybackRate"] = real(-std::numeric_limits<double>::infinity());
    info["kMRMediaRemoteNowPlayingInfoTimestamp"] = InfoDate{std::nan("")};
    const Json j = line(&info);
    EXPECT_EQ(j["title"], "Song");
    for (const char *key : {"duration", "elapsed", "rate", "timestamp"})
        EXPECT_FALSE(j.contains(key)) << key;
}

TEST_F(LineBuilderTest, ArtworkIsSentOnceThenSameUntilALineWithoutIt)
{
    NowPlayingInfo info = track("Song");
    // Six bytes encode to eight base64 characters with no padding.
    const InfoBytes art{0xFF, 0xD8, 0xFF, 0xE0, 0x3F, 0xFF};
    info["kMRMediaRemoteNowPlayingInfoArtworkData"] = art;
    EXPECT_EQ(line(&info)["artwork"], "/9j/4D//");
    // The same bytes a second time send artworkSame instead of the data.
    Json same = line(&info);
    EXPECT_EQ(same["artworkSame"], true);
    EXPECT_FALSE(same.contains("artwork"));

    // A nothing-playing line forgets it.
    builder.publish(nullptr, false, std::nullopt);
    // After the nothing-playing line, the same artwork goes out in full again.
    EXPECT_TRUE(line(&info).contains("artwork"));

    // So does a track line whose artwork is empty or of another type.
    for (InfoValue none : {InfoValue(InfoBytes{}), InfoValue(std::string("art"))}) {
        NowPlayingInfo without = track("Other");
        without["kMRMediaRemoteNowPlayingInfoArtworkData"] = none;
        Json j = line(&without);
        EXPECT_FALSE(j.contains("artwork") || j.contains("artworkSame"));
        EXPECT_TRUE(line(&info).contains("artwork"));
    }

    // Different bytes replace the memory.
    NowPlayingInfo changed = info;
    changed["kMRMediaRemoteNowPlayingInfoArtworkData"] = InfoBytes{1, 2, 3};
    // Three bytes give four characters; the memory now holds these, so the original bytes are sent
    // in full again.
    EXPECT_EQ(line(&changed)["artwork"], "AQID");
    EXPECT_EQ(line(&info)["artwork"], "/9j/4D//");
}

TEST_F(LineBuilderTest, ModesAreRememberedAcrossTracksUntilReportedZero)
{
    NowPlayingInfo info = track("Song");
    info["kMRMediaRemoteNowPlayingInfoShuffleMode"] = real(3.9);  // fraction dropped
    info["kMRMediaRemoteNowPlayingInfoRepeatMode"] = whole(2);
    // 3.9 is cut to 3, not rounded.
    Json j = line(&info);
    EXPECT_EQ(j["shuffle"], 3);
    EXPECT_EQ(j["repeat"], 2);

    // Unlike artwork, the modes survive a nothing-playing line and carry into the next track.
    builder.publish(nullptr, false, std::nullopt);
    NowPlayingInfo other = track("Other");
    j = line(&other);
    EXPECT_EQ(j["shuffle"], 3);
    EXPECT_EQ(j["repeat"], 2);

    // Reporting zero clears shuffle alone; a later track without the key still has none.
    other["kMRMediaRemoteNowPlayingInfoShuffleMode"] = whole(0);
    j = line(&other);
    EXPECT_FALSE(j.contains("shuffle"));
    EXPECT_EQ(j["repeat"], 2);
    NowPlayingInfo third = track("Third");
    EXPECT_FALSE(line(&third).contains("shuffle"));
}

// Modes are tied to the bundle ID: a change of player clears them, and returning to the first
// player does not bring them back.
TEST_F(LineBuilderTest, ModesOfOnePlayerNeverCarryOverToAnother)
{
    // One player shuffles and repeats; the next publishes neither: its line says nothing of them.
    NowPlayingInfo shuffling = track("Song");
    shuffling["kMRMediaRemoteNowPlayingInfoShuffleMode"] = whole(3);
    shuffling["kMRMediaRemoteNowPlayingInfoRepeatMode"] = whole(3);
    EXPECT_EQ(line(&shuffling, true, "vlc")["shuffle"], 3);
    NowPlayingInfo plain = track("Other");
    Json j = line(&plain, true, "audacious");
    EXPECT_FALSE(j.contains("shuffle")) << j.dump();
    EXPECT_FALSE(j.contains("repeat")) << j.dump();
    // Back to the first player: what it reported before is forgotten too, until it reports again.
    j = line(&plain, true, "vlc");
    EXPECT_FALSE(j.contains("shuffle")) << j.dump();
    // The first player reporting again restores its mode.
    EXPECT_EQ(line(&shuffling, true, "vlc")["shuffle"], 3);
    // The same player's later reports without the property keep its mode.
    EXPECT_EQ(line(&plain, true, "vlc")["shuffle"], 3);
}

TEST_F(LineBuilderTest, TogglesWriteThreeBelowTwoElseOne)
{
    // A toggle writes 3 when the current mode is below 2 and 1 otherwise, and the written value
    // becomes the mode: 0 gives 3, 3 gives 1, 1 gives 3.
    EXPECT_EQ(builder.toggleShuffle(), 3);  // from 0
    EXPECT_EQ(builder.toggleShuffle(), 1);  // from 3
    EXPECT_EQ(builder.toggleShuffle(), 3);  // from 1
    // repeatMode can be set directly; 2 gives 1, and -4, being below 2, gives 3.
    builder.repeatMode = 2;
    EXPECT_EQ(builder.toggleRepeat(), 1);
    builder.repeatMode = -4;
    EXPECT_EQ(builder.toggleRepeat(), 3);
    NowPlayingInfo info = track("Song");
    // The toggled mode shows in the next line.
    EXPECT_EQ(line(&info)["repeat"], 3);
}

TEST_F(LineBuilderTest, HugeModeNumbersSaturateInsteadOfOverflowing)
{
    NowPlayingInfo info = track("Song");
    // 1e300 clamps to the int32 maximum and the int64 minimum to the int32 minimum.
    info["kMRMediaRemoteNowPlayingInfoShuffleMode"] = real(1e300);
    info["kMRMediaRemoteNowPlayingInfoRepeatMode"] = whole(std::numeric_limits<std::int64_t>::min());
    Json j = line(&info);
    EXPECT_EQ(j["shuffle"], std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(j["repeat"], std::numeric_limits<std::int32_t>::min());
}

TEST(SerializeLineTest, EscapesSlashesAndDropsWhatCannotBeWritten)
{
    // A forward slash is written as \/.
    EXPECT_EQ(serializeLine(Json{{"a", "AC/DC"}}), R"({"a":"AC\/DC"})");
    // Bytes that are not valid UTF-8 leave no line; a title ending in a lone lead byte makes
    // publish return none.
    EXPECT_FALSE(serializeLine(Json{{"title", "\xff\xfe"}}));
    LineBuilder builder;
    NowPlayingInfo info{{"kMRMediaRemoteNowPlayingInfoTitle", std::string("bad \xc3")}};
    EXPECT_FALSE(builder.publish(&info, true, std::nullopt));
}

TEST(Base64Test, StandardAlphabetWithPadding)
{
    auto encode = [](const std::string &s) {
        return base64Encode(reinterpret_cast<const std::uint8_t *>(s.data()), s.size());
    };
    // Padding shows per leftover: one byte gives two characters and "==", two give three and "=",
    // three give four with none.
    EXPECT_EQ(encode(""), "");
    EXPECT_EQ(encode("f"), "Zg==");
    EXPECT_EQ(encode("fo"), "Zm8=");
    EXPECT_EQ(encode("foo"), "Zm9v");
    EXPECT_EQ(encode("foobar"), "Zm9vYmFy");
    // Covers the two characters beyond letters and digits.
    EXPECT_EQ(encode("\xfb\xff"), "+/8=");
}

TEST(CopyInfoTest, CopiesEveryTypedValue)
{
    const std::uint8_t bytes[] = {9, 8};
    // The fourth entry has a null key and is skipped, so three remain.
    MRDictionaryEntry entries[4] = {};
    entries[0].key = "s";
    entries[0].value.type = MRValueTypeString;
    entries[0].value.string = "text";
    entries[1].key = "n";
    entries[1].value.type = MRValueTypeNumber;
    // A number entry fills both the double and the integer and sets isInteger.
    entries[1].value.number = 4;
    entries[1].value.integer = 4;
    entries[1].value.isInteger = 1;
    entries[2].key = "d";
    entries[2].value.type = MRValueTypeData;
    entries[2].value.bytes = bytes;
    entries[2].value.length = 2;
    entries[3].key = nullptr;  // ignored
    MRDictionary dictionary{4, entries};
    NowPlayingInfo info = copyInfo(dictionary);
    ASSERT_EQ(info.size(), 3u);
    EXPECT_EQ(std::get<std::string>(info["s"]), "text");
    EXPECT_TRUE(std::get<InfoNumber>(info["n"]).isInteger);
    EXPECT_EQ(std::get<InfoBytes>(info["d"]), (InfoBytes{9, 8}));
}

}  // namespace

namespace {

TEST_F(LineBuilderTest, TextFieldsAreCutAt16KiBOnACharacterBoundary)
{
    // 20 MB titles once became 20 MB lines. "é" is two bytes, "€" three: the cut never splits one.
    const std::string title = "a" + [] {
        std::string s;
        while (s.size() < 20'000'000)
            s += "\xE2\x82\xAC";
        return s;
    }();
    NowPlayingInfo info = track(title);
    // The artist is exactly the limit before its two-byte letter and is cut there; the album at
    // one under the limit would need one byte more for the letter, so the letter goes whole.
    info["kMRMediaRemoteNowPlayingInfoArtist"] = std::string(kTextFieldLimit, 'x') + "\xC3\xA9";
    info["kMRMediaRemoteNowPlayingInfoAlbum"] = std::string(kTextFieldLimit - 1, 'y') + "\xC3\xA9";
    // An ASCII bundle ID five bytes over the limit is cut to exactly the limit.
    const Json j = line(&info, true, std::string(kTextFieldLimit + 5, 'b'));
    const std::string cutTitle = j["title"];
    EXPECT_LE(cutTitle.size(), kTextFieldLimit);
    // A cut may fall back up to two bytes so as not to split a three-byte sign.
    EXPECT_GE(cutTitle.size(), kTextFieldLimit - 2);
    EXPECT_EQ((cutTitle.size() - 1) % 3, 0u) << "whole euro signs only";
    EXPECT_EQ(j["artist"], std::string(kTextFieldLimit, 'x'));
    EXPECT_EQ(j["album"], std::string(kTextFieldLimit - 1, 'y'));  // the two-byte letter would not fit
    EXPECT_EQ(j["bundleID"].get<std::string>().size(), kTextFieldLimit);
    // Text under the limit passes through unchanged.
    EXPECT_EQ(capText("short"), "short");
}

}  // namespace
