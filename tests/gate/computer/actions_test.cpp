/*
 * Runs the desktop tools through the executor against fake backends and checks which events are
 * posted and with what refusal text. Two ways of naming a target run through the tests: an element
 * reference from find_element, and a point in a picture taken by screen.capture. Targets are
 * checked for scope, covering windows or password fields, as the tool requires, before an event is
 * recorded in backend.calls. The shared setup grants, lists, finds and captures in that order,
 * since a new grant would drop the references and a listing ties windows to their owners.
 */
#include "gate/computer/actions.hpp"
#include "gate/computer/executor.hpp"

#include "executor_fixture.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace norvalesk::gate::computer {
namespace {

using testing::expect_failure;
using testing::window;

class ActionTest : public testing::ExecutorFixture {
protected:
    // Leaves the executor with windows 1 and 2 granted and listed, three element references, and
    // one picture of window 1. Window 2 is granted but has no picture, which the tests for missing
    // frames rely on.
    void SetUp() override {
        ASSERT_TRUE(run("session.update", Json{{"scope", {{"window_ids", {1, 2}}}}}));
        backend.windows = {window(1), window(2)};
        ASSERT_TRUE(run("window.list"));
        // The three elements stand for three situations: an ordinary button with a frame, a
        // password field with a frame, and a label that has no frame at all and so cannot be aimed
        // at.
        ax.tree = {
            CapturedElement{"AXButton", "Salvar", std::nullopt, std::nullopt, 0, ElementFrame{100, 200, 50, 20}},
            CapturedElement{"AXSecureTextField", "Senha", std::nullopt, std::nullopt, 0, ElementFrame{1, 2, 3, 4}, true},
            CapturedElement{"AXLabel", "sem frame"},
        };
        ASSERT_TRUE(run("find_element", Json{{"window_id", 1}, {"query", "a"}})); // refs 1, 2, 3
        // The window covers 800 × 600 screen pixels and its picture 1600 × 1200, so one image
        // pixel is half a screen pixel. The coordinate tests derive their expected points from
        // this ratio.
        backend.pixels = CapturedPixels{"J", 100, 200, 800, 600, 1600, 1200};
        ASSERT_TRUE(run("screen.capture", Json{{"mode", "pixels"}, {"window_id", 1}, {"ask", "x"}}));
        // The live frame equals the one in the picture. If they differed by more than a small
        // tolerance, a click by coordinates would be refused because the window had moved.
        ax.window_frames[1] = ElementFrame{100, 200, 800, 600};
        ax.hit = PointHit{"AXButton", 0, false, "Salvar"}; // what stands where ref 1 was found
        // This is the process that owns window 1. A hit belonging to another process counts as a
        // foreign application covering the point.
        ax.hit_pid = 4242;
        backend.top_window = window(1);
        // Cleared last, so that a test sees just the calls it causes itself and an empty list
        // means that nothing was posted.
        backend.calls.clear();
    }
};

TEST(KeyNames, NormalisedVocabulary) {
    // Case, outer spaces, hyphens and underscores do not matter, so "Arrow-Up" and "  ArrowUp "
    // give the same code. A tab inside a name is not removed, which is why "ta\tb" is unknown. The
    // letter a has code 0, so an unknown key must be told apart by the empty optional and not by a
    // zero.
    const std::vector<std::pair<std::string, std::optional<std::uint16_t>>> cases{
        {"Arrow-Up", 126}, {"arrow_up", 126}, {"  ArrowUp ", 126}, {"UP", 126}, {"Escape", 53}, {"esc", 53},
        {"ENTER", 36},     {"return", 36},    {"tab", 48},         {"a", 0},    {"C", 8},       {"v", 9},
        {"x", 7},          {"z", 6},          {"left", 123},       {"right", 124}, {"down", 125},
        {"b", std::nullopt}, {"1", std::nullopt}, {"f1", std::nullopt}, {"space", std::nullopt}, {"", std::nullopt},
        {"ta\tb", std::nullopt},
    };
    for (const auto& [name, code] : cases) EXPECT_EQ(key_code(name), code) << name;
}

TEST(ScrollAxes, DefaultsDirectionsAndRefusals) {
    EXPECT_EQ(scroll_axes(Json::object())->vertical, -3);
    // Up and left are positive, down and right negative, and the default is three lines down. A
    // direction that is not a string counts as absent, so {"direction": 4} scrolls down by 3,
    // whereas an amount of the wrong type is refused.
    const std::vector<std::tuple<Json, std::int32_t, std::int32_t>> good{
        {Json{{"direction", "up"}, {"amount", 5}}, 5, 0},
        {Json{{"direction", "down"}, {"amount", 50}}, -50, 0},
        {Json{{"direction", "left"}, {"amount", 1}}, 0, 1},
        {Json{{"direction", "right"}}, 0, -3},
        {Json{{"direction", 4}}, -3, 0},
    };
    for (const auto& [args, vertical, horizontal] : good) {
        auto axes = scroll_axes(args);
        ASSERT_TRUE(axes) << args.dump();
        EXPECT_EQ(axes->vertical, vertical);
        EXPECT_EQ(axes->horizontal, horizontal);
    }
    const std::string range_gap(47, ' ');
    // The amount is checked before the direction: with amount 0 and direction "sideways" the
    // answer is about the amount. Direction words are matched exactly, so "Up" is refused although
    // key names ignore case.
    const std::vector<std::pair<Json, std::string>> bad{
        {Json{{"amount", 0}}, "mouse.scroll: amount fora de 1–50 linhas (0);" + range_gap + "nenhum evento de rolagem é postado."},
        {Json{{"amount", 51}}, "mouse.scroll: amount fora de 1–50 linhas (51);" + range_gap + "nenhum evento de rolagem é postado."},
        {Json{{"amount", nullptr}}, "mouse.scroll: amount deve ser um inteiro de linhas."},
        {Json{{"amount", 2.5}}, "mouse.scroll: amount deve ser um inteiro de linhas."},
        {Json{{"amount", 0}, {"direction", "sideways"}}, "mouse.scroll: amount fora de 1–50 linhas (0);" + range_gap + "nenhum evento de rolagem é postado."},
        {Json{{"direction", "Up"}}, "mouse.scroll aceita direction up|down|left|right; 'Up' não é uma direção."},
    };
    for (const auto& [args, message] : bad) {
        auto axes = scroll_axes(args);
        ASSERT_FALSE(axes) << args.dump();
        EXPECT_EQ(axes.error(), (BridgeFailure{"invalid_arguments", message}));
    }
}

TEST_F(ActionTest, RefusalsPostNothing) {
    const std::string gap30(30, ' ');
    // The cases also fix which complaint wins. One coordinate field, or window_id alone, is enough
    // to select the coordinate lane, even beside an element_ref; missing fields are then reported
    // before the clash between the two lanes, which appears once window_id, x and y are all there.
    // A point is outside the picture from just below 0 or just above its width: 1600.5 is refused
    // for a picture 1600 wide, while 1600 itself is accepted in a later test.
    const std::vector<std::tuple<std::string, Json, std::string, std::string>> cases{
        {"mouse.click", Json{{"element_ref", 99}}, "unknown_ref",
         "O element_ref 99 não existe mais: os refs são substituídos a cada novo find_element e revogados com o escopo "
         "da sessão. Refaça o find_element."},
        {"mouse.click", Json{{"element_ref", "1"}}, "invalid_arguments", "element_ref é obrigatório e deve ser um inteiro."},
        {"keyboard.type", Json{{"element_ref", 2}, {"text", "x"}}, "credential_field",
         "O alvo é um campo de credencial (AXSecureTextField): o Norvalesk não lê nem preenche campos de senha — nem os "
         "digita, nem os clica. Peça ao advogado que preencha este campo manualmente."},
        {"keyboard.key", Json{{"element_ref", 2}, {"key", "a"}}, "credential_field",
         "O alvo é um campo de credencial (AXSecureTextField): o Norvalesk não lê nem preenche campos de senha — nem os "
         "digita, nem os clica. Peça ao advogado que preencha este campo manualmente."},
        {"mouse.click", Json{{"element_ref", 3}}, "target_gone",
         "O elemento do ref na visão 1 não expõe frame agora nem expunha" + gap30 +
             "no find: o único centro restante seria o canto da tela, fora de" + gap30 +
             "qualquer janela concedida; nenhum evento é postado."},
        {"keyboard.key", Json{{"element_ref", 1}, {"key", " "}}, "invalid_arguments",
         "keyboard.key exige key (nome da tecla: a, c, v, x, z, return, tab, escape, up|down|left|right) e "
         "opcionalmente command: true."},
        {"keyboard.key", Json{{"element_ref", 1}, {"key", "F5"}}, "invalid_arguments",
         "A tecla 'F5' não está no vocabulário desta entrada (a, c, v, x, z, return, tab, escape, setas). Nenhum "
         "keycode aleatório é postado."},
        {"keyboard.type", Json{{"element_ref", 1}, {"text", ""}}, "invalid_arguments",
         "keyboard.type exige text não vazio (o que digitar no campo do ref, via evento unicode — acentos incluídos)."},
        {"keyboard.key", Json{{"x", 1}, {"y", 1}, {"window_id", 2}}, "invalid_arguments",
         "As coordenadas só existem em mouse.click, mouse.scroll e keyboard.type — 'keyboard.key' aceita apenas "
         "element_ref. Nenhum evento é postado."},
        {"mouse.click", Json{{"element_ref", 3}, {"x", 10}}, "invalid_arguments",
         "Ação por coordenada exige window_id (a janela do quadro de pixels onde o alvo foi localizado) além de x e y. "
         "Nenhum evento é postado."},
        {"mouse.click", Json{{"element_ref", 3}, {"x", 10}, {"window_id", 1}}, "invalid_arguments",
         "y é obrigatório no braço de coordenadas e deve ser um número."},
        {"mouse.click", Json{{"point", {1, 2}}, {"window_id", 1}}, "invalid_arguments",
         "x é obrigatório no braço de coordenadas e deve ser um número."},
        {"mouse.click", Json{{"element_ref", 3}, {"x", 10}, {"y", 1}, {"window_id", 1}}, "invalid_arguments",
         "Escolha UM destino: element_ref (lane semântica) ou window_id + x + y (lane visual). Nenhum evento é postado."},
        {"mouse.click", Json{{"x", 1600.5}, {"y", 0}, {"window_id", 1}}, "outside_scope",
         "O ponto (1600.5, 0) está fora do quadro de pixels da janela 1 (imagem de 1600 × 1200 px): coordenadas fora "
         "da janela concedida nunca são postadas."},
        {"mouse.click", Json{{"x", -0.25}, {"y", 0}, {"window_id", 1}}, "outside_scope",
         "O ponto (-0.25, 0) está fora do quadro de pixels da janela 1 (imagem de 1600 × 1200 px): coordenadas fora "
         "da janela concedida nunca são postadas."},
        {"mouse.click", Json{{"x", 1}, {"y", 2}, {"window_id", 2}}, "no_visual_frame",
         "As coordenadas (1, 2) não resolvem: esta sessão ainda não capturou a janela 2 em mode \"pixels\". "
         "Coordenadas só existem como ponto de um quadro devolvido por screen.capture(mode pixels) desta janela — "
         "capture primeiro; nenhum evento é postado."},
        {"keyboard.type", Json{{"x", 1}, {"y", 2}, {"window_id", 1}}, "invalid_arguments",
         "keyboard.type exige text não vazio (o que digitar no campo do ref, via evento unicode — acentos incluídos)."},
    };
    for (const auto& [tool, args, code, message] : cases) {
        auto outcome = run(tool, args);
        ASSERT_FALSE(outcome) << tool << " " << args.dump();
        EXPECT_EQ(outcome.error().code, code) << args.dump();
        EXPECT_EQ(outcome.error().message, message);
    }
    // Holds for the whole table at once, because no case in it may succeed and the list was empty
    // when the test began.
    EXPECT_TRUE(backend.calls.empty());
    EXPECT_EQ(ax.live.size(), 3u); // every handle the coordinate lane registered was released again
}

TEST_F(ActionTest, ElementLaneAimsAtTheLiveFrameOrTheRecordedOne) {
    // Scripts what the backend reports after the action; the executor passes it on as "focused",
    // without a field for the missing value.
    backend.state = ActionState{"AXButton", "Salvar", std::nullopt};
    auto clicked = run("mouse.click", Json{{"element_ref", 1}, {"double", true}});
    ASSERT_TRUE(clicked);
    EXPECT_EQ(clicked->dump(), R"({"action":"mouse.click","element_ref":1,"focused":{"role":"AXButton","title":"Salvar"}})");
    // No live frame has been given for reference 1, so the frame recorded by find_element is used.
    // This is allowed here because the hit test still shows a button with the same title at that
    // place.
    EXPECT_EQ(backend.calls.back().target.frame, (ElementFrame{100, 200, 50, 20}));
    // The double click is recorded as 1 in a.
    EXPECT_EQ(backend.calls.back().a, 1);

    auto handle = executor.element_refs().at(1).handle;
    // Once the element has a live frame, that one wins over the recorded frame. The button moved
    // by (10, 10), and the pointer must follow it.
    ax.live_frames[handle] = ElementFrame{110, 210, 50, 20};
    ASSERT_TRUE(run("mouse.move", Json{{"element_ref", 1}}));
    EXPECT_EQ(backend.calls.back().target.frame, (ElementFrame{110, 210, 50, 20}));

    // A password field may be pointed at but never clicked or typed into.
    ax.live_frames[executor.element_refs().at(2).handle] = ElementFrame{1, 2, 3, 4};
    // The live frame set above is needed: without it the field would count as gone and be compared
    // with the button in ax.hit, and the move would be refused.
    ASSERT_TRUE(run("mouse.move", Json{{"element_ref", 2}}));
    // The spaces around the key name are trimmed before the lookup, and the command modifier
    // arrives as 1 in b.
    ASSERT_TRUE(run("keyboard.key", Json{{"element_ref", 1}, {"key", " Escape "}, {"command", true}}));
    EXPECT_EQ(backend.calls.back().op, "press_key");
    EXPECT_EQ(backend.calls.back().a, 53);
    EXPECT_EQ(backend.calls.back().b, 1);
    ASSERT_TRUE(run("mouse.scroll", Json{{"element_ref", 1}}));
    EXPECT_EQ(backend.calls.back().a, -3);
}

TEST_F(ActionTest, PointerEventsGoOnlyWhereTheGrantedWindowIsOnTop) {
    // Reference 1 is the button found at (100, 200, 50 × 20): its centre is (125, 210).
    WindowInfo cover{"Norvalesk", "com.norvalesk.desktop", "Norvalesk", 777, 55, Bounds{0, 0, 1280, 800}, true};
    // Has neither title nor application, so the refusal must still read well with just the
    // window's id and a note that there is no title.
    WindowInfo untitled{"", std::nullopt, std::nullopt, std::nullopt, 56, Bounds{0, 0, 10, 10}, true};
    WindowInfo reused = window(1, 999); // X handed the closed window's id to another process
    const std::string covered =
        "O centro do element_ref 1 (125, 210) está coberto pela janela 55 («Norvalesk», app Norvalesk), não pela "
        "janela concedida 1: um clique não levanta a janela. Levante-a com window.focus e tente de novo; nenhum evento "
        "é postado.";
    const std::string gone = "A janela 1 do element_ref 1 não existe mais (fechou, ou o id passou a outra janela); "
                             "refaça window.list e find_element. Nenhum evento é postado.";
    // The window on top at the point and the list of open windows are scripted separately, because
    // the executor asks for both. A window can be listed and yet covered, or closed with something
    // else in its place.
    struct Case {
        const char* what;
        std::optional<WindowInfo> top;
        std::vector<WindowInfo> live_windows;
        std::function<void()> prepare;
        std::optional<std::pair<std::string, std::string>> refusal; // code, message; none: posted
    };
    auto handle = executor.element_refs().at(1).handle;
    // A window that is gone is reported as gone even if another one covers the point; advising to
    // raise it would make no sense. A window is the same one only if its id, process and
    // application all match, so an id reused inside the same process by another application is
    // gone as well. A forgotten handle alone does not stop the action, since the recorded frame
    // and the matching button at that place are enough.
    const std::vector<Case> cases{
        {"uncovered", window(1), {window(1), window(2)}, nullptr, std::nullopt},
        {"covered by a window of another app", cover, {window(1), window(2), cover}, nullptr,
         std::pair{"forbidden_target", covered}},
        {"covered by a window without title or app", untitled, {window(1), untitled}, nullptr,
         std::pair{"forbidden_target",
                   "O centro do element_ref 1 (125, 210) está coberto pela janela 56 (sem título), não pela janela "
                   "concedida 1: um clique não levanta a janela. Levante-a com window.focus e tente de novo; nenhum "
                   "evento é postado."}},
        {"covered by the other granted window", window(2), {window(1), window(2)}, nullptr,
         std::pair{"forbidden_target",
                   "O centro do element_ref 1 (125, 210) está coberto pela janela 2 («Petição.txt», app Editor), não "
                   "pela janela concedida 1: um clique não levanta a janela. Levante-a com window.focus e tente de "
                   "novo; nenhum evento é postado."}},
        {"no window at the point", std::nullopt, {window(1)}, nullptr,
         std::pair{"forbidden_target",
                   "O centro do element_ref 1 (125, 210) não cai sobre nenhuma janela visível, nem sobre a janela "
                   "concedida 1 (minimizada, fora da tela ou o elemento saiu dela). Levante-a com window.focus ou "
                   "refaça o find_element; nenhum evento é postado."}},
        {"window closed, another one there", cover, {window(2), cover}, nullptr, std::pair{"target_gone", gone}},
        {"window closed, nothing there", std::nullopt, {}, nullptr, std::pair{"target_gone", gone}},
        {"id reused by another process", reused, {reused}, nullptr, std::pair{"target_gone", gone}},
        {"id reused, same process, other application", window(1, 4242, "org.example.Other"),
         {window(1, 4242, "org.example.Other")}, nullptr, std::pair{"target_gone", gone}},
        {"handle forgotten, window present", window(1), {window(1)}, [&] { ax.forget({handle}); }, std::nullopt},
        {"no longer in window.list", window(1), {window(1)},
         [&] {
             backend.windows = {window(2)};
             ASSERT_TRUE(run("window.list"));
         },
         std::pair{"target_gone", gone}},
    };
    // The pointer tools must give the same answer in each situation, so each case runs through the
    // whole list. Even a plain move is held to the stacking check.
    const std::vector<std::pair<std::string, Json>> pointer_tools{
        {"mouse.click", Json{{"element_ref", 1}}},
        {"mouse.click", Json{{"element_ref", 1}, {"double", true}}},
        {"mouse.move", Json{{"element_ref", 1}}},
        {"mouse.scroll", Json{{"element_ref", 1}, {"direction", "up"}}},
    };
    for (const auto& c : cases) {
        // Preparation comes first because it may change backend.windows itself, and the case's own
        // list is then put in place. In the last case this leaves window 1 open on the desktop but
        // absent from the executor's latest listing, and that alone is enough to refuse.
        if (c.prepare) c.prepare();
        backend.top_window = c.top;
        backend.windows = c.live_windows;
        for (const auto& [tool, args] : pointer_tools) {
            // Both records are emptied for each tool, so the checks below can ask for exactly one
            // event and exactly one stacking query.
            backend.calls.clear();
            backend.probes.clear();
            auto outcome = run(tool, args);
            const std::string label = std::string(c.what) + ": " + tool + " " + args.dump();
            if (c.refusal) {
                ASSERT_FALSE(outcome) << label;
                EXPECT_EQ(outcome.error().code, c.refusal->first) << label;
                EXPECT_EQ(outcome.error().message, c.refusal->second) << label;
                EXPECT_TRUE(backend.calls.empty()) << label << ": nothing may be posted";
                continue;
            }
            ASSERT_TRUE(outcome) << label << ": " << outcome.error().message;
            ASSERT_EQ(backend.calls.size(), 1u) << label;
            const auto& posted = backend.calls.front().target;
            ASSERT_TRUE(posted.aim.has_value()) << label;
            // The point asked about and the point posted must be the same, or the stacking check
            // would say nothing about where the event lands. The centre is 100 + 50 / 2 = 125 and
            // 200 + 20 / 2 = 210.
            EXPECT_EQ(backend.probes, (std::vector<std::pair<double, double>>{{125, 210}})) << label;
            EXPECT_EQ(posted.aim->x, 125) << label;
            EXPECT_EQ(posted.aim->y, 210) << label;
        }
        // Back to the granted window listed as it was.
        backend.windows = {window(1), window(2)};
        // Setting the fake's list is not enough: the executor works with what it last listed, so
        // it has to list again before the next case.
        ASSERT_TRUE(run("window.list"));
    }

    // The stacking is read at the live frame, and a failure to read it posts nothing.
    ax.live.insert(handle);
    ax.live_frames[handle] = ElementFrame{300, 400, 20, 10};
    backend.top_window = window(1);
    backend.probes.clear();
    ASSERT_TRUE(run("mouse.click", Json{{"element_ref", 1}}));
    EXPECT_EQ(backend.probes, (std::vector<std::pair<double, double>>{{310, 405}}));
    backend.calls.clear();
    // If the stacking cannot be read, the click is refused with the backend's own failure,
    // unchanged; not knowing what is on top counts as a reason not to act.
    backend.stacking_failure = BridgeFailure{"desktop_error", "sem servidor X"};
    auto failed = run("mouse.click", Json{{"element_ref", 1}});
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), *backend.stacking_failure);
    EXPECT_TRUE(backend.calls.empty());

    // Keyboard tools keep their own check (focus must land in the window) and never ask.
    backend.probes.clear();
    backend.stacking_failure.reset();
    ASSERT_TRUE(run("keyboard.type", Json{{"element_ref", 1}, {"text", "x"}}));
    EXPECT_TRUE(backend.probes.empty());
}

