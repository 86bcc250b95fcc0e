/*
 * Drives the Linux backend against a real X display and a real GTK fixture, while the
 * accessibility side is a scripted fake. Actions go out through the backend, and their effect is
 * read back from the fixture's state file, which is written by another process and so has to be
 * polled. The fake decides which live frames, focus and field values the backend sees, so a test
 * sets those before acting. Clicks and text build up in one fixture during a test, which makes the
 * order of steps part of what is expected.
 */
#include "gate/computer/actions.hpp"
#include "gate/computer/linux/linux_backend.hpp"
#include "gate/computer/linux/x11.hpp"
#include "gate/computer/linux/xtest_input.hpp"

#include "desktop_test_support.hpp"

#include <gtest/gtest.h>

namespace norvalesk::gate::computer::x11 {
namespace {

using namespace std::chrono_literals;
using testing::FakeDesktopAccessibility;
using testing::FixtureProcess;
using testing::eventually;

// Keys into the fake's maps. They need only differ, as no real accessibility object stands behind
// them.
constexpr std::int64_t entry_handle = 5;
constexpr std::int64_t button_handle = 7;

class LinuxBackendTest : public ::testing::Test {
protected:
    // Order matters: the backend must be open before it can list the fixture's window, and
    // m_window must be known before any frame can be computed from it. A failed assertion here
    // keeps the test body from running.
    void SetUp() override {
        m_ax = std::make_shared<FakeDesktopAccessibility>();
        auto backend = LinuxBackend::open(m_ax);
        ASSERT_TRUE(backend.has_value()) << backend.error();
        m_backend = std::move(*backend);
        m_fixture = std::make_unique<FixtureProcess>("Fixture for input", state_file("first"));
        auto window = m_fixture->await_window(*m_backend);
        ASSERT_TRUE(window.has_value()) << "the fixture's window never appeared";
        m_window = *window;
        // A missing or half-written file parses to a discarded value, not an object, so this waits
        // for the first complete state.
        ASSERT_TRUE(eventually([&] { return m_fixture->state().is_object(); })) << "the fixture wrote no state";
        std::this_thread::sleep_for(300ms);
    }

    static std::filesystem::path state_file(const std::string& name) {
        // The process id keeps test processes that share a folder from reading each other's state;
        // the name separates two fixtures in one test.
        return testing::run_folder() / ("input-" + name + "-" + std::to_string(getpid()) + ".json");
    }

    // Computed from the bounds read in SetUp, so it holds only while the fixture's window stays
    // put. No test registers a live frame for this handle, so the frame given here is the one on
    // offer.
    ElementTarget entry() const { return {testing::entry_frame(m_window), entry_handle, m_window.window_id}; }

    // Waits for the fixture to report the field; the last reading is returned either way.
    std::string entry_text(FixtureProcess& fixture, const std::string& expected) {
        // An expected empty text matches on the first poll, without waiting for late keys. Tests
        // that want to prove nothing was typed sleep before they call this.
        std::string text;
        eventually([&] {
            auto state = fixture.state();
            text = state.is_object() ? state.value("entry", std::string()) : std::string();
            return text == expected;
        });
        return text;
    }

    int clicks_after(int expected) {
        // -1 stands for a state that can't be read, so it is never mistaken for a count of zero.
        // The expected number is the fixture's running total, not the clicks of the last action.
        int clicks = -1;
        eventually([&] {
            auto state = m_fixture->state();
            clicks = state.is_object() ? state.value("clicks", -1) : -1;
            return clicks == expected;
        });
        return clicks;
    }

