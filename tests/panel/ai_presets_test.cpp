/*
 * Checks the table of AI service presets from both directions: a label leads to an address and a
 * model, and an address leads back to a label. The first test walks ai_presets() and hands each
 * non-empty address to preset_label_for_address, so a preset the matcher cannot recognise fails
 * there. The second fixes the matching rules row by row, with 自定义 as the answer when no preset
 * fits.
 */
#include "chat/ai_client.hpp"
#include "panel/ai_presets.hpp"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace velquin::panel
{
namespace
{

TEST(AiPresetsTest, ChooserOrderAndWhatEachFills)
{
    std::vector<std::string> labels;
    for (const AiPreset& preset : ai_presets()) {
        labels.emplace_back(preset.label);
    }
    // The whole list is compared, so adding, renaming or moving a preset fails here.
    EXPECT_EQ(labels, (std::vector<std::string>{"DeepSeek", "Ollama", "llama.cpp server", "LM Studio", "自定义"}));

    const AiPreset* deepseek = find_ai_preset("DeepSeek");
    ASSERT_NE(deepseek, nullptr);
    EXPECT_EQ(deepseek->base_url, DEFAULT_DEEPSEEK_BASE_URL);
    EXPECT_EQ(deepseek->model, DEFAULT_DEEPSEEK_MODEL);
    const AiPreset* custom = find_ai_preset("自定义");
    ASSERT_NE(custom, nullptr);
    EXPECT_TRUE(custom->base_url.empty());
    // An unknown label gives null; it does not fall back to the 自定义 preset.
    EXPECT_EQ(find_ai_preset("OpenAI"), nullptr);
    for (const AiPreset& preset : ai_presets()) {
        SCOPED_TRACE(std::string(preset.label));
        // Every fillable preset is found again from its own address, and carries a model to send.
        if (!preset.base_url.empty()) {
            EXPECT_EQ(preset_label_for_address(preset.base_url), preset.label);
            EXPECT_FALSE(preset.model.empty());
        }
    }
}

TEST(AiPresetsTest, AddressMatchesItsPresetElseCustom)
{
    struct Row {
        const char* address;
        const char* label;
    };
    // A blank address counts as DeepSeek. Letter case, outer spaces, one trailing slash and the
    // default port 443 make no difference, but scheme, path and port do: 1234 is LM Studio, 1235
    // is 自定义.
    const Row rows[] = {
        {"", "DeepSeek"},
        {"   ", "DeepSeek"},
        {"https://api.deepseek.com", "DeepSeek"},
        {" HTTPS://API.DeepSeek.com/ ", "DeepSeek"},
        {"https://api.deepseek.com:443", "DeepSeek"},
        {"http://api.deepseek.com", "自定义"},
        {"https://api.deepseek.com/beta", "自定义"},
        {"http://127.0.0.1:11434/v1", "Ollama"},
        {"http://localhost:11434/v1/", "Ollama"},
        {"http://[::1]:11434/v1", "Ollama"},
        {"http://127.0.0.1:11434", "自定义"},
        {"http://192.168.1.5:11434/v1", "自定义"},
        {"http://127.0.0.1:8080/v1", "llama.cpp server"},
        {"http://127.0.0.1:1234/v1", "LM Studio"},
        {"https://127.0.0.1:1234/v1", "自定义"},
        {"http://127.0.0.1:1235/v1", "自定义"},
        {"https://openrouter.ai/api/v1", "自定义"},
        {"not a url", "自定义"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.address);
        EXPECT_EQ(preset_label_for_address(row.address), row.label);
    }
}

} // namespace
} // namespace velquin::panel