TEST_F(ActionTest, AnIdTakenOverByAnotherProcessIsNotTheGrantedWindow) {
    // Pinned at the first listing after the grant: process 4242, "org.gnome.Gedit".
    ASSERT_TRUE(run("screen.capture", Json{{"mode", "pixels"}, {"window_id", 2}, {"ask", "x"}}));
    // Window 1 now belongs to another process; window 2 keeps its process but belongs to another
    // application. Either change is enough to lose the grant once the new listing is seen.
    backend.windows = {window(1, 999), window(2, 4242, "org.example.Other")};
    ASSERT_TRUE(run("window.list"));
    backend.calls.clear();
    const std::string not_granted = "A janela 1 não está entre as concedidas pelo advogado nesta                      "
                                    "sessão; nada fora do escopo concedido é lido ou tocado.";
    expect_failure(run("find_element", Json{{"window_id", 1}, {"query", "a"}}), "forbidden_target", not_granted);
    expect_failure(run("window.focus", Json{{"window_id", 1}}), "forbidden_target", not_granted);
    expect_failure(run("mouse.click", Json{{"x", 1}, {"y", 1}, {"window_id", 2}}), "forbidden_target",
                   "A janela 2 não está entre as concedidas pelo advogado nesta                      sessão; nada fora "
                   "do escopo concedido é lido ou tocado.");
    // Reading: metadata answers the window that was granted, as gone; pixels are never taken.
    auto metadata = run("screen.capture", Json{{"window_id", 1}});
    expect_failure(metadata, "forbidden_target",
                   "A janela 1 não está entre as concedidas pelo advogado nesta                      sessão; nenhuma "
                   "janela fora do escopo concedido é lida.");
    EXPECT_TRUE(backend.calls.empty());

    // A grant made while the new owner is listed pins the new owner.
    ASSERT_TRUE(run("session.update", Json{{"scope", {{"window_ids", {1}}}}}));
    ASSERT_TRUE(run("window.focus", Json{{"window_id", 1}}));
    EXPECT_EQ(backend.calls.back().b, 999);
}

