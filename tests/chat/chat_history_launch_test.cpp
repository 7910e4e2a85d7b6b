// The imported chat log from the command line to the chat service: launch_pet's start-up loads --chat-log, the
// pet is built by the real window factory (offscreen), and the request its AI client then sends to a loopback
// chat service carries the partner's lines as tone samples.

#include "chat/ai_client.hpp"
#include "common/json_io.hpp"
#include "pet/chat_log_import.hpp"
#include "pet/pet_controller.hpp"
#include "pet/startup.hpp"
#include "render/figure_fixture.hpp"
#include "render/pet_renderer.hpp"
#include "support/loopback_http_server.hpp"
#include "support/temp_dir.hpp"
#include "ui/pet_launcher.hpp"
#include "ui/qt_app.hpp"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>

namespace velquin
{
namespace
{

namespace fs = std::filesystem;

// Compared as one whole string, so wording, line breaks and order must match exactly. The last two
// entries are the lines 张三 speaks in the test's log; 在呢 is missing because 我 said it.
constexpr const char* SAMPLES_MESSAGE =
    "下面是她的语气样本，只用于学习风格，不是可复制答案库。\n请学习这些特点：短句、称呼、情绪、亲密感、停顿方式、口头禅"
    "。"
    "\n严格要求：不要逐字照抄下面任何一句；要根据用户当前消息重新生成新回复。\n- 你好\n- 今天好累";

class ChatLogToChatService : public ::testing::Test
{
protected:
    ChatLogToChatService()
    {
        testing::save_figure(program.path() / "tavi" / "optimized_detail_clean_same_size.png", testing::Figure{});
        service.respond("/chat/completions", {{200, R"({"choices": [{"message": {"content": "抱抱"}}]})"}});
        // The base URL is known only once the loopback service exists, so the file is written here
        // with service.url() filled in. CHAT_LOG_PATH stays empty, which leaves the --chat-log
        // argument as the one source of a log.
        program.write("pet_config.ini",
            "[DEFAULT]\nDEEPSEEK_API_KEY=test-key\nDEEPSEEK_BASE_URL=" + service.url()
                + "\nMEMORY_ENABLED=false\nCHAT_LOG_PATH=\n");
        platform.home = program.str();
        platform.program_folder = program.str();
        // Built from an empty map, so variables set on the machine running the test do not reach
        // the start-up through this lookup.
        platform.getenv = Platform::env_from({});
    }

    /// Runs launch_pet's start-up; its last step builds the pet with the real factory and sends one message.
    std::string run(const std::vector<std::string>& args)
    {
        StartupHooks hooks;
        hooks.image_library_usable = [] { return true; };
        hooks.inspect_live2d = [](const std::optional<std::string>&) { return Live2DReadiness{}; };
        hooks.renderer_available = [](const RendererRequest&) { return true; };
        hooks.load_chat_history = import_chat_log;
        hooks.run_pet = [this](const PetLaunch& launch) {
            ui::ensure_application();
            render::PetRenderer renderer(launch.renderer.mode,
                launch.renderer.size,
                render::RendererFolders{launch.renderer.source_dir,
                    launch.renderer.tavi_dir,
                    launch.renderer.model_dir,
                    launch.renderer.live2d_dir,
                    platform.home,
                    launch.renderer.keep_soft_alpha},
                platform.program_folder);
            auto pet = ui::build_pet_window(ui::WindowKind::Fallback, renderer, launch, false, platform);
            pet->start();
            // The log loads beside the pet's start; the tone samples join the chat once it is ready.
            if (launch.chat_history) {
                launch.chat_history->wait();
            }
            reply = pet->controller().ai_client()->chat("今天好累").value_or("");
            return 0;
        };
        ::testing::internal::CaptureStdout();
        const int code = run_launch_pet(args, platform, hooks);
        std::string out = ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(code, 0) << out;
        return out;
    }

