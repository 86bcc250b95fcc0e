/*
 * Checks the renderer decision in separate pieces: the choice made from the user's setting and the
 * device names, the form reported for a value of the variable, and the listing of a device folder.
 * The choice gets its device names through a callback, so its cases need no real devices, and the
 * disk is touched by the listing test alone.
 */
#include "shell/renderer_choice.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace norvalesk::shell {
namespace {

namespace fs = std::filesystem;

TEST(RendererChoice, SharedMemoryOnlyWithoutARenderNodeAndTheUsersSettingWins) {
    using Devices = std::vector<std::string>;
    struct Case {
        const char* what;
        std::optional<std::string_view> user_setting;
        Devices devices;
        RendererChoice expected;
    };
    // A render node is `renderD` followed by digits and nothing else: `renderD129` counts, while
    // `renderD`, `renderD12a` and `xrenderD128` do not. A setting that is present decides the
    // matter whatever its value, even when it is empty.
    const Case cases[] = {
        {"no DRM folder at all (a VM, a container)", std::nullopt, {}, RendererChoice::SharedMemory},
        {"a display controller without a render node", std::nullopt, {"card0", "by-path"}, RendererChoice::SharedMemory},
        {"a GPU", std::nullopt, {"by-path", "card0", "renderD128"}, RendererChoice::EngineDefault},
        {"a second GPU's node only", std::nullopt, {"card1", "renderD129"}, RendererChoice::EngineDefault},
        {"names that only look like render nodes", std::nullopt, {"renderD", "renderDx", "renderD12a", "xrenderD128"},
         RendererChoice::SharedMemory},
        {"the user turned DMA-BUF off on a GPU", "1", {"card0", "renderD128"}, RendererChoice::UserSetting},
        {"the user asked for DMA-BUF without a GPU", "0", {}, RendererChoice::UserSetting},
        {"an empty value is a setting too (the engine reads it as off)", "", {}, RendererChoice::UserSetting},
    };
    for (const auto& c : cases) {
        // Counted inside the callback, so the test sees whether the devices were asked for as well
        // as what was chosen.
        int listed = 0;
        const auto choice = choose_renderer(c.user_setting, [&] {
            ++listed;
            return c.devices;
        });
        EXPECT_EQ(choice, c.expected) << c.what;
        // A user's setting needs no look at the devices.
        EXPECT_EQ(listed, c.user_setting ? 0 : 1) << c.what;
    }
}

TEST(RendererChoice, ThePagesFormFollowsTheVariableAsTheEngineReadsIt) {
    struct Case {
        std::optional<std::string_view> variable;
        RendererForm expected;
    };
    const Case cases[] = {
        {std::nullopt, RendererForm::EngineDefault}, // left to the engine: DMA-BUF
        {"0", RendererForm::EngineDefault},
        {"1", RendererForm::SharedMemory},
        {"", RendererForm::SharedMemory},
        {"yes", RendererForm::SharedMemory},
        {"00", RendererForm::SharedMemory}, // only "0" itself keeps DMA-BUF
    };
    for (const auto& c : cases) {
        EXPECT_EQ(renderer_form(c.variable), c.expected) << (c.variable ? std::string(*c.variable) : "unset");
    }
    EXPECT_EQ(renderer_form_name(RendererForm::SharedMemory), "shared-memory");
    EXPECT_EQ(renderer_form_name(RendererForm::EngineDefault), "engine-default");
}

TEST(RendererChoice, ListsTheDeviceFolderAndAnswersNothingWhenItIsMissing) {
    // The process id keeps test processes that run at the same time out of each other's folder.
    // The removal that follows clears what an earlier process with the same id may have left.
    const fs::path folder = fs::path(testing::TempDir()) / ("dri-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    EXPECT_TRUE(usable_devices(folder).empty());

    fs::create_directories(folder / "by-path");
    // Plain files are enough here, and the `by-path` folder is listed beside them: telling render
    // nodes from other names is left to the choice.
    std::ofstream(folder / "card0").put('\0');
    std::ofstream(folder / "renderD128").put('\0');
    auto names = usable_devices(folder);
    // A directory iterator gives entries in no set order, so the names are sorted before they are
    // compared.
    std::ranges::sort(names);
    EXPECT_EQ(names, (std::vector<std::string>{"by-path", "card0", "renderD128"}));
    fs::remove_all(folder);
}

} // namespace
} // namespace norvalesk::shell
