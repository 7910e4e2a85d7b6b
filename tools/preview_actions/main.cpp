// preview_actions: renders every directly playable action, the sequences, the chat motions and the action changes
// of a character with the pet's own renderer and transition layer, writes the preview pictures, the animated image
// and the stability check into the preview folder, and prints one report line per file for the control panel.
//   preview_actions [--size N] [--renderer auto|tavi|puppet|source|model_gf|live2d] [--check] [--fail-on-unstable]
//   [--tavi-dir DIR]
//                   [--output-dir DIR]

#include "common/console.hpp"
#include "preview_locations.hpp"
#include "preview_options.hpp"
#include "preview_writer.hpp"
#include "render/image_prep.hpp"
#include "render/pet_renderer.hpp"

#include <QGuiApplication>
#include <exception>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace
{

using velquin::console::error;
using velquin::console::info;

constexpr int kExitUsage = 2;
constexpr int kExitFailed = 1;
constexpr int kExitUnstable = 3;

bool is_renderer_word(const std::string& name)
{
    for (const char* known : {"auto", "tavi", "puppet", "source", "model_gf", "live2d"}) {
        if (name == known) {
            return true;
        }
    }
    return false;
}

void quiet_qt_messages(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type == QtCriticalMsg || type == QtFatalMsg) {
        error("preview_actions: Qt: " + message.toStdString());
    }
}

int fail(const std::string& message, int code)
{
    error("preview_actions: " + message);
    return code;
}

} // namespace

int main(int argc, char** argv)
{
    velquin::console::init_utf8();
    namespace preview = velquin::preview;
    const auto parsed = preview::parse_preview_arguments(std::vector<std::string>(argv + 1, argv + argc));
    if (const auto* usage_error = std::get_if<preview::UsageError>(&parsed)) {
        std::cerr << "preview_actions: " << usage_error->message << '\n' << preview::preview_usage();
        return kExitUsage;
    }
    const auto& options = std::get<preview::PreviewOptions>(parsed);
    if (options.help) {
        std::cout << preview::preview_usage();
        return 0;
    }
    if (!is_renderer_word(options.renderer)) {
        return fail(
            "未知渲染器 \"" + options.renderer + "\"，可选: auto, tavi, puppet, source, model_gf, live2d", kExitUsage);
    }

    const velquin::Platform platform = preview::tool_platform();
    const std::string tavi_dir = options.tavi_dir.value_or(preview::default_tavi_dir(platform));
    std::error_code ec;
    if (!fs::is_directory(tavi_dir, ec)) {
        return fail("找不到角色文件夹: " + tavi_dir, kExitFailed);
    }

    // Everything that can be refused is checked before the output folder is touched.
    std::unique_ptr<velquin::render::PetRenderer> renderer;
    try {
        velquin::render::RendererFolders folders;
        folders.tavi_dir = tavi_dir;
        folders.home = platform.home;
        folders.keep_soft_alpha = velquin::render::keep_soft_alpha_switch(platform.env("PET_KEEP_SOFT_ALPHA"));
        renderer = std::make_unique<velquin::render::PetRenderer>(
            options.renderer, options.size, folders, platform.program_folder);
    } catch (const std::exception& failure) {
        return fail("无法加载角色 (" + options.renderer + "): " + failure.what(), kExitFailed);
    }

    // Only fonts and painting are needed, never a screen: the tool must run without a display. Qt's notes about
    // the session (no runtime folder and the like) would only bury a real error in the caller's captured output.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler(quiet_qt_messages);
    int qt_argc = 1;
    char* qt_argv[] = {argv[0], nullptr};
    QGuiApplication app(qt_argc, qt_argv);

    const std::string folder = options.output_dir.value_or(preview::default_preview_dir(platform));
    fs::create_directories(folder, ec);
    if (ec || !fs::is_directory(folder)) {
        return fail("无法创建预览文件夹 " + folder + (ec ? ": " + ec.message() : ""), kExitFailed);
    }

    preview::PreviewOutput output;
    try {
        output = preview::write_previews(*renderer, {options.size, renderer->name, options.check}, folder);
    } catch (const std::exception& failure) {
        return fail(failure.what(), kExitFailed);
    }

    // The control panel reads these lines in this order and stops at the summary.
    info("动作预览图: " + output.action_sheet);
    info("动作动态图: " + output.action_gif);
    info("组合动作预览图: " + output.sequence_sheet);
    info("聊天动作预览图: " + output.chat_sheet);
    info("动作切换预览图: " + output.transition_sheet);
    if (!options.check) {
        return 0;
    }
    info("动作体检数据: " + output.check_file.value_or(""));
    info("动作体检摘要: " + preview::stability_summary(output.stability));
    for (const auto& result : output.stability) {
        if (!result.stable && options.fail_on_unstable) {
            return fail("动作体检未通过", kExitUnstable);
        }
    }
    return 0;
}
