/*
 * Tests decoding and checking of update records. UpdateManifest::decode is fed variations of one
 * base manifest, and isAllowedUpdateUrl, strict Base64 decoding and verifyUpdate are checked
 * against a key pair made for the test. The bundle's Info.json is read through readBundleRecord,
 * bundleBuild and ProcBundleInfo. Each test feeds hand-built JSON, or files in a temporary folder,
 * and checks the values accepted, the shapes refused and the caps applied.
 */
#include "UpdaterTestSupport.h"

#include "Platform/BundleInfo.h"
#include "Platform/linux/Devices/ProcBundleInfo.h"
#include "Services/Updater/UpdateManifest.h"

#include "VeskVersion.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace vesk;
using namespace vesk::test;

namespace {

// Every field is well-formed. The tests change or remove one key at a time from this.
const nlohmann::json baseManifest = {{"version", "1.2"},
                                     {"build", 6},
                                     {"url", "https://vesk.example/Vesk-6.tar.gz"},
                                     {"sha256", std::string(64, 'a')},
                                     {"signature", "c2ln"},
                                     {"size", 10},
                                     {"notes", {"A", "B"}}};

// An empty optional removes the key. Any other value replaces it, JSON null included.
std::optional<UpdateManifest> decodeWith(const char *key, std::optional<nlohmann::json> value)
{
    nlohmann::json m = baseManifest;
    if (value)
        m[key] = *value;
    else
        m.erase(key);
    return UpdateManifest::decode(m.dump());
}

TEST(UpdateManifestTest, DecodesTheFullForm)
{
    auto m = UpdateManifest::decode(baseManifest.dump());
    ASSERT_TRUE(m);
    EXPECT_EQ(m->version, "1.2");
    EXPECT_EQ(m->build, 6);
    EXPECT_EQ(m->size, 10);
    EXPECT_EQ(m->notes, (std::vector<std::string>{"A", "B"}));
}

// Whether `text` is whole UTF-8 (no character cut in two).
bool wholeUtf8(const std::string &text)
{
    // Invalid UTF-8 is replaced when converted to QString, so the round trip changes the bytes
    // exactly when a character was cut.
    return QString::fromUtf8(text.data(), qsizetype(text.size())).toUtf8() == QByteArray::fromStdString(text);
}

TEST(UpdateManifestTest, NotesAreCappedInCountAndLengthWhenRead)
{
    nlohmann::json manifest = baseManifest;
    std::string huge;
    // At least 900 KiB of two-byte characters and spaces, far past the per-note cap.
    while (huge.size() < 900 * 1024)
        huge += "\u00e9t\u00e9 ";  // two-byte characters, so that a cut may fall inside one
    manifest["notes"] = nlohmann::json::array({huge, "short"});
    // Thousands more notes, far past the count cap.
    for (int i = 0; i < 5000; ++i)
        manifest["notes"].push_back("note " + std::to_string(i));
    const auto m = UpdateManifest::decode(manifest.dump());
    ASSERT_TRUE(m);
    ASSERT_EQ(m->notes.size(), maxNotes);
    EXPECT_EQ(m->notes[1], "short");
    // The two first notes plus maxNotes - 2 from the loop, numbered 0 to maxNotes - 3.
    EXPECT_EQ(m->notes.back(), "note " + std::to_string(maxNotes - 3));
    // The length lands within a few bytes of maxNoteBytes. That leaves room to back off to a
    // character boundary and for the three trailing bytes.
    EXPECT_LE(m->notes[0].size(), maxNoteBytes + 3);
    EXPECT_GT(m->notes[0].size(), maxNoteBytes - 4);
    EXPECT_TRUE(wholeUtf8(m->notes[0]));
    // Everything but the last three bytes is a prefix of the original note.
    EXPECT_EQ(huge.rfind(m->notes[0].substr(0, m->notes[0].size() - 3), 0), 0u);
}

TEST(UpdateManifestTest, OptionalKeysMayBeMissingOrNull)
{
    for (const char *key : {"size", "notes"}) {
        SCOPED_TRACE(key);
        auto missing = decodeWith(key, std::nullopt);
        auto null = decodeWith(key, nlohmann::json());
        ASSERT_TRUE(missing && null);
        // A missing key and a null value decode the same way.
        EXPECT_EQ(null->size, missing->size);
        EXPECT_EQ(null->notes, missing->notes);
    }
    EXPECT_EQ(decodeWith("size", std::nullopt)->size, std::nullopt);
    EXPECT_TRUE(decodeWith("notes", std::nullopt)->notes.empty());
    // An unknown extra key does not make decoding fail.
    EXPECT_TRUE(decodeWith("extra", nlohmann::json{{"x", 1}}));
}

TEST(UpdateManifestTest, WrongShapesFail)
{
    using J = nlohmann::json;
    // Each pair is a key and the bad value for it. An empty optional removes the key.
    const std::vector<std::pair<const char *, std::optional<J>>> bad = {
        {"signature", std::nullopt},
        {"version", std::nullopt},
        {"version", J()},
        {"version", J(1.2)},
        {"build", J("6")},
        {"build", J(6.0)},
        {"build", J(18446744073709551615ULL)},  // beyond int64
        {"build", J()},
        {"size", J("10")},
        {"size", J(10.5)},
        {"notes", J("A")},
        {"notes", J::array({"A", 1})},
        {"url", J("file:///etc/passwd")},
        {"url", J("http://vesk.example/Vesk-6.tar.gz")},
        {"url", J("ftp://127.0.0.1/a")},
        {"url", J("not a url")},
    };
    for (const auto &[key, value] : bad) {
        SCOPED_TRACE(std::string(key) + " = " + (value ? value->dump() : "missing"));
        EXPECT_FALSE(decodeWith(key, value));
    }
    EXPECT_FALSE(UpdateManifest::decode("[]"));
    EXPECT_FALSE(UpdateManifest::decode("{\"version\":"));
    // Anything one byte over maxBytes is refused before parsing.
    EXPECT_FALSE(UpdateManifest::decode(std::string(UpdateManifest::maxBytes + 1, ' ')));
    // The int64 minimum is still accepted as a build.
    EXPECT_EQ(decodeWith("build", -9223372036854775807LL - 1)->build, std::numeric_limits<std::int64_t>::min());
}

TEST(UpdateManifestTest, OnlyHttpsOrLoopbackHttpIsFetched)
{
    // Loopback HTTP is allowed anywhere in 127/8, as [::1], and as localhost in any letter case.
    for (const char *url : {"https://vesk.example/a", "http://127.0.0.1:8080/a", "http://127.9.9.9/a",
                            "http://[::1]:9/a", "http://LOCALHOST/a"})
        EXPECT_TRUE(isAllowedUpdateUrl(QUrl(QString::fromLatin1(url)))) << url;
    // A host that only starts with "localhost" is refused, and so is https with no host.
    for (const char *url : {"http://vesk.example/a", "http://128.0.0.1/a", "file:///tmp/a", "https:///a", "data:,x",
                            "http://localhost.vesk.example/a"})
        EXPECT_FALSE(isAllowedUpdateUrl(QUrl(QString::fromLatin1(url)))) << url;
}

TEST(UpdateVerifierTest, StrictBase64)
{
    // Padding is accepted only at the end, and the alphabet uses + and /.
    const std::vector<std::pair<const char *, const char *>> good = {
        {"", ""}, {"Zg==", "f"}, {"Zm8=", "fo"}, {"Zm9v", "foo"}, {"Zm9vYmFy", "foobar"}, {"+/+/", "\xfb\xff\xbf"}};
    for (const auto &[text, bytes] : good) {
        auto decoded = decodeStrictBase64(text);
        ASSERT_TRUE(decoded) << text;
        EXPECT_EQ(std::string(decoded->begin(), decoded->end()), bytes) << text;
    }
    // Refused: lengths that are not a multiple of four, misplaced or extra padding, whitespace,
    // the URL-safe alphabet, and padding in the middle.
    for (const char *text : {"Zg", "Zg=", "Zm9", "Z===", "====", "Zg==Zg==", "Zm9v\n", "Zm 9v", "Zm9v YmFy", "Zm-_",
                             "Z=g=", "=Zg="})
        EXPECT_FALSE(decodeStrictBase64(text)) << text;
}

TEST(UpdateVerifierTest, DigestAndSignatureMustBothMatch)
{
    SigningKey key;
    const QByteArray archive("a release archive");
    const std::string bytes = archive.toStdString();
    const std::string hex = hexOf(archive);
    const std::string signature = key.signDigestOf(archive);
    EXPECT_TRUE(verifyUpdate(bytes, hex, signature, key.publicBase64()));
    EXPECT_FALSE(verifyUpdate(bytes + "x", hex, signature, key.publicBase64()));
    // The digest text must match exactly in lowercase.
    EXPECT_FALSE(verifyUpdate(bytes, QByteArray::fromStdString(hex).toUpper().toStdString(), signature, key.publicBase64()));
    // A signature over the hex text instead of the raw digest bytes fails.
    EXPECT_FALSE(verifyUpdate(bytes, hex, key.sign(QByteArray::fromStdString(hex)), key.publicBase64()));
    std::string broken = signature;
    // A newline inside the signature breaks strict Base64 decoding.
    broken.insert(40, "\n");
    EXPECT_FALSE(verifyUpdate(bytes, hex, broken, key.publicBase64()));
    EXPECT_FALSE(verifyUpdate(bytes, hex, signature, SigningKey().publicBase64()));
    EXPECT_FALSE(verifyUpdate(bytes, hex, signature, "c2hvcnQ="));  // not 32 bytes
    EXPECT_FALSE(verifyUpdate(bytes, hex, "c2hvcnQ=", key.publicBase64()));
    // This is the standard SHA-256 of empty input.
    EXPECT_EQ(hexOf(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

TEST(BundleInfoTest, RecordsAndBuildNumbers)
{
    EXPECT_TRUE(readBundleRecord(R"({"identifier":"example.vesk.Vesk","version":"0.1.0","build":"7"})"));
    // Only our identifier is accepted.
    EXPECT_FALSE(readBundleRecord(R"({"identifier":"other","version":"0.1.0","build":"7"})"));
    EXPECT_FALSE(readBundleRecord(R"({"version":"0.1.0"})"));
    EXPECT_FALSE(readBundleRecord("[\"example.vesk.Vesk\"]"));
    EXPECT_FALSE(readBundleRecord("{"));
    // A record with only the identifier is read, and the version and build fall back to "1.0" and
    // 0.
    const auto bare = readBundleRecord(R"({"identifier":"example.vesk.Vesk"})");
    ASSERT_TRUE(bare);
    EXPECT_EQ(bundleVersion(bare->version), "1.0");
    EXPECT_EQ(bundleBuild(bare->build), 0);

    // Only a decimal string with an optional sign counts. A JSON number, spaces, fractions or
    // overflow give 0.
    const std::vector<std::pair<nlohmann::json, std::int64_t>> builds = {
        {"7", 7}, {"+7", 7}, {"-7", -7}, {"007", 7}, {"", 0}, {"+", 0}, {"7a", 0}, {" 7", 0}, {"7.0", 0}, {7, 0},
        {"9223372036854775807", 9223372036854775807LL}, {"9223372036854775808", 0},
        {"-9223372036854775808", std::numeric_limits<std::int64_t>::min()}};
    for (const auto &[value, build] : builds)
        EXPECT_EQ(bundleBuild(value), build) << value.dump();
}

TEST(BundleInfoTest, TheBundleIsTheFolderAboveBinWithOurInfo)
{
    QTemporaryDir dir;
    const std::string root = dir.path().toStdString() + "/Vesk";
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(root + "/bin")));
    const std::string exe = root + "/bin/vesk";
    // Without Info.json there is no bundle, and the build falls back to the compiled VESK_BUILD as
    // a string.
    const ProcBundleInfo without(exe);
    EXPECT_EQ(without.bundlePath(), std::nullopt);
    EXPECT_EQ(without.build(), nlohmann::json(std::to_string(VESK_BUILD)));

    QFile info(QString::fromStdString(root + "/Info.json"));
    ASSERT_TRUE(info.open(QIODevice::WriteOnly));
    info.write(R"({"identifier":"example.vesk.Vesk","version":"2.0","build":"9"})");
    info.close();
    const ProcBundleInfo with(exe);
    EXPECT_EQ(with.bundlePath(), root);
    EXPECT_EQ(with.version(), "2.0");
    EXPECT_EQ(with.build(), "9");
    // A program that is not in the bundle's bin folder has no bundle.
    const ProcBundleInfo elsewhere(root + "/libexec/vesk");
    EXPECT_EQ(elsewhere.bundlePath(), std::nullopt);
}

TEST(BundleInfoTest, OutsideABundleTheInstallIsToldByWhatLiesBesideTheProgram)
{
    QTemporaryDir dir;
    const QString root = dir.path();
    auto touch = [](const QString &path) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        return file.open(QIODevice::WriteOnly);
    };
    // A package: /usr/bin/vesk with its libraries and nothing else.
    ASSERT_TRUE(touch(root + "/usr/lib/vesk/TrackWatch.so"));
    // Libraries under lib/vesk beside bin mark a package.
    EXPECT_EQ(ProcBundleInfo((root + "/usr/bin/vesk").toStdString()).installKind(), InstallKind::package);
    // `make install`: its list of installed files under PREFIX/lib/vesk.
    ASSERT_TRUE(touch(root + "/home/ann/.local/lib/vesk/installed-files"));
    // An installed-files list under PREFIX/lib/vesk marks make install.
    EXPECT_EQ(ProcBundleInfo((root + "/home/ann/.local/bin/vesk").toStdString()).installKind(), InstallKind::makeInstall);
    // The build tree: the program at the top of the build folder, beside CMakeCache.txt.
    ASSERT_TRUE(touch(root + "/src/vesk/build/CMakeCache.txt"));
    // CMakeCache.txt beside the program marks the build tree.
    EXPECT_EQ(ProcBundleInfo((root + "/src/vesk/build/vesk").toStdString()).installKind(), InstallKind::buildTree);
    // A bundle wins over a list of installed files beside it.
    ASSERT_TRUE(touch(root + "/opt/Vesk/lib/vesk/installed-files"));
    QFile info(root + "/opt/Vesk/Info.json");
    ASSERT_TRUE(info.open(QIODevice::WriteOnly));
    info.write(R"({"identifier":"example.vesk.Vesk","version":"2.0","build":"9"})");
    info.close();
    // Our Info.json above bin makes it a bundle, even with an installed-files list present.
    EXPECT_EQ(ProcBundleInfo((root + "/opt/Vesk/bin/vesk").toStdString()).installKind(), InstallKind::bundle);
    // An empty program path counts as a package.
    EXPECT_EQ(ProcBundleInfo(std::string()).installKind(), InstallKind::package);
}

}  // namespace