TEST_F(ActionTest, MetadataAndPixelsOfAnIdThatChangedHands) {
    // Listed and pinned as process 4242; the fresh listing of the capture shows another owner.
    backend.windows = {window(1, 999), window(2)};
    auto metadata = run("screen.capture", Json{{"window_id", 1}});
    ASSERT_TRUE(metadata);
    // The answer is the window as it was recorded, marked unavailable. Nothing about the new owner
    // of the id may appear in it.
    EXPECT_EQ(*metadata, [] {
        auto recorded = window_json(window(1));
        recorded["available"] = false;
        return recorded;
    }());
    // Read before the refused capture, so that the comparison afterwards shows whether it used up
    // part of the allowance.
    auto frames = executor.frames_left();
    expect_failure(run("screen.capture", Json{{"mode", "pixels"}, {"window_id", 1}, {"ask", "x"}}), "target_gone",
                   "A janela 1 desapareceu entre a concessão e a captura de pixels; nenhum quadro é enviado.");
    EXPECT_EQ(executor.frames_left(), frames) << "no frame is spent on a window that is gone";
    for (const auto& call : backend.calls) EXPECT_NE(call.op, "capture_window");
}

TEST_F(ActionTest, ReferenceOfAWindowNoLongerGranted) {
    // A grant drops references, so rebuild the situation on the executor's own state instead.
    ASSERT_TRUE(run("session.update", Json{{"scope", {{"window_ids", {1}}}}}));
    ASSERT_TRUE(run("find_element", Json{{"window_id", 1}, {"query", "salvar"}}));
    // The reference is read from the executor, so the test does not depend on which number is
    // handed out after a new grant.
    auto ref = executor.element_refs().begin()->first;
    // Stopping the session drops the references too, so the click fails at the lookup and the
    // window's grant is not what gets reported.
    ASSERT_TRUE(run("session.stop"));
    auto outcome = run("mouse.click", Json{{"element_ref", ref}});
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error().code, "unknown_ref");
}