    // Shared with the backend, so what a test changes here is seen by the backend's next call.
    std::shared_ptr<FakeDesktopAccessibility> m_ax;
    std::shared_ptr<LinuxBackend> m_backend;
    std::unique_ptr<FixtureProcess> m_fixture;
    WindowInfo m_window;
};

TEST_F(LinuxBackendTest, ClicksAimAtTheLiveFrameElseAtTheRecordedOne) {
    const ElementFrame button = testing::button_frame(m_window);
    const ElementFrame elsewhere{0, 0, 4, 4}; // the screen's corner, outside the fixture
    // The fake reports this whatever was clicked; the test checks that it is carried into the
    // returned state.
    m_ax->focused = FocusedState{"AXButton", "Enviar"};

    struct Case {
        const char* what;
        std::optional<ElementFrame> live;
        ElementFrame recorded;
        bool double_click;
        int clicks_after;
    };
    // Totals run on through the table: 1, then 2, then 4 after the double click. When the live
    // frame should win, the record points at the corner, so aiming at the wrong one would leave
    // the count unchanged.
    const Case cases[] = {
        {"live frame wins over a stale record", button, elsewhere, false, 1},
        {"forgotten handle falls back to the record", std::nullopt, button, false, 2},
        {"a double click is two clicks", button, elsewhere, true, 4},
    };
    for (const auto& c : cases) {
        // With no entry the fake refuses the handle as unknown, which is what sends the click to
        // the recorded frame.
        m_ax->frames.clear();
        if (c.live) m_ax->frames[button_handle] = *c.live;
        auto state = m_backend->click(ElementTarget{c.recorded, button_handle, m_window.window_id},
                                      c.double_click ? Clicks::Double : Clicks::Single);
        ASSERT_TRUE(state.has_value()) << c.what << ": " << state.error().message;
        EXPECT_EQ(state->focused_role, std::optional<std::string>("AXButton")) << c.what;
        EXPECT_EQ(state->focused_title, std::optional<std::string>("Enviar")) << c.what;
        EXPECT_FALSE(state->value_after.has_value()) << c.what;
        EXPECT_EQ(clicks_after(c.clicks_after), c.clicks_after) << c.what;
        std::this_thread::sleep_for(500ms); // keep the next single click out of the double-click time
    }

    // A click at a screen point, as the coordinate lane posts it.
    auto centre_x = button.x + button.width / 2, centre_y = button.y + button.height / 2;
    // No element or handle is involved: the point itself is the aim, and the fifth click proves
    // that it reached the button.
    ASSERT_TRUE(m_backend->act_at(ClickAction{Clicks::Single}, m_window.window_id, centre_x, centre_y).has_value());
    EXPECT_EQ(clicks_after(5), 5);
}

// Where the pointer is now, in root coordinates.
std::pair<int, int> pointer_position() {
    // Uses a connection of its own, so the answer comes from the X server and not from anything
    // the backend remembers. Without a display it gives (-1, -1), which matches no aim inside the
    // window.
    Display* display = XOpenDisplay(nullptr);
    if (!display) return {-1, -1};
    Window root = 0, child = 0;
    int root_x = -1, root_y = -1, x = 0, y = 0;
    unsigned int mask = 0;
    XQueryPointer(display, DefaultRootWindow(display), &root, &child, &root_x, &root_y, &x, &y, &mask);
    XCloseDisplay(display);
    return {root_x, root_y};
}

TEST_F(LinuxBackendTest, PointerActionsAimAtTheElementCentre) {
    using Action = std::function<Outcome<ActionState>(const ElementTarget&)>;
    // Scrolling is held to the same aim as moving, since its wheel steps have to be sent over the
    // target.
    const std::pair<const char*, Action> actions[] = {
        {"move", [&](const ElementTarget& target) { return m_backend->move_pointer(target); }},
        {"scroll", [&](const ElementTarget& target) { return m_backend->scroll(target, -1, 0); }},
    };
    struct Case {
        const char* what;
        std::optional<ElementFrame> live;
        ElementFrame recorded;
        std::pair<int, int> aim;
    };
    // Inside the fixture window: pointer events go only where the target's window shows.
    const double left = m_window.bounds.x, top = m_window.bounds.y;
    const int x0 = static_cast<int>(left), y0 = static_cast<int>(top);
    // The aim is the frame's centre. The recorded frame gives 10 + 50 / 2 = 35 and 20 + 20 / 2 =
    // 30. The live one has odd sizes to show the rounding: 30 + 5.5 = 35.5 becomes 36, and 40 +
    // 3.5 = 43.5 becomes 44.
    const Case cases[] = {
        {"recorded frame", std::nullopt, {left + 10, top + 20, 50, 20}, {x0 + 35, y0 + 30}},
        {"live frame", ElementFrame{left + 30, top + 40, 11, 7}, {left + 10, top + 20, 50, 20}, {x0 + 36, y0 + 44}},
    };
    m_ax->focused.reset();
    for (const auto& [name, action] : actions) {
        for (const auto& c : cases) {
            m_ax->frames.clear();
            if (c.live) m_ax->frames[button_handle] = *c.live;
            auto state = action(ElementTarget{c.recorded, button_handle, m_window.window_id});
            ASSERT_TRUE(state.has_value()) << name << ", " << c.what << ": " << state.error().message;
            EXPECT_EQ(pointer_position(), c.aim) << name << ", " << c.what;
            // Nothing reports focus: both state fields stay absent.
            EXPECT_FALSE(state->focused_role.has_value());
            EXPECT_FALSE(state->focused_title.has_value());
        }
    }
}

TEST_F(LinuxBackendTest, TypesAccentedTextExactlyAndReportsTheValue) {
    // The fake only records focus requests and moves no real focus, so this click is what puts the
    // field in line for the keys. The offset of 17 is half the field's 34 px height.
    ASSERT_TRUE(m_backend->act_at(ClickAction{Clicks::Single}, m_window.window_id, entry().frame.x + 20, entry().frame.y + 17).has_value());
    // Differs from the typed text on purpose: value_after must come from reading the element, not
    // from echoing the input.
    m_ax->values[entry_handle] = "valor lido";
    m_ax->focused = FocusedState{"AXTextField", std::nullopt};

    auto state = m_backend->type_text(entry(), "Olá, ação €", ActionInterrupt::never());
    ASSERT_TRUE(state.has_value()) << state.error().message;
    EXPECT_EQ(entry_text(*m_fixture, "Olá, ação €"), "Olá, ação €");
    EXPECT_EQ(state->value_after, std::optional<std::string>("valor lido"));
    EXPECT_EQ(state->focused_role, std::optional<std::string>("AXTextField"));
    EXPECT_FALSE(state->focused_title.has_value());
    // One typing call asks for focus once, on the target's handle, and the coordinate click before
    // it asks for none.
    EXPECT_EQ(m_ax->focused_handles, std::vector<std::int64_t>{entry_handle});

    // Without a registered value (a secure field, a forgotten handle) there is no value after.
    m_ax->values.clear();
    // Mixes characters from outside Latin-1 with a Tab. Only success and the absent value are
    // checked here, not the field's content.
    auto more = m_backend->type_text(entry(), " Ünïcode ≠ ASCII\t", ActionInterrupt::never());
    ASSERT_TRUE(more.has_value()) << more.error().message;
    EXPECT_FALSE(more->value_after.has_value());
}

TEST_F(LinuxBackendTest, ControlASelectsAllSoTypingReplaces) {
    ASSERT_TRUE(m_backend->act_at(ClickAction{Clicks::Single}, m_window.window_id, entry().frame.x + 20, entry().frame.y + 17).has_value());
    ASSERT_TRUE(m_backend->type_text(entry(), "primeiro texto", ActionInterrupt::never()).has_value());
    ASSERT_EQ(entry_text(*m_fixture, "primeiro texto"), "primeiro texto");

    // Select-all leaves the old text selected, so the next typed batch replaces it. If Control+A
    // did nothing, the field would read "primeiro textonovo".
    auto a = key_code("a");
    ASSERT_TRUE(a.has_value());
    ASSERT_TRUE(m_backend->press_key(entry(), *a, Command::With).has_value());
    ASSERT_TRUE(m_backend->type_text(entry(), "novo", ActionInterrupt::never()).has_value());
    EXPECT_EQ(entry_text(*m_fixture, "novo"), "novo");

    // Control is released again: the same key alone types its letter.
    ASSERT_TRUE(m_backend->press_key(entry(), *a, Command::Without).has_value());
    EXPECT_EQ(entry_text(*m_fixture, "novoa"), "novoa");
}

TEST_F(LinuxBackendTest, KeysWaitForFocusInTheTargetWindow) {
    FixtureProcess other("Another window", state_file("other"));
    auto other_window = other.await_window(*m_backend);
    ASSERT_TRUE(other_window.has_value());
    // Takes the keyboard away from the first fixture while entry() still names a field in it.
    ASSERT_TRUE(m_backend->raise_window(other_window->window_id, other.pid()).has_value());
    std::this_thread::sleep_for(300ms);

    auto a = key_code("a");
    ASSERT_TRUE(a.has_value());
    // The fake goes on reporting focus on the target, so the refusal has to come from the window
    // that really has the keyboard.
    auto refused_type = m_backend->type_text(entry(), "nada", ActionInterrupt::never());
    auto refused_key = m_backend->press_key(entry(), *a, Command::Without);
    for (const auto* refused : {&refused_type, &refused_key}) {
        ASSERT_FALSE(refused->has_value());
        EXPECT_EQ(refused->error(), focus_elsewhere(m_window.window_id));
    }
    // Gives stray keys time to show up, because the empty text expected next would match at once.
    std::this_thread::sleep_for(300ms);
    // Both windows are checked: refused keys must reach neither the target nor the window that
    // holds focus.
    EXPECT_EQ(entry_text(other, ""), "");
    EXPECT_EQ(entry_text(*m_fixture, ""), "");

    // Raised again, the first window takes the keys.
    m_ax->focused = FocusedState{"AXTextField", "Nome"};
    auto raised = m_backend->raise_window(m_window.window_id, m_fixture->pid());
    ASSERT_TRUE(raised.has_value()) << raised.error().message;
    EXPECT_EQ(raised->focused_title, std::optional<std::string>("Nome"));
    // No click is needed first: raising the window is enough for its field to receive text again.
    ASSERT_TRUE(m_backend->type_text(entry(), "aqui", ActionInterrupt::never()).has_value());
    EXPECT_EQ(entry_text(*m_fixture, "aqui"), "aqui");
    EXPECT_EQ(entry_text(other, ""), "");
}

// Focus is read before every batch: a field that turns secure gets no batch after the check
// that sees it, and a focus nothing can find takes no key at all.
TEST_F(LinuxBackendTest, KeysStopAtASecureOrUnfoundFocus) {
    using Where = KeyboardFocus::Where;
    // The three answers the fake can give here: an ordinary field, the same target turned secure,
    // and no focus found.
    const KeyboardFocus entry_focus{Where::Target, false, "AXTextField"};
    const KeyboardFocus secure{Where::Target, true, "AXSecureTextField"};
    const KeyboardFocus unknown{Where::Unknown, false, ""};
    // 26 + 10 = 36 characters, all ASCII, so text.size() is also the number of keys and substr()
    // cuts between characters.
    const std::string text = "abcdefghijklmnopqrstuvwxyzabcdefghij"; // three batches of keys
    struct Case {
        const char* what;
        std::vector<KeyboardFocus> script;
        KeyboardFocus then;
        BridgeFailure failure;
        std::string typed;
    };
    // The script answers the first focus checks and `then` answers the rest. One scripted answer
    // lets exactly one batch through; an empty script stops the first. Each failure carries the
    // keys already typed and the total, such as 0 of 36 when nothing went out.
    const Case cases[] = {
        {"turns secure after the first batch", {entry_focus}, secure,
         focused_credential("AXSecureTextField", {input::keys_per_batch, text.size()}), text.substr(0, input::keys_per_batch)},
        {"secure from the start", {}, secure, focused_credential("AXSecureTextField", {0, text.size()}), ""},
        {"focus lost after the first batch", {entry_focus}, unknown,
         focus_not_found(m_window.window_id, {input::keys_per_batch, text.size()}), text.substr(0, input::keys_per_batch)},
        {"focus never found", {}, unknown, focus_not_found(m_window.window_id, {0, text.size()}), ""},
    };
    auto a = key_code("a");
    ASSERT_TRUE(a.has_value());
    for (const auto& c : cases) {
        // The case before left a focus that refuses keys, so the ordinary one is restored before
        // the field is prepared.
        m_ax->keyboard = entry_focus;
        m_ax->keyboard_script.clear();
        ASSERT_TRUE(m_backend->press_key(entry(), *a, Command::With).has_value()) << c.what;
        ASSERT_TRUE(m_backend->type_text(entry(), "x", ActionInterrupt::never()).has_value()) << c.what;
        ASSERT_EQ(entry_text(*m_fixture, "x"), "x") << c.what;
        // Leaves "x" selected, so a batch that gets through replaces it, and one that is refused
        // leaves it as it was.
        ASSERT_TRUE(m_backend->press_key(entry(), *a, Command::With).has_value()) << c.what;

        // The preparation above has already used up focus checks. Without this reset the count
        // would be past the script's end and the first batch would be refused too.
        m_ax->focus_checks = 0;
        m_ax->keyboard_script = c.script;
        m_ax->keyboard = c.then;
        auto typed = m_backend->type_text(entry(), text, ActionInterrupt::never());
        ASSERT_FALSE(typed.has_value()) << c.what;
        EXPECT_EQ(typed.error(), c.failure) << c.what;
        // Nothing selected is replaced when nothing is typed: the field keeps "x".
        const std::string held = c.typed.empty() ? "x" : c.typed;
        EXPECT_EQ(entry_text(*m_fixture, held), held) << c.what;
        // A single key is refused the same way, before it is posted.
        auto key = m_backend->press_key(entry(), *a, Command::Without);
        ASSERT_FALSE(key.has_value()) << c.what;
        // Only the code is compared, as the failures in the table are built with the counts of the
        // long text.
        EXPECT_EQ(key.error().code, c.failure.code) << c.what;
        // The field already holds the expected text, so the poll below would succeed before a
        // stray key could arrive.
        std::this_thread::sleep_for(200ms);
        EXPECT_EQ(entry_text(*m_fixture, held), held) << c.what;
    }
}

TEST_F(LinuxBackendTest, RaisingRefusesWindowsThatAreNotTheProcesssOwn) {
    struct Case {
        std::int64_t window_id;
        std::int32_t pid;
    };
    // An id far from any listed window, zero, and a real window paired with a pid that is not its
    // owner's. All three get the same code and message, so the caller can't tell a missing window
    // from another process's.
    for (auto [window_id, pid] : {Case{0x7ffffff0, m_fixture->pid()}, Case{0, m_fixture->pid()},
                                  Case{m_window.window_id, m_fixture->pid() + 100000}}) {
        auto raised = m_backend->raise_window(window_id, pid);
        ASSERT_FALSE(raised.has_value()) << window_id;
        EXPECT_EQ(raised.error().code, codes::forbidden_target);
        EXPECT_EQ(raised.error().message,
                  "A janela " + std::to_string(window_id) + " não está aberta na árvore de acessibilidade do app.");
    }
}

TEST_F(LinuxBackendTest, ListsAndCapturesThroughTheX11Side) {
    EXPECT_TRUE(m_backend->screen_access_granted());
    auto pixels = m_backend->capture_pixels(WindowTarget{m_window.window_id, m_window.bounds});
    ASSERT_TRUE(pixels.has_value()) << pixels.error().message;
    // The fixture's client area is 360 wide, so the image holds one pixel per screen unit and
    // leaves out the window manager's border.
    EXPECT_EQ(pixels->image_width, 360u);
    EXPECT_EQ(pixels->x, m_window.bounds.x);
}

} // namespace
} // namespace norvalesk::gate::computer::x11
