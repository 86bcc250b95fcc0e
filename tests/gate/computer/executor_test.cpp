/*
 * Sends tool calls by name through a ComputerExecutor and checks the answers, the exact failure
 * texts and the state left behind. Each test starts with a fresh executor over fakes:
 * accessibility and the browser lane are bound at construction, while the backend is passed with
 * each call, so tests set fields on the fakes before a call and read them afterwards. A session
 * builds up in order: session.update grants window ids and a frame budget, window.list makes
 * windows known, and find_element hands out the numbered references that mouse.click takes.
 * Pausing, revoking or granting again changes what later calls may do.
 */
#include "gate/computer/executor.hpp"

#include "executor_fixture.hpp"

#include <gtest/gtest.h>

namespace norvalesk::gate::computer {
namespace {

using testing::FakeAccessibility;
using testing::expect_failure;
using testing::window;

// Some expected messages contain a run of exactly 22 spaces in the middle of a sentence. Building
// it by count keeps the exact comparison readable.
const std::string spaces22(22, ' ');

class ExecutorTest : public testing::ExecutorFixture {
protected:
    // A failed ASSERT_TRUE leaves only this helper, not the test that called it, so the test body
    // carries on after a refused grant.
    void grant(Json scope) { ASSERT_TRUE(run("session.update", Json{{"scope", std::move(scope)}})); }
    // Filling the fake's window list is not enough: the executor accepts a granted window only
    // after window.list has reported it, so the call is made here too.
    void list(std::vector<WindowInfo> windows) {
        backend.windows = std::move(windows);
        ASSERT_TRUE(run("window.list"));
    }
};

TEST_F(ExecutorTest, StartsActiveWithoutScopeAndWithFourFrames) {
    EXPECT_EQ(executor.mode(), SessionMode::Active);
    EXPECT_FALSE(executor.scope());
    EXPECT_EQ(executor.frames_left(), 4u);
    EXPECT_EQ(executor.next_ref(), 1);
    // Resuming a session that is already active succeeds and changes nothing. It does not stand in
    // for a grant: the capture below is refused although four frames are left.
    EXPECT_EQ(*run("session.resume"), (Json{{"session", "active"}}));
    expect_failure(run("screen.capture", Json{{"window_id", 5}}), "forbidden_target",
                   "A janela 5 não pode ser lida: nenhuma sessão de Computer Use" + spaces22 +
                       "foi concedida neste computador.");
}

TEST_F(ExecutorTest, PauseModes) {
    struct Case {
        Json args;
        std::string answer;
        SessionMode mode;
    };
    // Only the exact lowercase string "taken_over" selects that mode. Any other text, a number, a
    // missing key or null args all fall back to a plain pause instead of failing.
    const std::vector<Case> cases{
        {Json{{"mode", "taken_over"}}, "taken_over", SessionMode::TakenOver},
        {Json{{"mode", "TAKEN_OVER"}}, "paused", SessionMode::Paused},
        {Json{{"mode", "other"}}, "paused", SessionMode::Paused},
        {Json{{"mode", 1}}, "paused", SessionMode::Paused},
        {Json::object(), "paused", SessionMode::Paused},
        {Json(nullptr), "paused", SessionMode::Paused},
    };
    // The cases share one executor with no resume between them, so the second one also shows a
    // taken-over session going back to paused.
    for (const auto& c : cases) {
        auto answer = run("session.pause", c.args);
        ASSERT_TRUE(answer);
        EXPECT_EQ(*answer, (Json{{"session", c.answer}})) << c.args.dump();
        EXPECT_EQ(executor.mode(), c.mode);
    }
}

TEST_F(ExecutorTest, ModeGateRefusesActionsButLetsReadsThrough) {
    const std::string paused =
        "A sessão de Computer Use está pausada pelo advogado — nenhuma ação é executada até ele retomar. Leituras da "
        "tela continuam funcionando.";
    const std::string taken =
        "O advogado assumiu o controle do computador — nenhuma ação do agente é executada até ele retomar a sessão. "
        "Leituras da tela continuam funcionando.";
    for (auto [mode, code, message] : {std::tuple{"paused", "session_paused", paused},
                                       std::tuple{"taken_over", "session_taken_over", taken}}) {
        ASSERT_TRUE(run("session.pause", Json{{"mode", mode}}));
        // An unknown name and an empty one get the session refusal, not unknown_tool, which shows
        // that the mode is checked before the name is looked up.
        for (const char* tool : {"window.focus", "browser.navigate", "no.such.tool", "", "mouse.click", "keyboard.type",
                                 "application.open"})
            expect_failure(run(tool), code, message);
        for (const char* tool : {"window.list", "find_element", "screen.capture", "browser.tabs", "browser.read_page"}) {
            auto outcome = run(tool);
            // These reads are called without arguments and may fail for that reason. What matters
            // is that the failure is not the one the mode gate gives.
            if (!outcome) {
                EXPECT_NE(outcome.error().code, code) << tool;
            }
        }
    }
    // The refused browser.navigate is not among them, so the gate stops a call before it reaches
    // the lane.
    EXPECT_EQ(lane.executed.size(), 4u); // browser.tabs and browser.read_page, in each of the two modes
}

TEST_F(ExecutorTest, NamesAreExactAndBrowserToolsGoToTheLaneUnchanged) {
    struct Case {
        std::string tool;
        bool to_lane;
    };
    // The prefix that routes to the lane includes the dot: "browser." alone qualifies, "browser"
    // does not. Names are case-sensitive.
    for (const auto& c : std::vector<Case>{{"Window.list", false},
                                           {"browser", false},
                                           {"browser.", true},
                                           {"browser.anything.at.all", true},
                                           {"", false},
                                           {"session.Pause", false}}) {
        // The record is emptied for each case so that the size checks below count this call alone.
        lane.executed.clear();
        auto outcome = run(c.tool, Json{{"a", 1}});
        if (c.to_lane) {
            ASSERT_TRUE(outcome) << c.tool;
            EXPECT_EQ((*outcome)["tool"], c.tool);
            ASSERT_EQ(lane.executed.size(), 1u);
            EXPECT_EQ(lane.executed[0].second, (Json{{"a", 1}}));
        } else {
            expect_failure(outcome, "unknown_tool", "Ferramenta desconhecida no executor local: " + c.tool);
            EXPECT_TRUE(lane.executed.empty());
        }
    }
}

TEST_F(ExecutorTest, LaneFailuresPassThroughUnchanged) {
    // The code is one the executor does not define itself, so the check shows that lane errors are
    // not mapped or reworded.
    lane.failure = BridgeFailure{"some_extension_code", "texto da extensão"};
    expect_failure(run("browser.click"), "some_extension_code", "texto da extensão");
}

TEST_F(ExecutorTest, PermissionChecksAreAskedPerFamily) {
    const std::string accessibility_code = "not_granted";
    ax.is_trusted = false;
    // No scope is granted and no arguments are given, yet each call reports the missing
    // permission, so that check comes before those on arguments and windows.
    for (const char* tool : {"find_element", "window.focus", "application.open", "mouse.move", "mouse.click",
                             "mouse.scroll", "keyboard.key", "keyboard.type"}) {
        auto outcome = run(tool);
        ASSERT_FALSE(outcome);
        EXPECT_EQ(outcome.error().code, accessibility_code);
        EXPECT_TRUE(outcome.error().message.starts_with("Permissão de Acessibilidade não concedida ao Norvalesk."));
    }
    EXPECT_TRUE(run("window.list")); // the screen family does not need accessibility
    ax.is_trusted = true;
    backend.screen_granted = false;
    for (const char* tool : {"window.list", "screen.capture"}) {
        auto outcome = run(tool);
        ASSERT_FALSE(outcome);
        EXPECT_EQ(outcome.error().code, "not_granted");
        EXPECT_TRUE(outcome.error().message.starts_with("Permissão de Gravação de Tela não concedida ao Norvalesk."));
    }
    // The single listing comes from the permitted window.list above. The refused one did not get
    // as far as asking the backend for windows.
    EXPECT_EQ(backend.listings, 1);
}

TEST_F(ExecutorTest, SessionUpdateGrantsDistinctWindowsWithDefaults) {
    // The repeated 7 collapses, so three ids in the request give a count of two. The keys left out
    // take their defaults: four frames, no fullscreen and no domains.
    auto answer = run("session.update", Json{{"scope", {{"window_ids", {7, 7, 9}}}}});
    ASSERT_TRUE(answer);
    EXPECT_EQ(*answer, (Json{{"granted_windows", 2}, {"session", "active"}}));
    EXPECT_EQ(answer->dump(), R"({"granted_windows":2,"session":"active"})");
    ASSERT_TRUE(executor.scope());
    EXPECT_EQ(executor.scope()->window_ids, (std::set<std::int64_t>{7, 9}));
    EXPECT_EQ(executor.frames_left(), 4u);
    EXPECT_FALSE(executor.scope()->fullscreen);
    EXPECT_TRUE(executor.scope()->domains.empty());
}

TEST_F(ExecutorTest, SessionUpdateReadsDomainsFullscreenAndBudget) {
    // An empty window list is a valid grant. Domain entries that are not strings are skipped
    // without an error, and the others keep their spaces and letter case. A budget of 0 is taken
    // as given and not replaced by the default of four.
    grant(Json{{"window_ids", Json::array()},
               {"domains", {"b.jus.br", 3, " A.gov.br ", nullptr}},
               {"fullscreen", true},
               {"vision_frames", 0}});
    EXPECT_EQ(executor.scope()->domains, (std::vector<std::string>{"b.jus.br", " A.gov.br "}));
    EXPECT_TRUE(executor.scope()->fullscreen);
    EXPECT_EQ(executor.frames_left(), 0u);
    EXPECT_TRUE(executor.scope()->window_ids.empty());
    // The value is the largest unsigned 64-bit integer, so the budget must not pass through a
    // signed type. This grant also replaces the earlier one with its budget of 0.
    grant(Json{{"window_ids", {1}}, {"vision_frames", 18446744073709551615ull}});
    EXPECT_EQ(executor.frames_left(), 18446744073709551615ull);
}

TEST_F(ExecutorTest, InvalidScopesChangeNothing) {
    // The starting state differs from what an update would leave: a budget of 2 instead of the
    // default 4, and paused instead of active. A scope applied only in part would therefore show
    // up in the checks below.
    grant(Json{{"window_ids", {1}}, {"vision_frames", 2}});
    ASSERT_TRUE(run("session.pause"));
    const std::string list = "session.update exige scope.window_ids como lista de inteiros.";
    const std::string integers = "session.update: window_ids só aceita inteiros.";
    const std::string fullscreen = "session.update: scope.fullscreen só aceita verdadeiro ou falso.";
    const std::string frames = "session.update: scope.vision_frames só aceita um inteiro ≥ 0.";
    // A scope that is not an object gets the same message as one without window_ids. Null is
    // absent from the table because it revokes the session instead of failing. The integer checks
    // go by JSON type and range: 2.0 is refused for being a float, and 9223372036854775808 is one
    // more than a signed 64-bit id can hold.
    const std::vector<std::pair<Json, std::string>> cases{
        {Json(5), list},
        {Json("x"), list},
        {Json::object(), list},
        {Json{{"window_ids", 3}}, list},
        {Json{{"window_ids", {1.5}}}, integers},
        {Json{{"window_ids", {1, "2"}}}, integers},
        {Json{{"window_ids", {9223372036854775808ull}}}, integers},
        {Json{{"window_ids", {1}}, {"fullscreen", "yes"}}, fullscreen},
        {Json{{"window_ids", {1}}, {"fullscreen", 1}}, fullscreen},
        {Json{{"window_ids", {1}}, {"vision_frames", -1}}, frames},
        {Json{{"window_ids", {1}}, {"vision_frames", 2.0}}, frames},
        {Json{{"window_ids", {1}}, {"vision_frames", "3"}}, frames},
    };
    for (const auto& [scope, message] : cases) {
        expect_failure(run("session.update", Json{{"scope", scope}}), "invalid_scope", message);
        // Nothing is reset between cases, so each refusal must leave the first grant, its budget
        // and the pause intact for the next one.
        EXPECT_EQ(executor.scope()->window_ids, (std::set<std::int64_t>{1}));
        EXPECT_EQ(executor.frames_left(), 2u);
        EXPECT_EQ(executor.mode(), SessionMode::Paused);
    }
}

TEST_F(ExecutorTest, RevokeAndStop) {
    grant(Json{{"window_ids", {1}}});
    // A null scope revokes the grant: the mode becomes stopped, the budget drops to 0 and the
    // answer carries a null session.
    EXPECT_EQ(*run("session.update", Json{{"scope", nullptr}}), (Json{{"session", nullptr}}));
    EXPECT_EQ(executor.mode(), SessionMode::Stopped);
    EXPECT_EQ(executor.frames_left(), 0u);
    EXPECT_FALSE(executor.scope());
    // A stopped session can be granted again directly, with no resume first.
    grant(Json{{"window_ids", {1}}});
    // Leaving the scope out altogether revokes just as null does. An explicit session.stop ends in
    // the same mode but answers with the text "stopped".
    EXPECT_EQ(*run("session.update"), (Json{{"session", nullptr}}));
    grant(Json{{"window_ids", {1}}});
    EXPECT_EQ(run("session.stop")->dump(), R"({"session":"stopped"})");
    EXPECT_EQ(executor.mode(), SessionMode::Stopped);
    EXPECT_EQ(executor.frames_left(), 0u);
    // A resume after a stop grants nothing.
    EXPECT_EQ(*run("session.resume"), (Json{{"session", "active"}}));
    EXPECT_FALSE(executor.scope());
}

TEST_F(ExecutorTest, WindowGuardTexts) {
    const std::string no_session_act = "A janela 3 não pode ser usada: nenhuma sessão de Computer Use" + spaces22 +
                                       "foi concedida neste computador.";
    // The guard is called directly, before any grant, so this is the refusal for having no session
    // at all. The intended use changes the wording but not the code.
    EXPECT_EQ(executor.require_conceded(3, WindowUse::Act).error().message, no_session_act);
    // Granting 1 and 2 but listing only 1 sets up all three situations: 3 is not granted, 2 is
    // granted but not listed, and 1 is both and passes.
    grant(Json{{"window_ids", {1, 2}}});
    list({window(1)});
    struct Case {
        std::int64_t id;
        WindowUse use;
        std::string message;
    };
    const std::vector<Case> cases{
        {3, WindowUse::Read,
         "A janela 3 não está entre as concedidas pelo advogado nesta" + spaces22 +
             "sessão; nenhuma janela fora do escopo concedido é lida."},
        {3, WindowUse::Act,
         "A janela 3 não está entre as concedidas pelo advogado nesta" + spaces22 +
             "sessão; nada fora do escopo concedido é lido ou tocado."},
        {2, WindowUse::Read,
         "A janela 2 não foi listada por window.list nesta sessão; nenhuma janela fora do escopo listado é lida."},
        {2, WindowUse::Act,
         "A janela 2 não foi listada por window.list nesta sessão; nenhuma janela fora do escopo listado é lida ou "
         "tocada."},
    };
    for (const auto& c : cases) {
        auto outcome = executor.require_conceded(c.id, c.use);
        ASSERT_FALSE(outcome);
        EXPECT_EQ(outcome.error().code, "forbidden_target");
        EXPECT_EQ(outcome.error().message, c.message);
    }
    // On success the guard returns the details of the listed window, so the caller gets its
    // process id from the same call.
    auto conceded = executor.require_conceded(1, WindowUse::Act);
    ASSERT_TRUE(conceded);
    EXPECT_EQ(conceded->pid, 4242);
}

TEST_F(ExecutorTest, IntegerArgumentReader) {
    const std::string message = "window_id é obrigatório e deve ser um inteiro.";
    // The reader goes by JSON type, so 3.0 is refused although its value is whole. Args that are
    // not an object, such as a bare 7, fail with the same message as a missing key.
    for (const Json& args : {Json{{"window_id", 3.0}}, Json{{"window_id", "3"}}, Json{{"window_id", nullptr}},
                             Json::object(), Json(7), Json{{"window_id", 9223372036854775808ull}}}) {
        auto read = int_arg(args, "window_id");
        ASSERT_FALSE(read) << args.dump();
        EXPECT_EQ(read.error(), (BridgeFailure{"invalid_arguments", message}));
    }
    EXPECT_EQ(*int_arg(Json{{"window_id", -5}}, "window_id"), -5);
    // An unsigned JSON number is accepted as long as it fits: this is the largest signed 64-bit
    // value, and the one refused above is larger by one.
    EXPECT_EQ(*int_arg(Json{{"window_id", 9223372036854775807ull}}, "window_id"), 9223372036854775807LL);
}

TEST_F(ExecutorTest, GrantAndRevokeForgetReferencesButNumbersKeepGrowing) {
    grant(Json{{"window_ids", {1}}});
    list({window(1)});
    ax.tree = {CapturedElement{"AXButton", "Salvar"}, CapturedElement{"AXButton", "Abrir"}};
    // The query matches "AXButton" regardless of letter case; neither "Salvar" nor "Abrir"
    // contains it. The two hits take the numbers 1 and 2.
    ASSERT_TRUE(run("find_element", Json{{"window_id", 1}, {"query", "button"}}));
    EXPECT_EQ(executor.element_refs().size(), 2u);
    // Granting the very same window again still drops both references, and the accessibility side
    // is told to forget them as well.
    grant(Json{{"window_ids", {1}}});
    EXPECT_TRUE(executor.element_refs().empty());
    EXPECT_EQ(ax.forgotten.size(), 2u);
    expect_failure(run("mouse.click", Json{{"element_ref", 1}}), "unknown_ref",
                   "O element_ref 1 não existe mais: os refs são substituídos a cada novo find_element e revogados com "
                   "o escopo da sessão. Refaça o find_element.");
    auto found = run("find_element", Json{{"window_id", 1}, {"query", "button"}});
    ASSERT_TRUE(found);
    // Numbering goes on after 1 and 2 instead of starting over, so an old number held by a caller
    // fails as unknown and cannot point at a different element.
    EXPECT_EQ((*found)["refs"][0]["element_ref"], 3);
}

TEST_F(ExecutorTest, DestructionForgetsEveryReference) {
    // The registry is declared outside the inner block so that it outlives the executor and can be
    // inspected after the destructor has run.
    FakeAccessibility registry;
    {
        ComputerExecutor local(registry, lane);
        ASSERT_TRUE(local.execute_with_backend("session.update", Json{{"scope", {{"window_ids", {1}}}}}, backend));
        backend.windows = {window(1)};
        ASSERT_TRUE(local.execute_with_backend("window.list", Json::object(), backend));
        registry.tree = {CapturedElement{"AXButton"}, CapturedElement{"AXLabel"}};
        ASSERT_TRUE(local.execute_with_backend("find_element", Json{{"window_id", 1}, {"query", "button"}}, backend));
        // Of the two captured elements only the match is held, which leaves exactly one for the
        // destructor to release.
        EXPECT_EQ(registry.live.size(), 1u); // the label did not match and was released at once
    }
    EXPECT_TRUE(registry.live.empty());
}

} // namespace
} // namespace norvalesk::gate::computer
