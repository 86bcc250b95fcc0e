/*
 * Checks how another application's accessibility tree is read and steered over AT-SPI, against a
 * live GTK fixture process. SetUp opens the X desktop and the accessibility connection, starts the
 * fixture, and waits for its window and then for a tree that holds its button. That tree stays in
 * m_tree as the reference whose handles and frames the tests pass back to m_ax, while the
 * fixture's state file tells what the application itself saw. The case without a bus needs a
 * process that has not reached one, so the test binary runs itself again with a marker in its
 * environment and does those checks before main.
 */
#include "gate/computer/linux/ax_atspi_accessibility.hpp"
#include "gate/computer/linux/x11_desktop.hpp"
#include "desktop_test_support.hpp"
#include "support/json.hpp"

#include <glib.h>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>
#include <sys/wait.h>
#include <unistd.h>

// Last: Xlib's macros would clash with the names above.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace norvalesk::gate::computer::ax {
namespace {

using namespace std::chrono_literals;

// Given to the fixture when it starts and expected back as the title of the tree's root.
constexpr const char* fixture_title = "Fixture window for accessibility";

using testing::eventually;

// Types lower-case ASCII letters into whatever has X keyboard focus.
void type_letters(const std::string& letters) {
    // The keys are sent over a connection of their own and land wherever the server's focus is, so
    // callers must have seen the focus arrive before they type.
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    for (char letter : letters) {
        // XStringToKeysym looks up a keysym by name, and for a lower-case ASCII letter the name is
        // the letter itself. This does not hold for a space, whose name is "space".
        const char name[2] = {letter, 0};
        const KeyCode code = XKeysymToKeycode(display, XStringToKeysym(name));
        ASSERT_NE(code, 0) << letter;
        XTestFakeKeyEvent(display, code, 1, 0);
        XTestFakeKeyEvent(display, code, 0, 0);
    }
    // Waits until the server has processed the key events before the connection closes. The
    // application may still handle them later, so callers poll its state file.
    XSync(display, 0);
    XCloseDisplay(display);
}

// Shared edges count as inside: a frame from x 10 with width 5 fits an outer one from 0 to 15.
bool inside(const ElementFrame& inner, const ElementFrame& outer) {
    return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.width <= outer.x + outer.width &&
           inner.y + inner.height <= outer.y + outer.height;
}

std::string describe(const ElementFrame& frame) {
    std::ostringstream out;
    out << frame.x << "," << frame.y << " " << frame.width << "x" << frame.height;
    return out.str();
}

// Each test starts its own fixture process and takes its own first capture, so stopping or
// suspending the process in one test does not reach the next.
class AxAtspiTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto desktop = x11::X11Desktop::open();
        ASSERT_TRUE(desktop.has_value()) << desktop.error();
        m_desktop = std::move(*desktop);
        m_ax = AtspiAccessibility::open();
        // open() hands out an object even when no bus was reached, so trusted() has to be asked.
        ASSERT_TRUE(m_ax->trusted()) << "the accessibility bus of the test desktop was not reached";

