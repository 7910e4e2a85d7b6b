// Runs tools/preview_actions as the control panel does, on the default character drawn by make_character and on a
// copy of it with stray specks in one action's frames, and checks the files, the report lines and the exit codes.

#include "pet/motions.hpp"
#include "temp_dir.hpp"

#include <QColor>
#include <QCoreApplication>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QProcess>
#include <QStringList>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace
{

namespace fs = std::filesystem;
using velquin::testing::TempDir;

// Drives the preview program as a child process and judges it from outside, by exit code, output
// lines, error text and files on disk. run_tool fills a ToolRun, report_values cuts the known
// prefixes off its lines, and the tests open the paths that remain. The fixture runs the tool once
// on an unchanged character copy and keeps that result; the other tests start runs of their own in
// separate temporary folders, so edited images and output cannot mix.
struct ToolRun {
    // Stays -1 when the process did not end normally, so a test can tell a refusal (above 0) from
    // a crash or timeout.
    int exit_code = -1;
    std::vector<std::string> lines; // standard output
    std::string errors; // standard error
    double seconds = 0;
};

ToolRun run_tool(const QStringList& args, const QString& program = QStringLiteral(PREVIEW_ACTIONS_PATH))
{
    ToolRun run;
    QProcess process;
    const auto start = std::chrono::steady_clock::now();
    process.start(program, args);
    // The panel gives up after 45 s; a slower tool is broken for its users.
    if (!process.waitForFinished(45000)) {
        // Waiting after the kill lets the process end before QProcess is destroyed. The early
        // return leaves exit_code at -1 and the output empty.
        process.kill();
        process.waitForFinished();
        return run;
    }
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // exitCode() means something only after a normal exit, so a crash is mapped to -1 as well.
    run.exit_code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    const QString out = QString::fromUtf8(process.readAllStandardOutput());
    // Skipping empty parts drops the piece after the final newline, so "a\nb\n" counts as two
    // lines and not three.
    for (const QString& line : out.split('\n', Qt::SkipEmptyParts))
        run.lines.push_back(line.toStdString());
    run.errors = QString::fromUtf8(process.readAllStandardError()).toStdString();
    return run;
}

// A strict and a lenient run differ only in the last flag, so a different exit code between them
// comes from that flag alone.
QStringList check_args(const std::string& tavi, const std::string& out, bool fail_on_unstable)
{
    QStringList args{"--size",
        "160",
        "--renderer",
        "tavi",
        "--check",
        "--tavi-dir",
        QString::fromStdString(tavi),
        "--output-dir",
        QString::fromStdString(out)};
    if (fail_on_unstable)
        args << "--fail-on-unstable";
    return args;
}

// The order is the output order, and tests index the values by it: 0, 2, 3 and 4 are PNG sheets, 1
// is the GIF, 5 the JSON report and 6 the summary text. The first five are also what a run without
// the check prints, so check lines belong at the end.
const std::vector<std::string> kPrefixes = {"动作预览图: ",
    "动作动态图: ",
    "组合动作预览图: ",
    "聊天动作预览图: ",
    "动作切换预览图: ",
    "动作体检数据: ",
    "动作体检摘要: "};

/// The text after each expected prefix, in the order the panel reads them; fails the test when a line is missing,
/// out of order, or the summary is not the last line.
std::vector<std::string> report_values(const ToolRun& run, std::size_t count = kPrefixes.size())
{
    std::vector<std::string> values;
    // A count mismatch does not stop the helper, which returns as many values as there were lines.
    // Callers that index the result assert its size first.
    EXPECT_EQ(run.lines.size(), count) << run.errors;
    for (std::size_t i = 0; i < count && i < run.lines.size(); ++i) {
        // rfind with start position 0 can match only at the beginning, which makes it a
        // starts-with test.
        EXPECT_EQ(run.lines[i].rfind(kPrefixes[i], 0), 0u) << run.lines[i];
        values.push_back(run.lines[i].substr(kPrefixes[i].size()));
    }
    return values;
}

// parse throws on a missing or malformed file, which ends the calling test as failed.
nlohmann::json read_json(const std::string& path)
{
    std::ifstream in(path);
    return nlohmann::json::parse(in);
}

void copy_default_character(const std::string& target)
{
    fs::copy(DEFAULT_CHARACTER_DIR, target, fs::copy_options::recursive);
}

class PreviewActionsTool : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        dir_ = std::make_unique<TempDir>();
        copy_default_character(dir_->child("tavi"));
        // The strict flag is on, so exit code 0 from this run already says that the check found
        // the character stable.
        run_ = run_tool(check_args(dir_->child("tavi"), dir_->child("out"), true));
        std::cout << "[ preview  ] size 160 with the check: " << run_.seconds << " s\n";
    }
    // Releases the folder when the suite ends, not during static destruction after main.
    static void TearDownTestSuite() { dir_.reset(); }

    static inline std::unique_ptr<TempDir> dir_;
    static inline ToolRun run_;
};

