// The lock sounds on the PulseAudio server that scripts/run-tests starts (its null sinks).
#include "Model/Defaults.h"
#include "Platform/UserDefaults.h"
#include "Platform/linux/Pulse/PulseClipPlayer.h"
#include "Views/LockScreen/LockSounds.h"

#include "SoundFileSupport.h"
#include "TestSupport.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <unistd.h>

using namespace vesk;
using vesk::test::pactl;
using vesk::test::waitFor;

namespace {

// One sink input from pactl's JSON, reduced to what the tests check.
struct Input {
    std::string name;
    std::string volume;  // the first channel's percentage, as pactl shows it
    bool corked = false;
};

// This process's playback streams.
std::vector<Input> ourInputs()
{
    // Keeps only the sink inputs whose process id property is this test process, so other clients
    // on the server are ignored.
    std::vector<Input> out;
    auto list = nlohmann::json::parse(pactl({"-f", "json", "list", "sink-inputs"}).value_or("").toStdString(), nullptr, false);
    if (!list.is_array())
        return out;
    for (auto &input : list) {
        const auto &props = input["properties"];
        if (props.value("application.process.id", "") != std::to_string(::getpid()))
            continue;
        Input i;
        i.name = props.value("media.name", "");
        i.corked = input.value("corked", false);
        // Only the first channel's entry is read before the loop breaks.
        for (auto &[channel, v] : input["volume"].items()) {
            i.volume = v.value("value_percent", "");
            break;
        }
        out.push_back(i);
    }
    return out;
}

size_t count(const std::vector<Input> &inputs, const std::string &name)
{
    return size_t(std::count_if(inputs.begin(), inputs.end(), [&](const Input &i) { return i.name == name; }));
}

// Installs fresh defaults and resets LockSounds. While the fixture lives, plays go through a real
// PulseClipPlayer.
class LockSoundsIntegration : public ::testing::Test {
protected:
    LockSoundsIntegration()
    {
        UserDefaults::setStandard(std::make_unique<UserDefaults>());
        LockSounds::reset();
        setClipPlayer(&player);
    }
    ~LockSoundsIntegration() override { setClipPlayer(nullptr); }

    PulseClipPlayer player;
    QTemporaryDir dir;
};

}  // namespace

TEST_F(LockSoundsIntegration, ALockPlaysOneKeptStreamAtGain055)
{
    ASSERT_TRUE(pactl({"info"})) << "scripts/run-tests starts a PulseAudio server";
    LockSounds::play(LockSounds::Sound::lock);
    ASSERT_TRUE(waitFor([&] { return count(ourInputs(), "Vesk lock sound") == 1; }));
    const auto inputs = ourInputs();
    // PulseAudio's software volume is cubic, and the cube root of 0.55 is about 0.82, shown as
    // 82%.
    EXPECT_EQ(inputs.front().volume, "82%") << "pa_sw_volume_from_linear(0.55)";
    // Once played out it is corked, and kept for the next lock.
    EXPECT_TRUE(waitFor([&] {
        const auto now = ourInputs();
        // One lock stream that is corked means it was paused after the clip, not removed.
        return count(now, "Vesk lock sound") == 1 && now.front().corked;
    }));

    // Plays in quick succession restart the one stream instead of adding more.
    for (int i = 0; i < 3; ++i)
        LockSounds::play(LockSounds::Sound::lock);
    // The unlock gets its own stream, and after three rapid locks there is still one lock stream.
    LockSounds::play(LockSounds::Sound::unlock);
    ASSERT_TRUE(waitFor([&] { return count(ourInputs(), "Vesk unlock sound") == 1; }));
    EXPECT_EQ(count(ourInputs(), "Vesk lock sound"), 1u);
}

TEST_F(LockSoundsIntegration, AUserWavStreamsAndANewOneStopsIt)
{
    // The first tone is 2 channels at 48 kHz and 5 s long, so it is still playing when the second
    // play comes. The second is mono at 22.05 kHz.
    const std::string first = test::writeFile((dir.path() + "/long.wav").toStdString(), test::toneWav(2, 48000, 48000 * 5));
    const std::string second = test::writeFile((dir.path() + "/tone.wav").toStdString(), test::toneWav(1, 22050, 22050 * 5));
    UserDefaults::standard().set(settings::lockSoundPath, first);
    UserDefaults::standard().set(settings::unlockSoundPath, second);
    LockSounds::play(LockSounds::Sound::lock);
    ASSERT_TRUE(waitFor([&] { return count(ourInputs(), "Vesk sound file") == 1; }));
    LockSounds::play(LockSounds::Sound::unlock);
    // The first file's stream goes; the second's plays alone.
    waitFor([] { return false; }, 500);
    EXPECT_EQ(count(ourInputs(), "Vesk sound file"), 1u);
    EXPECT_EQ(count(ourInputs(), "Vesk lock sound"), 0u) << "a readable file plays instead of the clip";
    // playedText names each file by its file name, not its full path.
    EXPECT_EQ(LockSounds::playedText(), "lock:long.wav,unlock:tone.wav");
}