        m_process.emplace(fixture_title, testing::run_folder() / ("ax-state-" + std::to_string(getpid()) + ".json"));
        ASSERT_GT(m_process->pid(), 0);
        auto window = m_process->await_window(*m_desktop);
        ASSERT_TRUE(window.has_value()) << "the fixture's window never appeared in the listing";
        m_window = *window;
        // The application registers on the accessibility bus a moment after it maps its window.
        ASSERT_TRUE(eventually(
            [&] {
                // Both a refused capture and a tree still without the button make the wait try
                // again. Each successful capture replaces m_tree, which therefore ends up as the
                // tree in which the button was found.
                auto tree = m_ax->capture(m_window.window_id, fixture_pid(), 2000);
                if (!tree) return false;
                m_tree = std::move(*tree);
                return find("AXButton", "Enviar").has_value();
            },
            15000ms))
            << "the fixture's tree never showed its button";
    }

    // The fixture's process id, or -1 once it was stopped.
    pid_t fixture_pid() const { return m_process->pid(); }

    // Gives the index of the first match in visiting order, in m_tree unless another tree is
    // passed. An element without a title matches no title, not even an empty one.
    std::optional<std::size_t> find(std::string_view role, std::string_view title,
                                     const std::vector<CapturedElement>* tree = nullptr) const {
        const auto& elements = tree ? *tree : m_tree;
        for (std::size_t i = 0; i < elements.size(); ++i)
            if (elements[i].role == role && elements[i].title == std::optional<std::string>(title)) return i;
        return std::nullopt;
    }

    // A missing element fails the test but still yields a valid reference, to an empty static
    // element. Otherwise the reference points into m_tree and lasts only until m_tree is replaced.
    const CapturedElement& element(std::string_view role, std::string_view title) const {
        auto index = find(role, title);
        EXPECT_TRUE(index.has_value()) << role << " " << title;
        static const CapturedElement missing;
        return index ? m_tree[*index] : missing;
    }

    Json fixture_state() const { return m_process->state(); }

    // Predicts the next handle by using one up: a capture of a single node gets, say, 41, which is
    // forgotten again, and the answer is 42. This relies on handles being consecutive and not
    // reused after forget().
    std::int64_t next_handle() {
        auto probe = m_ax->capture(m_window.window_id, fixture_pid(), 1);
        EXPECT_TRUE(probe.has_value() && probe->size() == 1);
        if (!probe || probe->empty()) return 0;
        m_ax->forget({probe->front().handle});
        return probe->front().handle + 1;
    }

    std::unique_ptr<x11::X11Desktop> m_desktop;
    std::shared_ptr<AtspiAccessibility> m_ax;
    std::optional<testing::FixtureProcess> m_process;
    // The listing's entry from SetUp, not refreshed later; expected positions are computed from
    // its bounds.
    WindowInfo m_window;
    std::vector<CapturedElement> m_tree;
};

TEST_F(AxAtspiTest, CapturesTheWindowDepthFirstFromTheLastChild) {
    ASSERT_FALSE(m_tree.empty());
    const auto& window = m_tree.front();
    EXPECT_EQ(window.role, "AXWindow");
    EXPECT_EQ(window.title, std::optional<std::string>(fixture_title));
    const ElementFrame client{m_window.bounds.x, m_window.bounds.y, m_window.bounds.width, m_window.bounds.height};
    EXPECT_TRUE(inside(client, window.frame)) << describe(client) << " not in " << describe(window.frame);

    // The lookup by title finds the list only if its title is present and empty; the loop then
    // falls back to the role alone.
    auto list = find("AXList", "");
    for (std::size_t i = 0; i < m_tree.size() && !list; ++i)
        if (m_tree[i].role == "AXList") list = i;
    auto button = find("AXButton", "Enviar");
    auto password = find("AXSecureTextField", "Senha");
    auto entry = find("AXTextField", "Nome");
    auto row1 = find("AXStaticText", "Processo 1");
    auto row2 = find("AXStaticText", "Processo 2");
    auto row3 = find("AXStaticText", "Processo 3");
    // The indexes are dereferenced from here on, so one missing element has to end the test.
    ASSERT_TRUE(list && button && password && entry && row1 && row2 && row3);
    // The box holds [entry, password, button, list]: visited from the last, each subtree whole.
    EXPECT_LT(*list, *row3);
    EXPECT_LT(*row3, *row2);
    EXPECT_LT(*row2, *row1);
    EXPECT_LT(*row1, *button);
    EXPECT_LT(*button, *password);
    EXPECT_LT(*password, *entry);
    EXPECT_EQ(m_tree[*row1 - 1].role, "AXRow") << "a list item comes right before its label";

    EXPECT_TRUE(m_tree[*password].secure);
    // An empty plain field has no value either, so it takes the typing test below to tell a
    // withheld value from an empty one.
    EXPECT_EQ(m_tree[*password].value, std::nullopt);
    EXPECT_FALSE(m_tree[*entry].secure);
    EXPECT_FALSE(m_tree[*button].secure);
    EXPECT_EQ(m_tree[*row2].value, std::optional<std::string>("Processo 2"));
    EXPECT_EQ(m_tree[*entry].value, std::nullopt) << "an empty field has no value";

    // Screen coordinates: the button sits where GTK laid it out in the client area.
    const ElementFrame expected_button{m_window.bounds.x + 12, m_window.bounds.y + 92, 336, 34};
    // The layout numbers are offsets from the client area's corner: with the window at (100, 50)
    // the button is expected at (112, 142), 336 wide and 34 high.
    EXPECT_EQ(m_tree[*button].frame, expected_button) << describe(m_tree[*button].frame);

    // One fresh handle per node, in visiting order.
    for (std::size_t i = 0; i < m_tree.size(); ++i) EXPECT_EQ(m_tree[i].handle, m_tree.front().handle + i);
}

