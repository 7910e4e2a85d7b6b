// The tray's icon reads its files only when a size is asked for, and picks the file that fits.

#include "support/temp_dir.hpp"
#include "ui/icon_files.hpp"
#include "ui/pet_tray.hpp"
#include "ui/qt_app.hpp"

#include <QImage>
#include <QPixmap>
#include <gtest/gtest.h>

namespace velquin
{
namespace
{

// ASSERT_TRUE in this void helper leaves the helper, not the calling test: a failed save is
// recorded as a failure, but the caller carries on.
void write_square(const std::string& path, int size, QRgb colour)
{
    QImage picture(size, size, QImage::Format_ARGB32);
    picture.fill(colour);
    ASSERT_TRUE(picture.save(QString::fromStdString(path), "PNG")) << path;
}

TEST(IconFiles, ReadsTheFittingFileOnlyWhenAsked)
{
    // Icons and pixmaps need a Qt application object, so it is created before the icon.
    ui::ensure_application();
    testing::TempDir folder;
    const QIcon icon = ui::icon_from_files({{32, QString::fromStdString(folder.child("small.png"))},
        {64, QString::fromStdString(folder.child("large.png"))}});
    ASSERT_FALSE(icon.isNull());
    // No file exists yet, so these sizes can come only from the list passed in.
    EXPECT_EQ(icon.availableSizes(), (QList<QSize>{QSize(32, 32), QSize(64, 64)}));
    // Written after the icon was made: a reading icon would have found nothing.
    write_square(folder.child("small.png"), 32, qRgb(200, 0, 0));
    write_square(folder.child("large.png"), 64, qRgb(0, 0, 200));

    struct Case {
        int asked;
        QRgb colour;
    };
    // 32 fits exactly and 22 is shrunk from the 32 px file. 48 lies between the two and takes the
    // larger file; 128 exceeds both and enlarges the 64 px one.
    for (const Case& c :
        {Case{22, qRgb(200, 0, 0)}, Case{32, qRgb(200, 0, 0)}, Case{48, qRgb(0, 0, 200)}, Case{128, qRgb(0, 0, 200)}}) {
        SCOPED_TRACE(c.asked);
        const QImage shown = icon.pixmap(c.asked, c.asked).toImage();
        ASSERT_EQ(shown.size(), QSize(c.asked, c.asked));
        // The colour tells which file was read; the centre lies clear of edges that scaling might
        // blend.
        EXPECT_EQ(shown.pixel(c.asked / 2, c.asked / 2), c.colour);
    }
    EXPECT_TRUE(ui::icon_from_files({}).isNull());
}

TEST(IconFiles, TheTrayFindsTheProgramsIcons)
{
    ui::ensure_application();
    testing::TempDir folder;
    folder.mkdir("icons/48");
    write_square(folder.child("icons/48/velquin.png"), 48, qRgb(10, 200, 10));
    const QIcon icon = ui::pet_tray_icon(folder.str());
    EXPECT_EQ(icon.availableSizes(), (QList<QSize>{QSize(48, 48)}));
    EXPECT_EQ(icon.pixmap(48, 48).toImage().pixel(24, 24), qRgb(10, 200, 10));
}

} // namespace
} // namespace velquin
