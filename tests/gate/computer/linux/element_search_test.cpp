// The batched search must answer what matching a full capture answers: the same elements in the
// same order, with the same frames, truncation and cut, over a generated window of hundreds of
// nodes (entries whose text decides, a spin button's value, a list view's cells, a multi-line
// text view).
#include "gate/computer/linux/ax_atspi_accessibility.hpp"
#include "gate/computer/linux/x11_desktop.hpp"
#include "gate/computer/tool_elements.hpp"
#include "desktop_test_support.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace norvalesk::gate::computer::ax {
namespace {

using namespace std::chrono_literals;
using testing::eventually;

#ifdef NORVALESK_ELEMENT_WINDOW

constexpr int rows = 40;

class ElementSearchTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto desktop = x11::X11Desktop::open();
        ASSERT_TRUE(desktop.has_value()) << desktop.error();
        m_desktop = std::move(*desktop);
        m_ax = AtspiAccessibility::open();
        ASSERT_TRUE(m_ax->trusted()) << "the accessibility bus of the test desktop was not reached";
        m_pid = fork();
        if (m_pid == 0) {
            execl(NORVALESK_ELEMENT_WINDOW, NORVALESK_ELEMENT_WINDOW, std::to_string(rows).c_str(), "Busca", nullptr);
            _exit(127);
        }
        ASSERT_GT(m_pid, 0);
        ASSERT_TRUE(eventually(
            [&] {
                if (auto listed = m_desktop->list_windows())
                    for (const auto& window : *listed)
                        if (window.pid == m_pid && window.available) m_window = window.window_id;
                if (!m_window) return false;
                auto found = m_ax->search(m_window, m_pid, 2000, "parecer", 40);
                return found && found->matches.size() == 1;
            },
            20000ms))
            << "the generated window never showed its text view in the tree";
    }
    void TearDown() override {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
        }
    }

    void release(const ElementSearch& found) {
        std::vector<std::int64_t> handles;
        for (const auto& element : found.matches) handles.push_back(element.handle);
        m_ax->forget(handles);
    }

    std::unique_ptr<x11::X11Desktop> m_desktop;
    std::shared_ptr<AtspiAccessibility> m_ax;
    pid_t m_pid = -1;
    std::int64_t m_window = 0;
};

std::string describe(const CapturedElement& element) {
    std::ostringstream out;
    out << element.role << " «" << element.title.value_or("-") << "» «" << element.description.value_or("-") << "» "
        << element.frame.x << "," << element.frame.y << " " << element.frame.width << "x" << element.frame.height
        << (element.secure ? " secure" : "");
    return out.str();
}

TEST_F(ElementSearchTest, AnswersWhatMatchingACaptureAnswers) {
    struct Case {
        const char* query;
        std::size_t node_limit;
        std::size_t match_limit;
    };
    const Case cases[] = {
        {"parecer", 2000, 40},          // the text view's text, visited early
        {"valor do campo 3", 2000, 40}, // entries' texts only
        {"abrir", 2000, 40},            // more matches than kept
        {"abrir", 2000, 3},
        {"campo", 2000, 40},            // names and texts
        {"ação 1", 2000, 40},           // descriptions, accents folded
        {"0", 2000, 40},                // spin buttons' values among everything else
        {"linha da tabela", 2000, 40},  // cells a list view makes on demand
        {"nada disso", 2000, 40},       // the whole tree, nothing found
        {"petição", 60, 40},            // cut by the node limit
        {"nada disso", 60, 40},
        {"abrir", 1, 40},
        {"abrir", 0, 40},
    };
    for (const auto& c : cases) {
        const auto folded = fold_text(c.query);
        const std::string label = std::string(c.query) + " limit " + std::to_string(c.node_limit) + "/" +
                                  std::to_string(c.match_limit);
        auto expected = m_ax->Accessibility::search(m_window, m_pid, c.node_limit, folded, c.match_limit);
        auto found = m_ax->search(m_window, m_pid, c.node_limit, folded, c.match_limit);
        ASSERT_TRUE(expected.has_value()) << label << ": " << expected.error().message;
        ASSERT_TRUE(found.has_value()) << label << ": " << found.error().message;
        std::vector<std::string> want, got;
        for (const auto& element : expected->matches) want.push_back(describe(element));
        for (const auto& element : found->matches) got.push_back(describe(element));
        EXPECT_EQ(got, want) << label;
        EXPECT_EQ(found->truncated, expected->truncated) << label;
        EXPECT_EQ(found->cut, c.node_limit > 0 && c.node_limit < 2000) << label;
        EXPECT_EQ(expected->cut, found->cut) << label;
        // Each kept match is registered (rows scrolled out of view report no frame).
        for (const auto& element : found->matches) {
            auto live = m_ax->frame_of(element.handle);
            EXPECT_TRUE(live ? *live == element.frame : live.error().code == "target_gone" && element.frame.is_zero())
                << label << ": " << describe(element);
        }
        release(*expected);
        release(*found);
    }
}

TEST_F(ElementSearchTest, ARefusedWindowIsRefusedAlike) {
    const BridgeFailure refused{"forbidden_target", "A janela " + std::to_string(m_window) +
                                                        " não expõe uma janela na árvore de acessibilidade do app "
                                                        "(fechada, minimizada ou sem suporte a AX); nada é lido dela."};
    auto found = m_ax->search(m_window, m_pid + 1, 2000, "abrir", 40); // another process's window id
    ASSERT_FALSE(found.has_value());
    EXPECT_EQ(found.error(), refused);
}

#else

TEST(ElementSearchTest, NeedsTheGeneratedWindow) {
    GTEST_SKIP() << "built without the benchmarks' generated window (NORVALESK_BUILD_BENCH off)";
}

#endif

} // namespace
} // namespace norvalesk::gate::computer::ax