TEST_F(AxAtspiTest, NodeLimitBoundsTheCaptureAndTheHandlesItRegisters) {
    struct Case {
        std::size_t limit;
        std::vector<std::string> roles;
    };
    // A limit of 0 is a successful capture of nothing, not a failure. The limit cuts the visiting
    // order: 3 gives the window, its box, and the list as the box's last child.
    const Case cases[] = {
        {0, {}},
        {1, {"AXWindow"}},
        {3, {"AXWindow", "AXGroup", "AXList"}},
    };
    for (const auto& c : cases) {
        // If this answers 42, a limit of 3 takes 42 to 44, the closing probe takes 45 and answers
        // 46, which is first + 3 + 1. With a limit of 0 the closing probe gets 42 itself and
        // answers 43.
        const std::int64_t first = next_handle();
        auto tree = m_ax->capture(m_window.window_id, fixture_pid(), c.limit);
        ASSERT_TRUE(tree.has_value()) << tree.error().message;
        std::vector<std::string> roles;
        for (const auto& node : *tree) roles.push_back(node.role);
        EXPECT_EQ(roles, c.roles) << "limit " << c.limit;
        if (!tree->empty()) {
            EXPECT_EQ(tree->front().handle, first);
        }
        // Exactly as many ids were taken as nodes were returned.
        EXPECT_EQ(next_handle(), first + static_cast<std::int64_t>(c.limit) + 1) << "limit " << c.limit;
    }
}

TEST_F(AxAtspiTest, FramesAndProcessesFollowTheRegistry) {
    const auto& button = element("AXButton", "Enviar");
    const auto& entry = element("AXTextField", "Nome");
    // The frame is asked for again through the handle and must equal the captured one, since the
    // window has not moved.
    auto frame = m_ax->frame_of(button.handle);
    ASSERT_TRUE(frame.has_value()) << frame.error().message;
    EXPECT_EQ(*frame, button.frame);
    EXPECT_EQ(m_ax->process_of(button.handle), std::optional<std::int32_t>(fixture_pid()));

    // Unknown ids and repeats are skipped; other handles stay.
    m_ax->forget({button.handle, button.handle, 0, std::int64_t{1} << 50});
    m_ax->forget({button.handle});
    // unknown_ref means the handle is not registered, whether it was forgotten or never given out.
    // A registered handle whose element no longer answers gives target_gone instead, as the closed
    // window test shows.
    const BridgeFailure unknown{"unknown_ref", "O element_ref não está mais registrado nesta sessão."};
    EXPECT_EQ(m_ax->frame_of(button.handle), std::unexpected(unknown));
    EXPECT_EQ(m_ax->frame_of(-7), std::unexpected(unknown));
    // These two have no error to return, so an unregistered handle shows up as an absent answer.
    EXPECT_EQ(m_ax->process_of(button.handle), std::nullopt);
    EXPECT_EQ(m_ax->read_value(button.handle), std::nullopt);
    EXPECT_TRUE(m_ax->frame_of(entry.handle).has_value());

    // The live window frame is the listing's geometry (the client area), so a pixel frame
    // compares with it; the AT-SPI frame also counts the window manager's decoration.
    auto window = m_ax->window_frame(m_window.window_id, fixture_pid());
    ASSERT_TRUE(window.has_value()) << window.error().message;
    const auto& listed = m_window.bounds;
    EXPECT_EQ(*window, (ElementFrame{listed.x, listed.y, listed.width, listed.height}));
}