    /// launch_pet's start-up up to the point where it would build the pet; its console lines.
    std::string startup_lines(const std::vector<std::string>& args)
    {
        StartupHooks hooks;
        hooks.image_library_usable = [] { return true; };
        hooks.inspect_live2d = [](const std::optional<std::string>&) { return Live2DReadiness{}; };
        hooks.renderer_available = [](const RendererRequest&) { return true; };
        hooks.load_chat_history = import_chat_log;
        // A pet that quits at once would stop the import mid-way; this one runs until the import has ended.
        hooks.run_pet = [](const PetLaunch& launch) {
            if (launch.chat_history) {
                launch.chat_history->wait();
            }
            return 0;
        };
        ::testing::internal::CaptureStdout();
        const int code = run_launch_pet(args, platform, hooks);
        std::string out = ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(code, 0) << out;
        return out;
    }

    /// The system messages of the one request the service received.
    std::vector<std::string> system_messages() const
    {
        const auto requests = service.requests_to("/chat/completions");
        EXPECT_EQ(requests.size(), 1u);
        std::vector<std::string> texts;
        // The EXPECT above does not stop the function, so this test keeps requests[0] from being
        // read when nothing arrived.
        if (requests.size() == 1) {
            const json_io::Json body = json_io::parse(requests[0].body);
            for (const auto& message : body["messages"]) {
                if (message["role"] == "system") {
                    texts.push_back(message["content"].get<std::string>());
                }
            }
        }
        return texts;
    }

    // Members are destroyed in reverse order, so the folder declared first outlives the service
    // and the platform that refer to it.
    testing::TempDir program;
    testing::LoopbackHttpServer service;
    Platform platform;
    std::string reply;
};

TEST_F(ChatLogToChatService, RequestCarriesTheToneSamples)
{
    const std::string log = program.write("log.txt", "张三: 你好\n我: 在呢\n张三: 今天好累\n");
    const std::string out = run({"--renderer", "tavi", "--chat-log", log});
    // Three lines give three messages, and 张三 speaks the first and third, hence two usable ones
    // and 张三 as the inferred partner.
    EXPECT_NE(
        out.find("导入聊天记录: " + log
            + "，已读取 3 行，识别到 3 条对话（扫描 1 个文件），其中 2 条可用于对话回复。 对方默认识别为：张三\n"),
        std::string::npos)
        << out;
    EXPECT_EQ(reply, "抱抱");
    const auto texts = system_messages();
    EXPECT_NE(std::find(texts.begin(), texts.end(), SAMPLES_MESSAGE), texts.end());
}

TEST_F(ChatLogToChatService, NoSamplesWithoutAUsableLog)
{
    // The line has no separator between a name and a text, so it yields no message and there is
    // nothing to take samples from.
    const std::string log = program.write("junk.txt", "随便写写\n");
    const std::string out = run({"--renderer", "tavi", "--chat-log", log});
    EXPECT_NE(out.find("聊天记录导入未命中：" + log), std::string::npos) << out;
    // The loop would pass on an empty list, but system_messages() itself reports a failure unless
    // exactly one request arrived.
    for (const auto& text : system_messages()) {
        EXPECT_EQ(text.find("下面是她的语气样本"), std::string::npos);
    }
}

TEST_F(ChatLogToChatService, EveryExportLayoutNamesThePartnerAtStartUp)
{
    const char* source = std::getenv("VELQUIN_SOURCE_DIR");
    const fs::path layouts = fs::path(source ? source : ".") / "tests/fixtures/chat_logs/layouts";
    const struct {
        const char* file;
        int lines;
    } rows[] = {{"qq.txt", 24},
        {"wechat_name_first.txt", 16},
        {"whatsapp_android.txt", 8},
        {"whatsapp_ios.txt", 8},
        {"telegram.json", 130},
        {"wechat_elements.html", 59},
        {"table.html", 26}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.file);
        const std::string log = (layouts / row.file).string();
        const std::string out = startup_lines({"--renderer", "tavi", "--chat-log", log, "--chat-self", "阿杰"});
        EXPECT_NE(out.find("导入聊天记录: " + log + "，已读取 " + std::to_string(row.lines)
                      + " 行，识别到 4 条对话（扫描 1 个文件），其中 2 条可用于对话回复。 对方默认识别为：小雨\n"),
            std::string::npos)
            << out;
    }
}

} // namespace
} // namespace velquin
