// The sound row: its name and how it is cut, Reset, and the chooser's type check on real files.
#include "Model/Defaults.h"
#include "Platform/UserDefaults.h"
#include "Views/Settings/PaneKit/PaneForm.h"
#include "Views/Settings/PaneKit/SliderRow.h"
#include "Views/Settings/Panes/LockScreenPane.h"
#include "Views/Settings/Panes/SoundRow.h"

#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace vesk;

namespace {

// A valid 16-bit mono WAV of `frames` silent samples.
QByteArray wav(int frames)
{
    QByteArray bytes;
    // Each helper appends the raw bytes of the value in the machine's own byte order.
    auto u32 = [&](quint32 v) { bytes.append(reinterpret_cast<const char *>(&v), 4); };
    auto u16 = [&](quint16 v) { bytes.append(reinterpret_cast<const char *>(&v), 2); };
    bytes.append("RIFF");
    // The RIFF size counts everything after this field: 4 for "WAVE", 8 + 16 for the fmt chunk and
    // 8 for the data header make 36, plus 2 bytes a frame; 441 frames give 918.
    u32(36 + 2 * frames);
    bytes.append("WAVEfmt ");
    u32(16);
    // Format 1 (PCM), then one channel.
    u16(1);
    u16(1);
    u32(44100);
    // Byte rate is 44100 samples × 2 bytes = 88200, then a block of 2 bytes a frame and 16 bits a
    // sample.
    u32(88200);
    u16(2);
    u16(16);
    bytes.append("data");
    u32(2 * frames);
    bytes.append(QByteArray(2 * frames, '\0'));
    return bytes;
}

class SoundRowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fresh store for each test, so a path set by one test never reaches the next; the
        // registered table gives the keys their defaults.
        UserDefaults::setStandard(std::make_unique<UserDefaults>());
        Defaults::registerTable(UserDefaults::standard(), QProcessEnvironment());
        ASSERT_TRUE(dir.isValid());
        // No dialog opens: a click on Choose asks this lambda instead, which records the title and
        // returns whatever `answer` holds, nullopt being a cancel.
        SoundRow::setChooser([this](QWidget *, const QString &title) {
            titles.push_back(title);
            return answer;
        });
    }
    // Cleared so no later test calls a lambda that captures this destroyed fixture.
    void TearDown() override { SoundRow::setChooser(nullptr); }

    // EXPECT rather than ASSERT because gtest's ASSERT macros only work in functions returning
    // void.
    QString write(const QString &name, const QByteArray &bytes)
    {
        QFile file(dir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return file.fileName();
    }
    std::string stored() { return UserDefaults::standard().value(settings::unlockSoundPath); }

    QTemporaryDir dir;
    std::optional<QString> answer;
    std::vector<QString> titles;
};

TEST_F(SoundRowTest, NameIsBuiltInOrTheLastPathComponent)
{
    EXPECT_EQ(SoundRow::nameFor(""), "Built-in");
    EXPECT_EQ(SoundRow::nameFor("/home/me/Sounds/tone.wav"), "tone.wav");
    // A trailing slash gives the last non-empty component.
    EXPECT_EQ(SoundRow::nameFor("/home/me/Sounds/"), "Sounds");
    EXPECT_EQ(SoundRow::nameFor("tone.wav"), "tone.wav");
    EXPECT_EQ(SoundRow::nameFor("/"), "/");
}

TEST_F(SoundRowTest, ALongNameIsCutInTheMiddleAndNeverWidensTheRow)
{
    // The folder does not exist; the file name is 120 + 8 + 120 + 4 = 252 characters.
    UserDefaults::standard().set(settings::unlockSoundPath,
                                 "/gone/" + std::string(120, 'a') + "-middle-" + std::string(120, 'z') + ".wav");
    SoundRow row(QStringLiteral("Unlock sound"), settings::unlockSoundPath, LockSounds::Sound::unlock);
    const QString shown = row.nameLabel()->text();
    EXPECT_TRUE(shown.startsWith("aaa")) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith("zz.wav")) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QChar(0x2026)));
    EXPECT_LE(row.nameLabel()->fontMetrics().horizontalAdvance(shown), SoundRow::nameWidth);
    EXPECT_LE(row.nameLabel()->sizeHint().width(), SoundRow::nameWidth);
    // Only the label is cut; name() keeps all 252 characters.
    EXPECT_EQ(row.name().size(), 120 + 8 + 120 + 4) << "the full name stays the row's name (a missing file too)";
}