TEST_F(AxAtspiTest, HitTestAnswersTheDeepestElementAtThePoint) {
    struct Case {
        std::string role;
        std::string title;
        bool secure;
    };
    const Case cases[] = {
        {"AXButton", "Enviar", false},
        {"AXSecureTextField", "Senha", true},
        {"AXStaticText", "Processo 2", false}, // the label, not its row
    };
    // Handles rise in visiting order, so the last node has the highest one of the capture, and any
    // greater handle must have been given out later.
    const std::int64_t last_captured = m_tree.back().handle;
    for (const auto& c : cases) {
        const auto& target = element(c.role, c.title);
        // Aims at the middle of the element, away from edges it might share with a neighbour.
        auto hit = m_ax->element_at(target.frame.x + target.frame.width / 2, target.frame.y + target.frame.height / 2);
        ASSERT_TRUE(hit.has_value()) << c.title << ": " << hit.error().message;
        EXPECT_EQ(hit->role, c.role);
        EXPECT_EQ(hit->secure, c.secure) << c.title;
        EXPECT_GT(hit->handle, last_captured) << "a hit registers the element anew";
        // The new handle leads to the same frame as the captured one, so the hit named the
        // intended element and not just one of the same role.
        EXPECT_EQ(m_ax->frame_of(hit->handle), Outcome<ElementFrame>(target.frame)) << c.title;
        EXPECT_EQ(m_ax->process_of(hit->handle), std::optional<std::int32_t>(fixture_pid()));
    }

    // The probe is only meaningful over an empty spot near the screen's corner, so the test stops
    // here if the fixture's window reaches it.
    ASSERT_FALSE(inside({3.5, 2, 1, 1}, m_tree.front().frame)) << "the window covers the probe point";
    auto nothing = m_ax->element_at(3.5, 2);
    // The streamed text is evaluated only when the assertion fails, that is, when there is an
    // element whose role can be read.
    ASSERT_FALSE(nothing.has_value()) << nothing->role;
    EXPECT_EQ(nothing.error(),
              (BridgeFailure{"target_gone", "Nenhum elemento de acessibilidade responde no ponto (3.5, 2) (erro AX 0): "
                                            "a máquina não confirma o que existe ali e nada é postado às cegas."}));
}