TEST_F(ActionTest, CoordinateLaneMapsPointsOntoTheCapturedFrame) {
    struct Case {
        double x, y, screen_x, screen_y;
    };
    // A point is scaled by the window's size over the picture's and added to the window's corner:
    // (400, 300) gives 100 + 400 × 0.5 = 300 and 200 + 300 × 0.5 = 350. The far corner (1600,
    // 1200) is still accepted and maps to (900, 800).
    for (const auto& c : std::vector<Case>{{400, 300, 300, 350}, {1600, 1200, 900, 800}, {0, 0, 100, 200}}) {
        auto clicked = run("mouse.click", Json{{"x", c.x}, {"y", c.y}, {"window_id", 1}});
        ASSERT_TRUE(clicked);
        EXPECT_EQ(*clicked, (Json{{"action", "mouse.click"}, {"window_id", 1}}));
        EXPECT_EQ(backend.calls.back().op, "act_click");
        EXPECT_DOUBLE_EQ(backend.calls.back().x, c.screen_x);
        EXPECT_DOUBLE_EQ(backend.calls.back().y, c.screen_y);
    }
    // Left is a horizontal scroll, so its 4 is looked for in b; the vertical amount of the element
    // lane's scroll was in a.
    ASSERT_TRUE(run("mouse.scroll", Json{{"x", 1}, {"y", 1}, {"window_id", 1}, {"direction", "left"}, {"amount", 4}}));
    EXPECT_EQ(backend.calls.back().op, "act_scroll");
    EXPECT_EQ(backend.calls.back().b, 4);
    ASSERT_TRUE(run("keyboard.type", Json{{"x", 400}, {"y", 300}, {"window_id", 1}, {"text", "Olá"}}));
    EXPECT_EQ(backend.calls.back().op, "type_text");
    // A point becomes a frame of zero size, whose centre is the point itself. Typing by coordinate
    // can thus use the same kind of target as typing into an element.
    EXPECT_EQ(backend.calls.back().target.frame, (ElementFrame{300, 350, 0, 0}));
    EXPECT_EQ(backend.calls.back().target.window_id, 1);
    EXPECT_EQ(ax.live.size(), 3u);
}