TEST_F(SoundRowTest, ResetShowsOnlyWithAFileAndGoesBackToBuiltIn)
{
    SoundRow row(QStringLiteral("Unlock sound"), settings::unlockSoundPath, LockSounds::Sound::unlock);
    row.show();
    EXPECT_TRUE(row.resetButton()->isHidden());
    EXPECT_EQ(row.nameLabel()->text(), "Built-in");
    // A path to a missing file still counts as a file, so Reset appears.
    UserDefaults::standard().set(settings::unlockSoundPath, std::string("/missing/tone.wav"));
    row.refresh();
    EXPECT_FALSE(row.resetButton()->isHidden());
    EXPECT_EQ(row.nameLabel()->text(), "tone.wav");
    // Reset writes the empty path back, which reads as Built-in.
    row.resetButton()->click();
    EXPECT_EQ(stored(), "");
    EXPECT_EQ(row.nameLabel()->text(), "Built-in");
    EXPECT_TRUE(row.resetButton()->isHidden());
}

TEST_F(SoundRowTest, TheChooserTakesAnAudioFileAndRefusesEverythingElse)
{
    SoundRow row(QStringLiteral("Unlock sound"), settings::unlockSoundPath, LockSounds::Sound::unlock);
    const QString text = write("notes.txt", "just some words\n");
    const QString tone = write("tone.wav", wav(441));
    const QString unnamed = write("recording", wav(441));  // no suffix: known by its content
    const QString fifo = dir.filePath("pipe.wav");
    // A named pipe with a .wav name, so the check cannot pass on the suffix alone.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);

    // Text, a folder, a missing path and the pipe are each refused, and nothing is stored.
    for (const QString &refused : {text, dir.path(), dir.filePath("missing.wav"), fifo}) {
        answer = refused;
        row.chooseButton()->click();
        EXPECT_EQ(stored(), "") << refused.toStdString();
    }
    answer = std::nullopt;  // cancelled
    row.chooseButton()->click();
    EXPECT_EQ(stored(), "");

    answer = tone;
    row.chooseButton()->click();
    EXPECT_EQ(stored(), tone.toStdString());
    EXPECT_EQ(row.nameLabel()->text(), "tone.wav");
    answer = text;  // refusing keeps the sound chosen before
    row.chooseButton()->click();
    EXPECT_EQ(stored(), tone.toStdString());
    // A file with no suffix is taken because its bytes are a WAV.
    answer = unnamed;
    row.chooseButton()->click();
    EXPECT_EQ(stored(), unnamed.toStdString());
    // Every click asked the chooser; the first recorded title is checked.
    EXPECT_EQ(titles.front(), "Choose a unlock sound");
}

TEST_F(SoundRowTest, LockPaneSlidersReadPercentAndKeepTheirValuesWhileTheCardIsOff)
{
    EXPECT_EQ(LockScreenPane::heightText(0.225), "22.5%");
    EXPECT_EQ(LockScreenPane::strengthText(1.0), "100%");
    LockScreenPane pane;
    auto *height = pane.form().find(PaneForm::Kind::slider, QStringLiteral("Height on screen"))->slider;
    auto *glass = pane.form().find(PaneForm::Kind::slider, QStringLiteral("Glass strength"))->slider;
    // tickCount() + 1 is the number of positions: 17 for height, 10 for glass.
    EXPECT_EQ(height->tickCount() + 1, 17);
    EXPECT_EQ(glass->tickCount() + 1, 10);
    // The drag to 0.33 is stored as 0.325, a tick's value, not the raw fraction.
    height->dragTo(0.33, false);
    EXPECT_DOUBLE_EQ(UserDefaults::standard().value(settings::lockScreenPosition), 0.325);
    EXPECT_EQ(height->valueText(), "32.5%");

    // With the preview off the card's controls are disabled but their values stay.
    UserDefaults::standard().set(settings::lockScreenPreview, false);
    const auto lines = pane.form().describe();
    auto has = [&](const std::string &line) { return std::find(lines.begin(), lines.end(), line) != lines.end(); };
    EXPECT_TRUE(has("switch \"Show the playing app's icon on the artwork\" on disabled"));
    EXPECT_TRUE(has("slider \"Height on screen\" \"32.5%\" reset=shown disabled"));
    EXPECT_TRUE(has("slider \"Glass strength\" \"100%\" reset=hidden disabled"));
    // A drag on the disabled slider leaves the stored 0.325.
    height->dragTo(0.5, false);
    EXPECT_DOUBLE_EQ(UserDefaults::standard().value(settings::lockScreenPosition), 0.325);

    UserDefaults::standard().set(settings::lockSounds, false);
    EXPECT_TRUE(pane.form().findPressable(QStringLiteral("Lock sound"), QStringLiteral("Choose\u2026"))->button->isEnabled())
        << "the sound rows stay enabled with the sounds off";
}

}  // namespace