TEST_F(AxAtspiTest, FocusMovesKeyboardFocusAndValuesFollowTyping) {
    const auto& button = element("AXButton", "Enviar");
    const auto& entry = element("AXTextField", "Nome");
    const auto& password = element("AXSecureTextField", "Senha");

    struct Case {
        std::int64_t handle;
        std::string role;
        std::string title;
    };
    // The password field comes last on purpose of the next step: the letters typed after this loop
    // go to whatever it left focused.
    for (const Case& c : {Case{button.handle, "AXButton", "Enviar"}, Case{entry.handle, "AXTextField", "Nome"},
                          Case{password.handle, "AXSecureTextField", "Senha"}}) {
        m_ax->focus(c.handle);
        std::optional<FocusedState> state;
        // Focus moves in the other process, so it is polled. The state lives outside the lambda to
        // let the failure text name what had focus last.
        EXPECT_TRUE(eventually([&] {
            state = m_ax->focused_state();
            return state && state->role == c.role && state->title == std::optional<std::string>(c.title);
        })) << c.title << ": focus is on " << (state ? state->role + " " + state->title.value_or("-") : "nothing");
    }

    // Typing into the password field leaves its value unread.
    type_letters("abc");
    // Once the fixture reports three characters, a missing value can no longer be explained by an
    // empty field.
    ASSERT_TRUE(eventually([&] { return fixture_state().value("password_length", 0) == 3; }));
    EXPECT_EQ(m_ax->read_value(password.handle), std::nullopt);

    m_ax->focus(entry.handle);
    // Typing has to wait until focus has left the password field, or the letters would end up
    // there and the entry would stay empty.
    ASSERT_TRUE(eventually([&] {
        auto state = m_ax->focused_state();
        return state && state->role == "AXTextField";
    }));
    type_letters("ola");
    ASSERT_TRUE(eventually([&] { return fixture_state().value("entry", std::string()) == "ola"; }));
    EXPECT_EQ(m_ax->read_value(entry.handle), std::optional<std::string>("ola"));

    auto tree = m_ax->capture(m_window.window_id, fixture_pid(), 2000);
    ASSERT_TRUE(tree.has_value());
    // Searches the new capture; m_tree dates from before the typing and still has the entry
    // without a value.
    auto typed = find("AXTextField", "Nome", &*tree);
    auto secret = find("AXSecureTextField", "Senha", &*tree);
    ASSERT_TRUE(typed && secret);
    EXPECT_EQ((*tree)[*typed].value, std::optional<std::string>("ola"));
    EXPECT_EQ((*tree)[*secret].value, std::nullopt);
    EXPECT_TRUE((*tree)[*secret].secure);
}

TEST_F(AxAtspiTest, RefusesWindowsItCannotTieToTheTree) {
    struct Case {
        std::int64_t window_id;
        std::int32_t pid;
        std::string printed;
    };
    // The expected text carries the id as it was asked for. Cut to 32 bits, 1 << 40 would turn
    // into 0 and -5 into 4294967291. The last case pairs a real window with the wrong process, so
    // the window's existence alone is not enough.
    const Case cases[] = {
        {0x3ffffff0, fixture_pid(), "1073741808"},               // no such X window
        {std::int64_t{1} << 40, fixture_pid(), "1099511627776"}, // not an X id at all
        {-5, fixture_pid(), "-5"},
        {m_window.window_id, fixture_pid() + 1, std::to_string(m_window.window_id)}, // another process's id
    };
    for (const auto& c : cases) {
        auto tree = m_ax->capture(c.window_id, c.pid, 2000);
        ASSERT_FALSE(tree.has_value()) << c.printed;
        EXPECT_EQ(tree.error(), (BridgeFailure{"forbidden_target",
                                               "A janela " + c.printed +
                                                   " não expõe uma janela na árvore de acessibilidade do app (fechada, "
                                                   "minimizada ou sem suporte a AX); nada é lido dela."}));
        // The same pair of ids fails with another code here: capture refuses to read the window,
        // while window_frame reports that a window known earlier is no longer there.
        EXPECT_EQ(m_ax->window_frame(c.window_id, c.pid),
                  Outcome<ElementFrame>(std::unexpected(BridgeFailure{
                      "target_gone", "A janela " + c.printed +
                                         " não está mais aberta na árvore de acessibilidade do app (fechou desde o "
                                         "quadro de pixels); nenhum evento é postado."})));
    }
}

