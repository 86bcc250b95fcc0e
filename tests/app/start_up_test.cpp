/*
 * Exercises application start-up and menu handling against a fake application that records the
 * installed menu, the created windows and focus requests. The start-up hook needs a data folder on
 * disk, so its tests share a fixture that supplies one and deletes it afterwards. Failure switches
 * on the fake, or an obstacle placed in that folder, make one step fail so the tests can see which
 * later steps were skipped.
 */
#include "app/menu.hpp"
#include "app/shell_components.hpp"
#include "shell/builder.hpp"
#include "shell/component.hpp"
#include "app/start_up.hpp"
#include "fakes/fake_application.hpp"
#include "meetings/meetings_state.hpp"

#include <filesystem>

#include <gtest/gtest.h>

namespace norvalesk::app {
namespace {

using shell::MenuItem;
using shell::PredefinedItem;
using testing::FakeApplication;

// The hook opens the meetings library under the data folder: each test gets its own.
class StartUpHook : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id separates concurrent runs of the binary, and the test name separates
        // tests within one run.
        app.data_dir = std::filesystem::temp_directory_path() /
                       ("norvalesk-start-up-" + std::to_string(::getpid()) + "-" +
                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    }
    // A test that never created the folder is fine: remove_all treats a missing path as nothing to
    // remove.
    void TearDown() override { std::filesystem::remove_all(app.data_dir); }
    FakeApplication app;
};

// Flattens an item to one string so a whole submenu can be compared as a list. A disabled custom
// item gains a suffix, so the expected "gate-panel=Gate do desktop" also checks that the item is
// enabled.
std::string describe(const MenuItem& item) {
    switch (item.kind) {
    case MenuItem::Kind::Separator: return "---";
    case MenuItem::Kind::Custom: return item.id + "=" + item.text + (item.enabled ? "" : " (disabled)");
    case MenuItem::Kind::Predefined: break;
    }
    // Indexed by the enum's numeric value, so the names must stay in PredefinedItem's declaration
    // order, with one entry per value.
    static const char* names[] = {"About", "Hide", "Quit", "Undo", "Redo", "Cut", "Copy", "Paste", "SelectAll",
                                  "Minimize", "CloseWindow"};
    return names[static_cast<int>(item.predefined)];
}

TEST(ShellStart, AddsTheComponentsInTheOrderTheyStart) {
    shell::Builder builder;
    add_components(builder);
    std::vector<std::string_view> modules;
    for (const auto& component : builder.components) modules.push_back(component->module());
    EXPECT_EQ(modules, (std::vector<std::string_view>{"global-shortcut", "process", "updater", "overlay"}));
}

TEST(ApplicationMenu, HasTheThreeSubmenusInOrder) {
    std::vector<std::pair<std::string, std::vector<std::string>>> seen;
    for (const auto& submenu : menu().submenus) {
        std::vector<std::string> items;
        for (const auto& item : submenu.items) items.push_back(describe(item));
        seen.emplace_back(submenu.title, items);
    }
    decltype(seen) expected{
        {"Norvalesk", {"About", "---", "Hide", "Quit"}},
        {"Editar", {"Undo", "Redo", "---", "Cut", "Copy", "Paste", "SelectAll"}},
        {"Janela", {"gate-panel=Gate do desktop", "---", "Minimize", "CloseWindow"}},
    };
    EXPECT_EQ(seen, expected);
}

TEST_F(StartUpHook, InstallsTheMenuThenOpensTheMainWindow) {
    ASSERT_TRUE(start_up_hook(app));
    ASSERT_TRUE(app.menu.has_value());
    EXPECT_EQ(app.menu->submenus.size(), 3u);
    // Stops here on a mismatch, because the next line dereferences the main window.
    ASSERT_EQ(app.created, std::vector<std::string>{"main"});
    const auto& options = app.fake_window("main")->options;
    EXPECT_EQ(options.page, "login.html");
    EXPECT_EQ(options.title, "Norvalesk");
    EXPECT_EQ(options.inner_size, (shell::Size{1280, 800}));
    EXPECT_EQ(options.min_inner_size, (shell::Size{960, 640}));
    EXPECT_TRUE(app.state().get<meetings::MeetingsState>()); // registered before any page exists
}

TEST_F(StartUpHook, AFailingStepStopsTheLaterOnes) {
    // The menu comes first, so its refusal must leave no window created and no meetings state
    // registered.
    app.fail_menu = true;
    auto started = start_up_hook(app);
    ASSERT_FALSE(started);
    EXPECT_EQ(started.error(), "menu refused");
    EXPECT_TRUE(app.created.empty());
    EXPECT_FALSE(app.state().get<meetings::MeetingsState>());
}

TEST_F(StartUpHook, AMeetingsLibraryThatCannotOpenShowsNoWindow) {
    std::filesystem::create_directories(app.data_dir / "meetings" / "meetings.db"); // a folder where the file goes
    auto started = start_up_hook(app);
    ASSERT_FALSE(started);
    // Checks the prefix alone; the cause that follows it is printed if the check fails.
    EXPECT_TRUE(started.error().starts_with("não foi possível abrir a biblioteca de reuniões: ")) << started.error();
    EXPECT_TRUE(app.created.empty());
}

TEST(MenuEvents, GateItemOpensThenFocusesThePanel) {
    FakeApplication app;
    handle_menu_event(app, {"gate-panel"});
    auto panel = app.fake_window("gate-panel");
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->options.page, "gate.html");
    EXPECT_EQ(panel->options.title, "Norvalesk — Gate do desktop");
    EXPECT_EQ(panel->options.inner_size, (shell::Size{820, 760}));

    // The window exists by now, so the same id must focus it: the created list stays at one entry
    // and the focus count goes from 0 to 1.
    handle_menu_event(app, {"gate-panel"});
    EXPECT_EQ(app.created.size(), 1u);
    EXPECT_EQ(panel->focus_requests, 1);
}

TEST(MenuEvents, OtherIdsDoNothing) {
    FakeApplication app;
    // Near misses of the real id: one character more, different case, one character less, empty,
    // and another window's label. The match has to be exact.
    for (std::string id : {"gate-panel2", "Gate-Panel", "gate-pane", "", "main"}) handle_menu_event(app, {id});
    EXPECT_TRUE(app.created.empty());
}

TEST(MenuEvents, AFailedPanelOpeningIsDropped) {
    FakeApplication app;
    app.fail_window_creation = true;
    handle_menu_event(app, {"gate-panel"});
    app.fail_window_creation = false;
    handle_menu_event(app, {"gate-panel"}); // choosing the item again simply tries again
    EXPECT_TRUE(app.fake_window("gate-panel"));
}

} // namespace
} // namespace norvalesk::app