TEST_F(PreviewActionsTool, DefaultCharacterGivesEveryFileAndPassesTheCheck)
{
    ASSERT_EQ(run_.exit_code, 0) << run_.errors;
    const auto values = report_values(run_);
    ASSERT_EQ(values.size(), kPrefixes.size());
    const std::vector<std::string> names = {
        "动作预览.png", "动作动图.gif", "组合动作预览.png", "聊天动作预览.png", "动作切换预览.png", "动作体检.json"};
    for (std::size_t i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(names[i]);
        // Comparing as paths goes element by element, so a doubled separator makes no difference.
        EXPECT_EQ(fs::path(values[i]), fs::path(dir_->child("out")) / names[i]);
        EXPECT_TRUE(fs::is_regular_file(values[i]));
    }
    // Nothing half-written is left behind.
    for (const auto& entry : fs::directory_iterator(dir_->child("out")))
        EXPECT_NE(entry.path().extension(), ".part") << entry.path();

    for (std::size_t i : {0u, 2u, 3u, 4u}) {
        SCOPED_TRACE(values[i]);
        QImageReader reader(QString::fromStdString(values[i]));
        EXPECT_EQ(reader.format(), "png");
        const QImage sheet = reader.read();
        ASSERT_FALSE(sheet.isNull());
        // At least a few rows of figures at a readable size, and not some giant strip.
        EXPECT_GE(sheet.width(), 600);
        EXPECT_GE(sheet.height(), 600);
        // Widened before multiplying so that a huge sheet cannot overflow int; 4000 x 4000 is just
        // allowed.
        EXPECT_LE(sheet.width() * static_cast<qint64>(sheet.height()), 16'000'000);
    }
    QImageReader gif(QString::fromStdString(values[1]));
    EXPECT_EQ(gif.format(), "gif");
    EXPECT_GE(gif.imageCount(), 10);
    const QImage first = gif.read();
    ASSERT_FALSE(first.isNull());
    EXPECT_GE(first.width(), 300);
    // Later frames store only what changed; the decoder must still give full frames that differ from the first.
    bool moved = false;
    while (gif.canRead()) {
        const QImage frame = gif.read();
        ASSERT_EQ(frame.size(), first.size());
        // One differing frame is enough, since an animation may well return to its first picture.
        moved = moved || frame != first;
    }
    EXPECT_TRUE(moved);

    const auto report = read_json(values[5]);
    // Equal sizes here plus the name lookup in the loop rule out both missing and surplus actions.
    ASSERT_EQ(report["actions"].size(), velquin::DIRECT_PLAY_ACTIONS.size());
    for (const auto& action : velquin::DIRECT_PLAY_ACTIONS) {
        const std::string name(action.name);
        SCOPED_TRACE(name);
        ASSERT_TRUE(report["actions"].contains(name));
        const auto& entry = report["actions"][name];
        EXPECT_TRUE(entry["stable"].get<bool>());
        EXPECT_GT(entry["frames"].get<int>(), 1);
        // The limits are read from the report itself, so tuning them in the tool needs no edit
        // here.
        EXPECT_LE(
            entry["leg_anchor_drift_x_px"].get<double>(), report["limits"]["leg_anchor_drift_x_px"].get<double>());
        EXPECT_LE(entry["ground_drift_y_px"].get<double>(), report["limits"]["ground_drift_y_px"].get<double>());
    }
    EXPECT_TRUE(report["stable"].get<bool>());
    // The number is spelled out here while the loop above follows the table, so adding or removing
    // an action means changing this text too.
    EXPECT_EQ(values[6], "19 个动作全部平稳");
    EXPECT_EQ(report["summary"], values[6]);
}