TEST_F(AxAtspiTest, ElementsOfAClosedWindowAreGone) {
    const auto& button = element("AXButton", "Enviar");
    const auto& entry = element("AXTextField", "Nome");
    // Both ids are copied before the stop, because fixture_pid() answers -1 afterwards and the
    // calls below would ask about the wrong process.
    const std::int64_t window_id = m_window.window_id;
    const std::int32_t pid = fixture_pid();
    m_process->stop();

    const BridgeFailure gone{"target_gone",
                             "O elemento do ref não responde mais (a janela fechou ou ele foi removido da tela)."};
    // The end of the process may reach the accessibility side a little later. The handle stays
    // registered, so the expected failure is target_gone and not unknown_ref.
    EXPECT_TRUE(eventually([&] {
        auto frame = m_ax->frame_of(button.handle);
        return !frame && frame.error() == gone;
    }));
    EXPECT_EQ(m_ax->read_value(entry.handle), std::nullopt);
    auto tree = m_ax->capture(window_id, pid, 2000);
    ASSERT_FALSE(tree.has_value());
    EXPECT_EQ(tree.error().code, "forbidden_target");
    auto frame = m_ax->window_frame(window_id, pid);
    ASSERT_FALSE(frame.has_value());
    EXPECT_EQ(frame.error().code, "target_gone");
}

TEST_F(AxAtspiTest, CapturesWholeTreesWhileTheDefaultMainLoopRuns) {
    // In the application GTK's main loop runs the process's default GLib context on another
    // thread; nothing of the accessibility calls may depend on or be taken by it.
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    std::thread main_loop([loop] { g_main_loop_run(loop); });
    // A quit sent before g_main_loop_run has started would be lost, and the join at the end would
    // then wait forever.
    ASSERT_TRUE(eventually([loop] { return g_main_loop_is_running(loop) != 0; }));
    // Compares trees by role and title only, in visiting order; handles differ from capture to
    // capture and would make equal trees look different.
    auto shape = [](const std::vector<CapturedElement>& tree) {
        std::vector<std::string> shape;
        for (const auto& node : tree) shape.push_back(node.role + " " + node.title.value_or("-"));
        return shape;
    };
    for (int round = 0; round < 3; ++round) {
        auto tree = m_ax->capture(m_window.window_id, fixture_pid(), 2000);
        ASSERT_TRUE(tree.has_value()) << tree.error().message;
        EXPECT_EQ(shape(*tree), shape(m_tree)) << "round " << round;
        const auto& button = element("AXButton", "Enviar");
        auto hit = m_ax->element_at(button.frame.x + 5, button.frame.y + 5);
        ASSERT_TRUE(hit.has_value()) << hit.error().message;
        EXPECT_EQ(hit->role, "AXButton");
    }
    // The order matters: quit makes the run return, join waits until the thread has stopped using
    // the loop, and only then is the reference given up.
    g_main_loop_quit(loop);
    main_loop.join();
    g_main_loop_unref(loop);
}

TEST_F(AxAtspiTest, AHungApplicationAnswersNothingUntilItResumes) {
    const auto& button = element("AXButton", "Enviar");
    // A stopped process keeps its window and its bus connection but answers no call, which is how
    // a hung application looks from outside.
    ASSERT_EQ(kill(fixture_pid(), SIGSTOP), 0);
    auto tree = m_ax->capture(m_window.window_id, fixture_pid(), 2000);
    auto frame = m_ax->frame_of(button.handle);
    auto hit = m_ax->element_at(button.frame.x + 5, button.frame.y + 5);
    auto value = m_ax->read_value(button.handle);
    // All answers are collected first and the fixture resumed before any assertion, so a failed
    // one cannot leave it stopped.
    ASSERT_EQ(kill(fixture_pid(), SIGCONT), 0);

    // A hung application gives the same codes as a closed one. The button's handle is not dropped,
    // though, and answers again once the process runs.
    ASSERT_FALSE(tree.has_value());
    EXPECT_EQ(tree.error().code, "forbidden_target");
    ASSERT_FALSE(frame.has_value());
    EXPECT_EQ(frame.error().code, "target_gone");
    ASSERT_FALSE(hit.has_value());
    EXPECT_EQ(hit.error().code, "target_gone");
    EXPECT_EQ(value, std::nullopt);

    // The next operations ask again.
    EXPECT_TRUE(eventually([&] { return m_ax->frame_of(button.handle).has_value(); }));
    // A full tree of the same size shows that the failed capture left no lasting refusal for this
    // window or process.
    auto again = m_ax->capture(m_window.window_id, fixture_pid(), 2000);
    ASSERT_TRUE(again.has_value()) << again.error().message;
    EXPECT_EQ(again->size(), m_tree.size());
}