TEST_F(ActionTest, CoordinateLaneRefusesMovedWindowsForeignAppsAndPasswordFields) {
    // One pixel of difference is tolerated and one and a half is not, so a small rounding of the
    // window's position does not make a picture worthless.
    ax.window_frames[1] = ElementFrame{101, 200, 800, 600};
    EXPECT_TRUE(run("mouse.click", Json{{"x", 1}, {"y", 1}, {"window_id", 1}}));
    ax.window_frames[1] = ElementFrame{101.5, 200, 800, 600};
    auto moved = run("mouse.click", Json{{"x", 1}, {"y", 1}, {"window_id", 1}});
    ASSERT_FALSE(moved);
    EXPECT_EQ(moved.error().message,
              "A janela 1 mudou de lugar ou tamanho desde o quadro de pixels (geometria do quadro 100,200×800,600; viva "
              "101.5,200×800,600): o ponto antigo não resolve mais sobre a janela concedida; capture um novo quadro, "
              "nenhum evento é postado.");
    // Put back so that the next refusals come from what is found at the point and not from the
    // moved window.
    ax.window_frames[1] = ElementFrame{100, 200, 800, 600};

    ax.hit_pid = 999; // another application's window covers the point
    auto foreign = run("mouse.click", Json{{"x", 1}, {"y", 1}, {"window_id", 1}});
    ASSERT_FALSE(foreign);
    EXPECT_EQ(foreign.error().code, "forbidden_target");
    ax.hit_pid = 4242;

    // The coordinate lane has no recorded element to judge by, so the password check depends on
    // what the hit test finds at the point.
    ax.hit = PointHit{"AXSecureTextField", 0, true};
    auto secure = run("keyboard.type", Json{{"x", 1}, {"y", 1}, {"window_id", 1}, {"text", "segredo"}});
    ASSERT_FALSE(secure);
    EXPECT_EQ(secure.error().code, "credential_field");
    // The one call is the accepted click at the start of this test; the three refusals after it
    // added none.
    EXPECT_EQ(backend.calls.size(), 1u);
    EXPECT_EQ(ax.live.size(), 3u);
}