TEST_F(PreviewActionsTool, StraySpecksThatMakeOneActionJumpFailTheCheck)
{
    // Specks far from the feet in every other wave frame: the renderer aligns each frame on the outer extent of
    // what it finds near the ground, so in those frames the whole figure jumps sideways and up.
    const TempDir dir;
    const std::string tavi = dir.child("tavi");
    copy_default_character(tavi);
    for (int frame : {2, 4, 6}) {
        const QString path = QString::fromStdString(tavi + "/poses/wave_" + std::to_string(frame) + ".png");
        QImage image(path);
        ASSERT_FALSE(image.isNull());
        QPainter painter(&image);
        // An 8 x 8 block at the left edge, ending 8 rows above the bottom: in an image 200 high it
        // covers columns 2 to 9 and rows 184 to 191.
        painter.fillRect(2, image.height() - 16, 8, 8, QColor(90, 60, 40));
        // The painter has to let go of the image before it is saved.
        painter.end();
        ASSERT_TRUE(image.save(path));
    }

    const ToolRun strict = run_tool(check_args(tavi, dir.child("strict"), true));
    EXPECT_NE(strict.exit_code, 0);
    // A crash also gives a nonzero code, so -1 is excluded separately.
    EXPECT_NE(strict.exit_code, -1) << "crashed or timed out";
    const auto strict_values = report_values(strict);
    ASSERT_EQ(strict_values.size(), kPrefixes.size());
    EXPECT_EQ(strict_values[6], "1 个动作不稳: wave");
    // Stops before the last value, which is the summary and not a path. A failed check must still
    // deliver its files.
    for (std::size_t i = 0; i + 1 < strict_values.size(); ++i)
        EXPECT_TRUE(fs::is_regular_file(strict_values[i])) << strict_values[i];
    EXPECT_NE(strict.errors.find("体检未通过"), std::string::npos) << strict.errors;

    const auto report = read_json(strict_values[5]);
    EXPECT_FALSE(report["stable"].get<bool>());
    for (const auto& [name, entry] : report["actions"].items()) {
        SCOPED_TRACE(name);
        // Checks both directions: wave is reported, and the specks do not spoil the verdict on
        // another action.
        EXPECT_EQ(entry["stable"].get<bool>(), name != "wave");
    }
    EXPECT_GT(report["actions"]["wave"]["leg_anchor_drift_x_px"].get<double>(), 10.0);

    // Same damaged character, new output folder: the finding must be the same and only the exit
    // code may change.
    const ToolRun lenient = run_tool(check_args(tavi, dir.child("lenient"), false));
    EXPECT_EQ(lenient.exit_code, 0) << lenient.errors;
    const auto lenient_values = report_values(lenient);
    ASSERT_EQ(lenient_values.size(), kPrefixes.size());
    EXPECT_EQ(lenient_values[6], "1 个动作不稳: wave");
}

// Each row breaks one argument and the loop supplies valid values for the others, so the message
// can be tied to that argument. The sizes 99 and 321 lie just outside the accepted 100 to 320.
TEST(PreviewActionsArguments, RefusedBeforeAnythingIsWritten)
{
    const TempDir dir;
    const struct {
        const char* name;
        QStringList args;
        const char* message;
    } cases[] = {
        {"size too small", {"--size", "99"}, "100 到 320"},
        {"size too large", {"--size", "321"}, "100 到 320"},
        {"size not a number", {"--size", "big"}, "整数"},
        {"size with a unit", {"--size", "160px"}, "整数"},
        {"size missing", {"--size"}, "缺少数值"},
        {"unknown renderer", {"--renderer", "cartoon"}, "未知渲染器"},
        {"missing character folder", {"--tavi-dir", QString::fromStdString(dir.child("nowhere"))}, "找不到角色文件夹"},
        {"empty character folder",
            {"--tavi-dir", QString::fromStdString(dir.mkdir("empty"))},
            "找不到可用的tavi角色图片"},
        {"unknown option", {"--colour", "red"}, "未知参数"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        // A folder name per row keeps the final existence check independent of earlier rows. The
        // test never creates the folder, so finding it would mean the tool did.
        const std::string out = dir.child(std::string("out-") + row.name);
        QStringList args = row.args;
        // Added only where the row has no folder of its own. For "size missing" this puts
        // --tavi-dir right behind --size, and the tool must report a missing value instead of
        // reading that option as a bad number.
        if (!args.contains("--tavi-dir"))
            args << "--tavi-dir" << DEFAULT_CHARACTER_DIR;
        args << "--output-dir" << QString::fromStdString(out) << "--check";
        const ToolRun run = run_tool(args);
        // Above 0 and not merely nonzero, because -1 would be a crash.
        EXPECT_GT(run.exit_code, 0);
        EXPECT_TRUE(run.lines.empty());
        EXPECT_NE(run.errors.find(row.message), std::string::npos) << run.errors;
        EXPECT_FALSE(fs::exists(out));
    }
}

TEST(PreviewActionsLocations, DefaultsAreTheProgramFoldersCharacterAndThePanelsPreviewFolder)
{
    // A program folder of its own: the tool in tools/, the character beside it.
    const TempDir program;
    fs::create_directories(program.child("tools"));
    fs::copy_file(PREVIEW_ACTIONS_PATH, program.child("tools/preview_actions"));
    copy_default_character(program.child("tavi"));

    // Neither folder option is given, and the copied program is started instead of the built one,
    // so both defaults must come from where the executable lies.
    const ToolRun run = run_tool(
        {"--size", "120", "--renderer", "auto"}, QString::fromStdString(program.child("tools/preview_actions")));
    ASSERT_EQ(run.exit_code, 0) << run.errors;
    // Without the check there is neither check file nor summary.
    const auto values = report_values(run, 5);
    const fs::path preview_dir = fs::path(program.child(".tmp")) / "动作预览";
    for (const auto& value : values)
        EXPECT_EQ(fs::path(value).parent_path(), preview_dir) << value;
    EXPECT_TRUE(fs::is_regular_file(preview_dir / "动作预览.png"));
    EXPECT_FALSE(fs::exists(preview_dir / "动作体检.json"));
}

} // namespace
