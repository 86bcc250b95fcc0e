/*
 * Runs the whole application through its start and its end: a start-up hook that fails, a display
 * that cannot be opened, an exit with a status and a restart from the page. The first test runs in
 * the test process and reads the returned status. The others end or replace the process, so they
 * run as death tests in a child and are judged by its exit code, with codes chosen to tell the
 * outcomes apart.
 */
#include "harness.hpp"
#include "shell/process_component.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace norvalesk::testing {
namespace {

// The hook succeeds in opening a window and queueing a task before it fails, so the run has
// something to undo. The handle is kept outside the hook to look at the window after the run has
// returned.
TEST(StartUp, AFailingHookEndsTheRunAndLeavesNoWindow) {
    TestAssets assets(standard_pages());
    std::shared_ptr<shell::Window> opened;
    bool later_ran = false;
    shell::Builder builder;
    builder.set_start_up_hook([&](shell::Application& app) -> Status {
        shell::WindowOptions options;
        options.label = "main";
        options.page = "login.html";
        opened = NV_TRY(app.create_window(options));
        // If the loop were entered despite the failure, this task would run and set the flag.
        app.post([&] { later_ran = true; });
        return failure("não foi possível abrir a biblioteca de reuniões: disco cheio");
    });
    auto status = builder.run(test_context(assets.table()), {});
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error(), "the start-up hook failed: não foi possível abrir a biblioteca de reuniões: disco cheio");
    ASSERT_TRUE(opened);
    EXPECT_FALSE(opened->is_visible());
    EXPECT_EQ(opened->url(), "");
    EXPECT_FALSE(later_ran);
}

class ProcessEnd : public ::testing::Test {
protected:
    // The threadsafe style starts the test binary again for the child instead of only forking,
    // which matters once GTK or other libraries have threads running.
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

// The display is set inside the child, so the tests that follow in the parent keep theirs. Code 7
// stands for a run that returned an error, and the pattern checks the message between the
// brackets.
TEST_F(ProcessEnd, NoDisplayIsAnErrorOfTheRun) {
    EXPECT_EXIT(
        {
            ::setenv("DISPLAY", ":65000", 1);
            TestAssets assets(standard_pages());
            auto status = shell::Builder().run(test_context(assets.table()), {});
            std::fprintf(stderr, "[%s]\n", status ? "ran" : status.error().c_str());
            std::exit(status ? 0 : 7);
        },
        ::testing::ExitedWithCode(7), "\\[cannot open the display :65000\\]");
}

// The exit(0) is reached only if run() returns, so a status that got lost on the way shows up as 0
// instead of 3.
TEST_F(ProcessEnd, ExitEndsTheProcessWithItsStatus) {
    EXPECT_EXIT(
        {
            Scenario scenario;
            scenario.end = Scenario::End::ByItself;
            scenario.body = [](shell::gtk::GtkApplication& app) { app.exit(3); };
            (void)scenario.run();
            std::exit(0);
        },
        ::testing::ExitedWithCode(3), "");
}

// The page restarts the program; the new image is this test binary again, whose original
// arguments only ask it to write a report and run nothing.
TEST_F(ProcessEnd, RestartExecutesTheProgramAgainWithItsArguments) {
    // The death test's child runs this body afresh, so the path must not depend on the process.
    const char* home = std::getenv("HOME");
    auto report = std::filesystem::path(home ? home : "/tmp") / "norvalesk-restart-report.json";
    // A report left by an earlier run would otherwise satisfy the checks below without any
    // restart.
    std::filesystem::remove(report);
    std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    auto restart_from_page = [&] {
        Scenario scenario;
        scenario.end = Scenario::End::ByItself;
        // The first argument is the program's own path, as in argv. The filter "-*" excludes all
        // tests, which also keeps the new image from restarting itself again.
        scenario.options.arguments = {self, "--gtest_filter=-*", "--gtest_output=json:" + report.string()};
        scenario.builder.add_component(std::make_unique<shell::ProcessComponent>());
        scenario.body = [](shell::gtk::GtkApplication& app) {
            auto main = app.gtk_window("main");
            if (!wait_for_page(*main, "/login.html")) std::exit(5);
            auto answer = evaluate(*main, "return await window.__NORVALESK__.invoke('plugin:process|restart');");
            std::fprintf(stderr, "restart answered: %s\n", answer ? answer->dump().c_str() : answer.error().c_str());
            std::exit(6);
        };
        (void)scenario.run();
        // Each way of failing has its own code: 4 if the run returned, 5 if the page did not load,
        // 6 if the restart call gave an answer. None of them is 0, so 0 has to come from the new
        // image.
        std::exit(4);
    };
    EXPECT_EXIT(restart_from_page(), ::testing::ExitedWithCode(0), "");
    std::ifstream written(report);
    ASSERT_TRUE(written) << "the restarted program wrote no report at " << report;
    std::string text((std::istreambuf_iterator<char>(written)), {});
    // A count of zero shows that the filter reached the new image, and the file itself shows that
    // the output argument did.
    EXPECT_NE(text.find("\"tests\": 0"), std::string::npos) << text;
    std::filesystem::remove(report);
}

} // namespace
} // namespace norvalesk::testing
