#include "support/temp_dir.hpp"
#include "ui/conversation_window.hpp"
#include "ui/qt_app.hpp"
#include "ui/screen_list.hpp"

#include <QGuiApplication>
#include <QScreen>
#include <cstdlib>
#include <gtest/gtest.h>

namespace velquin::ui
{
namespace
{

// Qt's offscreen platform with two screens: a primary 1280 x 800 one and a 2x one left of it and 200 px higher,
// listed first, so the order, the negative origin and the pixel ratio all have to come through.
class TwoScreens : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        static const testing::TempDir folder;
        const std::string config = folder.write("screens.json",
            R"({"screens": [
                {"name": "left", "x": -1024, "y": -200, "width": 1024, "height": 768, "logicalDpi": 96, "dpr": 2},
                {"name": "main", "x": 0, "y": 0, "width": 1280, "height": 800, "logicalDpi": 96, "dpr": 1}]})");
        ::setenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + config).c_str(), 1);
        ensure_application();
    }
};

TEST_F(TwoScreens, EveryScreenWithItsPlaceRatioAndPrimaryFlag)
{
    ASSERT_EQ(QGuiApplication::screens().size(), 2);
    // Qt makes the first screen it is given the primary one.
    const QString primary_name = QGuiApplication::primaryScreen()->name();
    ASSERT_EQ(primary_name, "left");

    const auto screens = qt_screen_layout(UsableArea::available);
    ASSERT_TRUE(screens.has_value());
    ASSERT_EQ(screens->monitors().size(), 2u);
    const Monitor& left = screens->primary();
    EXPECT_EQ(left.geometry, (ScreenRect{-1024, -200, 1024, 768}));
    EXPECT_EQ(left.available, left.geometry);
    EXPECT_DOUBLE_EQ(left.device_pixel_ratio, 2.0);
    const Monitor& main = screens->monitors()[1];
    EXPECT_EQ(main.geometry, (ScreenRect{0, 0, 1280, 800}));
    EXPECT_FALSE(main.primary);
    EXPECT_DOUBLE_EQ(main.device_pixel_ratio, 1.0);

    // The pet given --x 100 --y 400 stays on the second screen; on the left one only in its bounds.
    EXPECT_EQ(screens->place({100, 400, 96, 166}), (Position{100, 400}));
    EXPECT_EQ(screens->place({-1100, 400, 96, 166}), (Position{-1024, 400}));
    EXPECT_EQ(qt_screen_layout(UsableArea::whole)->monitors(), screens->monitors());
}

/// A pet standing wherever the test puts it.
class PetAt final : public ConversationHost
{
public:
    explicit PetAt(PetPlacement placement)
        : placement_(placement)
    {
    }
    bool submit_user_text(const std::string&, const ConversationRequest&) override { return true; }
    bool stop_ai_generation() override { return false; }
    json_io::Json recent_turns() const override { return json_io::Json::array(); }
    bool topmost() const override { return false; }
    PetPlacement pet_placement() const override { return placement_; }

private:
    PetPlacement placement_;
};

TEST_F(TwoScreens, TheConversationWindowOpensOnThePetsMonitor)
{
    struct Row {
        const char* name;
        PetPlacement pet;
        QRect monitor;
    };
    const Row rows[] = {
        {"pet on the second screen", {100, 300, 96}, QRect(0, 0, 1280, 800)},
        {"pet on the primary screen, left of the second", {-600, 100, 96}, QRect(-1024, -200, 1024, 768)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ConversationWindow window(std::make_unique<PetAt>(row.pet));
        window.show_for_pet();
        EXPECT_TRUE(row.monitor.contains(window.frameGeometry().topLeft())) << window.x() << "," << window.y();
        window.force_close();
    }
}

} // namespace
} // namespace velquin::ui
