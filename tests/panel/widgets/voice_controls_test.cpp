// The chat card's voice row: the settings it shows and saves, and a computer without a usable speech engine
// (the test programs never reach one), where the row says so and the switch stays usable.

#include "panel/widgets/voice_controls.hpp"
#include "panel_app.hpp"

#include <QCheckBox>
#include <QSlider>
#include <QTest>
#include <gtest/gtest.h>

namespace velquin::panel
{
namespace
{

// The tests load settings into VoiceControls, act on its check box and slider as a user would, and
// read the result back through values(), a list of key and value pairs searched here by key. A key
// that is absent gives the marker `<missing>`, so a setting that was not saved fails its
// comparison instead of passing as an empty string. The last test also shows the row and waits for
// the voice list to settle.
std::string value_of(const ConfigValues& values, const std::string& key)
{
    for (const auto& [name, value] : values) {
        if (name == key) {
            return value;
        }
    }
    return "<missing>";
}

TEST(VoiceControls, ShowsAndSavesTheThreeSettings)
{
    testing::panel_test_application();
    struct Row {
        const char* name;
        bool enabled;
        std::string voice;
        std::string rate;
        std::string saved_rate;
    };
    // The pace is saved in tenths within limits: -3 is held at -1.0, 0.26 goes to 0.3, and a word
    // or an empty string becomes 0.
    const Row rows[] = {
        {"defaults", false, "", "", "0"},
        {"a voice and a pace", true, "Chinese (Mandarin, latin as English)", "0.4", "0.4"},
        {"a pace out of range", true, "", "-3", "-1.0"},
        {"between tenths: the nearest", false, "", "0.26", "0.3"},
        {"no number", true, "", "fast", "0"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        VoiceControls controls(nullptr);
        controls.load(row.enabled, row.voice, row.rate);
        const ConfigValues values = controls.values();
        EXPECT_EQ(value_of(values, "PET_VOICE"), row.enabled ? "true" : "false");
        EXPECT_EQ(value_of(values, "PET_VOICE_NAME"), row.voice) << "a saved voice stays chosen, listed or not";
        EXPECT_EQ(value_of(values, "PET_VOICE_RATE"), row.saved_rate);
    }
}

TEST(VoiceControls, EditsAreNoticedAndSavingMakesThemTheLoadedState)
{
    testing::panel_test_application();
    VoiceControls controls(nullptr);
    int changes = 0;
    // Set before load, so that a notification sent during loading would be counted.
    controls.changed = [&] { ++changes; };
    controls.load(false, "", "0");
    EXPECT_FALSE(controls.edited());
    EXPECT_EQ(changes, 0) << "loading is no edit";
    controls.findChild<QCheckBox*>()->click();
    EXPECT_TRUE(controls.edited());
    // The slider counts tenths, so -5 is saved as -0.5.
    controls.findChild<QSlider*>()->setValue(-5);
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(value_of(controls.values(), "PET_VOICE_RATE"), "-0.5");
    // Loads the values just edited, as a save does; they become the new baseline and the row no
    // longer counts as edited.
    controls.load(true, "", "-0.5");
    EXPECT_FALSE(controls.edited());
}

TEST(VoiceControls, WithoutASpeechEngineTheRowSaysSoAndTheSwitchStaysUsable)
{
    testing::panel_test_application();
    VoiceControls controls(nullptr);
    controls.load(true, "", "0");
    controls.show();
    // The listing may finish after show returns, so this keeps handling events until it is done,
    // for at most 20 seconds.
    EXPECT_TRUE(QTest::qWaitFor([&] { return controls.voices_listed(); }, 20000));
    EXPECT_TRUE(controls.no_voice_notice_shown());
    QCheckBox* toggle = controls.findChild<QCheckBox*>();
    ASSERT_NE(toggle, nullptr);
    EXPECT_TRUE(toggle->isEnabled());
    // The switch was loaded as on, so one click has to save it as off.
    toggle->click();
    EXPECT_EQ(value_of(controls.values(), "PET_VOICE"), "false");
}

} // namespace
} // namespace velquin::panel