// The other half runs in a fresh process (exec'd below, before gtest starts), where nothing has
// reached a bus yet; it reports each failed check on standard error and exits non-zero.
constexpr const char* child_marker = "NORVALESK_AX_WITHOUT_BUS";

// Runs outside GoogleTest, so failures are counted by hand and become the exit status the parent
// test reads: 0 when all checks held, otherwise 1.
int without_bus_checks() {
    int failures = 0;
    auto check = [&](bool holds, const char* what) {
        if (!holds) {
            std::fprintf(stderr, "without a bus: %s\n", what);
            ++failures;
        }
    };
    auto ax = AtspiAccessibility::open();
    check(!ax->trusted(), "trusted() answers false");
    auto tree = ax->capture(1234, 1, 2000);
    check(!tree && tree.error().code == "forbidden_target" &&
              tree.error().message.starts_with("A janela 1234 não expõe uma janela"),
          "capture refuses with forbidden_target");
    auto hit = ax->element_at(10, 20);
    check(!hit && hit.error() == BridgeFailure{"target_gone",
                                               "Nenhum elemento de acessibilidade responde no ponto (10, 20) (erro AX "
                                               "0): a máquina não confirma o que existe ali e nada é postado às cegas."},
          "element_at fails with target_gone");
    // No handle has been given out in this process, so the registry can answer unknown_ref without
    // a bus.
    auto frame = ax->frame_of(1);
    check(!frame && frame.error().code == "unknown_ref", "frame_of answers unknown_ref");
    auto window = ax->window_frame(1234, 1);
    check(!window && window.error().code == "target_gone", "window_frame answers target_gone");
    check(!ax->focused_state(), "nothing has focus");
    check(!ax->process_of(1), "no process");
    check(!ax->read_value(1), "no value");
    // Neither call has a result to check; the process only has to get past them.
    ax->focus(1);
    ax->forget({1});
    return failures == 0 ? 0 : 1;
}

// The initializer runs before main, so with the marker set the process does its checks and leaves
// through _Exit without GoogleTest starting. Only the marker's presence counts, not its value. In
// a normal run this is just false.
[[maybe_unused]] const bool without_bus_child = [] {
    if (std::getenv(child_marker)) std::_Exit(without_bus_checks());
    return false;
}();

TEST(AxWithoutBusTest, AnswersUntrustedAndRefusesEverything) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Neither the X root's bus address nor a session bus can be found.
        unsetenv("DISPLAY");
        unsetenv("AT_SPI_BUS_ADDRESS");
        setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus", 1);
        // The exec'd program inherits this environment, so everything it should or should not find
        // has to be settled before execl.
        setenv(child_marker, "1", 1);
        // Replaces the forked copy with a new run of this same binary, which drops all bus
        // connections and library state the parent had built up.
        execl("/proc/self/exe", "ax-without-bus", nullptr);
        // Reached only if execl failed. _exit skips the exit handlers copied from the parent, and
        // 127 makes the status check below fail.
        _exit(127);
    }
    int status = 0;
    // With WNOHANG waitpid answers 0 while the child runs and its pid once it has ended, which
    // also fills status and reaps it.
    const bool ended = eventually([&] { return waitpid(child, &status, WNOHANG) == child; }, 60000ms);
    // A child that overran the bound is killed and then waited for without a limit, so it does not
    // stay behind as a zombie.
    if (!ended) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
    }
    ASSERT_TRUE(ended) << "the child without an accessibility bus did not end within 60 s";
    // A child ended by a signal has no exit status, so this must hold before WEXITSTATUS means
    // anything.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the child's checks failed (see its output above)";
}

} // namespace
} // namespace norvalesk::gate::computer::ax