// X posts whole pixels: a point is rounded once, first, and the window on top is read at the
// very pixel the events then go to, never at the fractional point beside it.
TEST_F(ActionTest, TheCoordinateLaneChecksAndPostsTheOnePixelItRoundsTo) {
    struct Case {
        const char* tool;
        double x, y;          // in the picture: half a screen pixel per image pixel
        double pixel_x, pixel_y;
    };
    // Halves go up to the next pixel: image point (1, 3) lies at 100 + 0.5 = 100.5 and 200 + 1.5 =
    // 201.5, which become 101 and 202.
    const Case cases[] = {
        {"mouse.click", 1, 3, 101, 202},    // 100.5, 201.5
        {"mouse.scroll", 399, 301, 300, 351}, // 299.5, 350.5
        {"mouse.click", 2, 2, 101, 201},    // whole already
    };
    for (const auto& c : cases) {
        backend.probes.clear();
        ASSERT_TRUE(run(c.tool, Json{{"x", c.x}, {"y", c.y}, {"window_id", 1}})) << c.tool;
        EXPECT_EQ(backend.probes, (std::vector<std::pair<double, double>>{{c.pixel_x, c.pixel_y}})) << c.tool;
        // The hit test for what stands at the point has to use the rounded pixel as well, so all
        // three steps agree on one place.
        EXPECT_EQ(ax.points.back(), (std::pair<double, double>{c.pixel_x, c.pixel_y})) << c.tool;
        EXPECT_DOUBLE_EQ(backend.calls.back().x, c.pixel_x) << c.tool;
        EXPECT_DOUBLE_EQ(backend.calls.back().y, c.pixel_y) << c.tool;
    }
}

TEST_F(ActionTest, FullscreenCaptureRemovesTheCoordinateLane) {
    // Window 1 stays in the new grant, so the refusal below is about the missing picture of that
    // window and not about its scope. A picture of the full screen does not serve as one.
    ASSERT_TRUE(run("session.update", Json{{"scope", {{"window_ids", {1}}, {"fullscreen", true}}}}));
    ASSERT_TRUE(run("screen.capture", Json{{"mode", "pixels"}, {"scope", "fullscreen"}, {"ask", "x"}}));
    auto outcome = run("mouse.click", Json{{"x", 1}, {"y", 1}, {"window_id", 1}});
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error().code, "no_visual_frame");
}

TEST_F(ActionTest, BackendFailuresPassThrough) {
    // The backend is made to fail with the error for focus that landed elsewhere. The executor
    // must hand it on with its code and text unchanged, so the caller learns the real cause.
    backend.failure = focus_elsewhere(1);
    auto outcome = run("keyboard.type", Json{{"element_ref", 1}, {"text", "x"}});
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error(), focus_elsewhere(1));
}

// Where a point would really land decides, in both lanes: X moves an off-screen point to the
// screen's edge, over whatever window is there.
TEST_F(ActionTest, PointsOffTheScreenAreRefusedInBothLanes) {
    // Valid pixels run from 0 to 1279 across and 0 to 799 down; the width and height themselves
    // are already outside.
    backend.screen = Bounds{0, 0, 1280, 800};
    // The button of reference 1 (centre 125, 210) with its window partly left of the screen.
    auto handle = executor.element_refs().at(1).handle;
    // The centre moves to −100 + 50 / 2 = −75. The button's right half would end at −50, so no
    // part of it is visible.
    ax.live_frames[handle] = ElementFrame{-100, 200, 50, 20};
    auto element = run("mouse.click", Json{{"element_ref", 1}});
    expect_failure(element, "outside_scope",
                   "O ponto (-75, 210) da janela 1 fica fora da tela (1280 × 800): o X o levaria até a borda, sobre "
                   "outra janela; nenhum evento é postado.");
    // Frame (100, 200, 800, 600) pictured at 1600 × 1200: (1600, 1200) maps to (900, 800), a row below the screen.
    auto point = run("mouse.click", Json{{"x", 1600}, {"y", 1200}, {"window_id", 1}});
    expect_failure(point, "outside_scope",
                   "O ponto (900, 800) da janela 1 fica fora da tela (1280 × 800): o X o levaria até a borda, sobre "
                   "outra janela; nenhum evento é postado.");
    auto typed = run("keyboard.type", Json{{"x", 1600}, {"y", 1200}, {"window_id", 1}, {"text", "a"}});
    EXPECT_EQ(typed.error().code, "outside_scope");
    EXPECT_TRUE(backend.calls.empty());
    // The last row and column are on the screen.
    ASSERT_TRUE(run("mouse.click", Json{{"x", 1600}, {"y", 1198}, {"window_id", 1}}));
}

TEST_F(ActionTest, TheCoordinateLaneActsOnlyWhereTheGrantedWindowItselfIsOnTop) {
    // Because the process is the same, the check on the owner of the hit element cannot tell this
    // window from window 1; the window id has to.
    WindowInfo sibling = window(7); // another window of the same application (same pid as window 1)
    sibling.title = "Duas B";
    struct Case {
        const char* what;
        std::optional<WindowInfo> top;
        std::optional<std::string> message;
    };
    const Case cases[] = {
        {"the granted window", window(1), std::nullopt},
        {"another window of the same application", sibling,
         "O ponto (300, 350) cai na janela 7 («Duas B», app Editor), não na janela concedida 1; nenhum evento é postado."},
        {"no window", std::nullopt,
         "O ponto (300, 350) não cai sobre nenhuma janela visível, nem sobre a janela concedida 1; nenhum evento é "
         "postado."},
    };
    for (const auto& c : cases) {
        backend.top_window = c.top;
        // The first case posts a click, so the list is emptied for each case before it is expected
        // to stay empty.
        backend.calls.clear();
        auto clicked = run("mouse.click", Json{{"x", 400}, {"y", 300}, {"window_id", 1}});
        if (!c.message) {
            EXPECT_TRUE(clicked) << c.what;
            continue;
        }
        expect_failure(clicked, "forbidden_target", *c.message);
        EXPECT_TRUE(backend.calls.empty()) << c.what;
    }
}

TEST_F(ActionTest, AGoneElementIsAimedAtOnlyWhileItsLikeStandsThere) {
    // Reference 1 ("Salvar", AXButton) has no live frame: it is gone, its recorded frame stays.
    struct Case {
        const char* what;
        PointHit there;
        std::optional<std::pair<std::string, std::string>> refusal;
    };
    // Role and title together decide whether the element there is alike: a button with another
    // title is refused. A password field is reported as such even with the title "Salvar", so the
    // credential refusal comes before the comparison.
    const Case cases[] = {
        {"the same button", PointHit{"AXButton", 0, false, "Salvar"}, std::nullopt},
        {"another button", PointHit{"AXButton", 0, false, "Apagar tudo"},
         std::pair{"target_gone", "O elemento do element_ref 1 não existe mais, e no lugar dele está outro (AXButton "
                                  "«Apagar tudo»); refaça o find_element. Nenhum evento é postado."}},
        {"a password field", PointHit{"AXSecureTextField", 0, true, "Salvar"},
         std::pair{"credential_field", "O alvo é um campo de credencial (AXSecureTextField): o Norvalesk não lê nem "
                                       "preenche campos de senha — nem os digita, nem os clica. Peça ao advogado que "
                                       "preencha este campo manualmente."}},
    };
    for (const auto& c : cases) {
        ax.hit = c.there;
        backend.calls.clear();
        auto clicked = run("mouse.click", Json{{"element_ref", 1}});
        if (!c.refusal) {
            EXPECT_TRUE(clicked) << c.what;
            continue;
        }
        expect_failure(clicked, c.refusal->first, c.refusal->second);
        EXPECT_TRUE(backend.calls.empty()) << c.what;
    }
    // Moving the pointer over a gone element needs its like there too.
    ax.hit = PointHit{"AXButton", 0, false, "Apagar tudo"};
    EXPECT_EQ(run("mouse.move", Json{{"element_ref", 1}}).error().code, "target_gone");
    // A live element whose centre shows a password field is not clicked.
    ax.live_frames[executor.element_refs().at(1).handle] = ElementFrame{100, 200, 50, 20};
    ax.hit = PointHit{"AXSecureTextField", 0, true};
    EXPECT_EQ(run("mouse.click", Json{{"element_ref", 1}}).error().code, "credential_field");
    ASSERT_TRUE(run("mouse.move", Json{{"element_ref", 1}}));
    EXPECT_EQ(ax.live.size(), 3u); // every hit handle was released again
}

} // namespace
} // namespace norvalesk::gate::computer
