/*
 * Drives the executor's window, capture and element tools through `run` and checks the JSON
 * answers, the refusal codes and messages, and the state left behind. The fixture grants a session
 * and lists two windows. Each test then alters the fake `backend` or `ax` and reads the effect
 * back through `frames_left`, `listed_windows`, `last_pixel_frame` and `element_refs`. That state
 * carries over between calls within a test, so the order of calls is part of what is checked. The
 * rounding and folding tests need no session and call `round2` and `fold_text` directly.
 */
#include "gate/computer/executor.hpp"
#include "gate/computer/tool_elements.hpp"

#include "executor_fixture.hpp"

#include <gtest/gtest.h>

namespace norvalesk::gate::computer {
namespace {

using testing::expect_failure;
using testing::window;

class ToolTest : public testing::ExecutorFixture {
protected:
    // The windows must be in the backend before `window.list` runs, because that call records them
    // in the executor. Tests that later empty or replace `backend.windows` rely on starting from
    // these two recorded entries.
    void SetUp() override {
        ASSERT_TRUE(run("session.update", Json{{"scope", {{"window_ids", {1, 2}}, {"vision_frames", 2}}}}));
        // Window 2 has no pid, which `find_element` needs to reach an accessibility tree; the
        // refusal table depends on this.
        backend.windows = {window(1), window(2, std::nullopt, "org.other")};
        ASSERT_TRUE(run("window.list"));
        // The bounds are 800 by 600 while the image is 1600 by 1200, so a mix-up of window size
        // and image size would show.
        backend.pixels = CapturedPixels{"JPEGDATA", 100, 200, 800, 600, 1600, 1200};
    }
};

// The results follow from scaling by 100 before rounding. 100.005 scales to exactly 10000.5 in
// double arithmetic and goes up to 100.01, and -12.5 goes away from zero to -13. 1.005 is stored
// slightly below its decimal value and scales to just under 100.5, so it gives 1.0.
TEST(Rounding, HalvesAwayFromZeroAndNullForNonFinite) {
    EXPECT_EQ(round2(100.005).dump(), "100.01");
    EXPECT_EQ(round2(-0.125).dump(), "-0.13");
    EXPECT_EQ(round2(1.005), Json(1.0));
    EXPECT_TRUE(round2(std::numeric_limits<double>::infinity()).is_null());
    EXPECT_TRUE(round2(std::nan("")).is_null());
}

TEST_F(ToolTest, WindowListCountsDistinctIdsAndKeepsTheLaterWindow) {
    auto later = window(1);
    later.title = "Nova";
    // Id 1 appears twice with different titles. The answer keeps all three rows, `count` is 2 for
    // ids 1 and 3, and the map keyed by id ends up with the last row's title.
    backend.windows = {window(1), window(3), later};
    auto answer = run("window.list");
    ASSERT_TRUE(answer);
    EXPECT_EQ((*answer)["windows"].size(), 3u);
    EXPECT_EQ((*answer)["count"], 2);
    EXPECT_EQ(executor.listed_windows().at(1).title, "Nova");
    EXPECT_FALSE((*answer)["windows"][0].contains("pid"));
    // Comparing the dump as text also pins the key order and the bounds being written as
    // floating-point numbers.
    EXPECT_EQ((*answer)["windows"][0].dump(),
              R"({"app":"Editor","available":true,"bounds":{"height":600.0,"width":800.0,"x":100.0,"y":200.0},)"
              R"("bundle_id":"org.gnome.Gedit","title":"Petição.txt","window_id":1})");
}

TEST_F(ToolTest, CaptureArgumentRefusals) {
    struct Case {
        Json args;
        std::string message;
    };
    // Several rows break more than one expectation, which fixes which refusal wins. A mode that is
    // not a string is handled as metadata, so mode 7 gets the metadata message about `window_id`.
    // A float such as 1.0 does not count as an integer id, and a pixel request without a scope is
    // treated as scope "window".
    const std::vector<Case> cases{
        {Json{{"mode", "video"}, {"window_id", 1}},
         "screen.capture aceita mode \"metadata\" ou \"pixels\"; 'video' não é um modo. Nenhum quadro é capturado."},
        {Json{{"window_id", 1.0}}, "screen.capture exige um window_id inteiro devolvido por window.list."},
        {Json{{"mode", 7}, {"window_id", "1"}}, "screen.capture exige um window_id inteiro devolvido por window.list."},
        {Json{{"mode", "pixels"}, {"window_id", 1}, {"ask", "   "}},
         "screen.capture com mode \"pixels\" exige ask (a pergunta que a perna visual responde com o quadro — o que "
         "localizar na tela)."},
        {Json{{"mode", "pixels"}, {"ask", "onde?"}, {"scope", "desk"}},
         "screen.capture mode \"pixels\" aceita scope \"window\" ou \"fullscreen\"; 'desk' não é um escopo."},
        {Json{{"mode", "pixels"}, {"ask", "onde?"}, {"window_id", 5.0}},
         "screen.capture mode \"pixels\" com scope \"window\" exige o window_id inteiro da janela concedida."},
        {Json{{"mode", "pixels"}, {"ask", "onde?"}, {"scope", "fullscreen"}},
         "A captura da tela inteira exige o pedido explícito «Ver a tela inteira» aprovado no card de autorização "
         "desta sessão — sem ele nenhum quadro de tela cheia sai do computador. Capture a janela concedida (scope "
         "«window») ou peça uma nova autorização."},
    };
    for (const auto& c : cases) {
        auto outcome = run("screen.capture", c.args);
        ASSERT_FALSE(outcome) << c.args.dump();
        EXPECT_EQ(outcome.error().message, c.message);
    }
    // Refused arguments must leave the budget of two frames whole.
    EXPECT_EQ(executor.frames_left(), 2u);
}

TEST_F(ToolTest, MetadataAnswersFreshOrRecordedUnavailableWindow) {
    EXPECT_EQ((*run("screen.capture", Json{{"window_id", 1}}))["available"], true);
    // With the window gone from the backend, the answer comes from the entry recorded at set-up,
    // marked unavailable. The recorded list is not replaced by the empty listing, hence the size
    // of 2 below.
    backend.windows = {};
    auto gone = run("screen.capture", Json{{"mode", 7}, {"window_id", 1}});
    ASSERT_TRUE(gone);
    EXPECT_EQ((*gone)["available"], false);
    EXPECT_EQ((*gone)["window_id"], 1);
    EXPECT_EQ(executor.frames_left(), 2u);
    EXPECT_EQ(executor.listed_windows().size(), 2u);
}

TEST_F(ToolTest, PixelCaptureSpendsBudgetAndRecordsTheFrame) {
    auto answer = run("screen.capture", Json{{"mode", "pixels"}, {"window_id", 1}, {"ask", "  botão  "}});
    ASSERT_TRUE(answer);
    EXPECT_EQ((*answer)["ask"], "  botão  ");
    // The base64 text decodes to the eight bytes of "JPEGDATA", the same eight that `bytes`
    // reports.
    EXPECT_EQ((*answer)["data_url"], "data:image/jpeg;base64,SlBFR0RBVEE=");
    EXPECT_EQ((*answer)["frames_left"], 1);
    EXPECT_EQ((*answer)["bytes"], 8);
    EXPECT_EQ((*answer)["image_space"], (Json{{"height", 1200}, {"width", 1600}}));
    // The length is in UTF-8 bytes, so an accented letter in the note counts as two.
    EXPECT_EQ((*answer)["note"].get<std::string>().size(), 267u);
    ASSERT_TRUE(executor.last_pixel_frame());
    EXPECT_EQ(executor.last_pixel_frame()->image_width, 1600u);

    // This failure comes after the frame has been charged: the budget goes from 1 to 0 although no
    // image was returned. It stays set for the next call, whose `vision_budget` code shows that
    // the budget is checked before a capture is attempted.
    backend.capture_failure = BridgeFailure{"capture_unavailable", "sem imagem"};
    expect_failure(run("screen.capture", Json{{"mode", "pixels"}, {"window_id", 1}, {"ask", "x"}}),
                   "capture_unavailable", "sem imagem");
    EXPECT_EQ(executor.frames_left(), 0u);
    EXPECT_TRUE(executor.last_pixel_frame()); // a failed capture leaves the last frame
    expect_failure(run("screen.capture", Json{{"mode", "pixels"}, {"window_id", 1}, {"ask", "x"}}), "vision_budget",
                   "O orçamento de quadros de visão da sessão esgotou — nenhuma captura de pixels é executada. Use os "
                   "alvos já localizados pelos quadros anteriores, aja pela árvore semântica (`find_element`) ou peça "
                   "uma nova sessão ao advogado.");
}

// The window listing is refreshed before a frame is charged, so both failures leave two frames. A
// failed listing keeps the old record of two windows, while a successful one replaces it even when
// the requested window is missing, leaving one.
TEST_F(ToolTest, PixelCaptureOfAVanishedWindowOrFailedListingSpendsNothing) {
    backend.listing_failure = BridgeFailure{"setup_timeout", "tempo"};
    expect_failure(run("screen.capture", Json{{"mode", "pixels"}, {"window_id", 1}, {"ask", "x"}}), "setup_timeout",
                   "tempo");
    EXPECT_EQ(executor.listed_windows().size(), 2u);
    backend.listing_failure.reset();
    backend.windows = {window(2)};
    expect_failure(run("screen.capture", Json{{"mode", "pixels"}, {"window_id", 1}, {"ask", "x"}}), "target_gone",
                   "A janela 1 desapareceu entre a concessão e a captura de pixels; nenhum quadro é enviado.");
    EXPECT_EQ(executor.frames_left(), 2u);
    EXPECT_EQ(executor.listed_windows().size(), 1u);
}

TEST_F(ToolTest, FullscreenCaptureLeavesNoPixelFrame) {
    ASSERT_TRUE(run("session.update", Json{{"scope", {{"window_ids", {1}}, {"fullscreen", true}}}}));
    // A window capture first, so that there is a recorded frame for the fullscreen capture to
    // clear.
    ASSERT_TRUE(run("screen.capture", Json{{"mode", "pixels"}, {"window_id", 1}, {"ask", "x"}}));
    auto full = run("screen.capture", Json{{"mode", "pixels"}, {"scope", "fullscreen"}, {"ask", "x"}});
    ASSERT_TRUE(full);
    EXPECT_TRUE((*full)["window_id"].is_null());
    EXPECT_FALSE(executor.last_pixel_frame());
    // One byte over the 1.2 MB limit quoted in the message.
    backend.pixels.jpeg.assign(1'200'001, 'j');
    expect_failure(run("screen.capture", Json{{"mode", "pixels"}, {"scope", "fullscreen"}, {"ask", "x"}}),
                   "frame_too_large",
                   "O quadro não coube no orçamento declarado da perna visual (lado maior ≤ 1280 px, JPEG qualidade 80, "
                   "≤ 1,2 MB na escada de redução) — nada viajou pelo canal. Reduza a janela ou capture apenas a "
                   "janela-alvo em vez da tela inteira.");
    // The oversized image is still in place, so getting `forbidden_target` shows that the session
    // is checked before the frame size.
    ASSERT_TRUE(run("session.stop"));
    expect_failure(run("screen.capture", Json{{"mode", "pixels"}, {"scope", "fullscreen"}, {"ask", "x"}}),
                   "forbidden_target",
                   "Nenhuma sessão de Computer Use foi concedida neste computador; a tela inteira nunca é capturada sem "
                   "sessão.");
}

TEST(Folding, CaseAndLatinAccents) {
    struct Case {
        std::string text;
        std::string folded;
    };
    // Precomposed Latin letters lose their accent, but æ, ø, ð and þ are letters of their own and
    // stay. A separate combining accent is kept, so "e" followed by U+0301 does not fold to plain
    // "e". Lowering İ yields an "i" plus a combining dot, which stays for the same reason.
    for (const auto& c : std::vector<Case>{{"AÇÃO", "acao"},
                                           {"ação", "acao"},
                                           {"Æsop", "æsop"},
                                           {"Petição ÑÝÿ", "peticao nyy"},
                                           {"e\xCC\x81", "e\xCC\x81"},
                                           {"ØÐÞ÷", "øðþ÷"},
                                           {"İ", "i\xCC\x87"}})
        EXPECT_EQ(fold_text(c.text), c.folded) << c.text;
}

TEST(Folding, FullUnicodeLowerCaseBeyondLatinOne) {
    struct Case {
        const char* script;
        std::string text;
        std::string folded;
    };
    // Accents outside Latin are kept, and a capital sigma at the end of a word becomes ς rather
    // than σ. An invalid byte turns into U+FFFD. Its literal is split in two because the hex
    // escape would otherwise take in the following B.
    for (const auto& c : std::vector<Case>{{"accented Greek capitals", "ΆΈΉΊΌΎΏ", "άέήίόύώ"},
                                           {"Greek final sigma", "ΟΔΟΣ ΣΟΦΟΣ", "οδος σοφος"},
                                           {"Latin Extended-B", "ǄǇƁƏȺɃ", "ǆǉɓəⱥƀ"},
                                           {"Armenian", "ԱԲԳ Հայաստան", "աբգ հայաստան"},
                                           {"Cyrillic", "ЀЯѠҐӀ", "ѐяѡґӏ"},
                                           {"fullwidth", "ＡＢＣ１", "ａｂｃ１"},
                                           {"ill-formed bytes", "A\xFF" "B", "a\xEF\xBF\xBD" "b"}})
        EXPECT_EQ(fold_text(c.text), c.folded) << c.script;
}

TEST_F(ToolTest, FindElementMatchesAndNumbersReferences) {
    // The query is trimmed and folded to "acao", which matches the button's title and the last
    // element's value. The answer leaves that value out even though it caused the match.
    ax.tree = {
        CapturedElement{"AXWindow", "Editor"},
        CapturedElement{"AXButton", "Ação"},
        CapturedElement{"AXSecureTextField", std::nullopt, std::nullopt, std::nullopt, 0, {}, true},
        CapturedElement{"AXTextField", std::nullopt, "campo", "acao no valor"},
    };
    auto found = run("find_element", Json{{"window_id", 1}, {"query", " AÇÃO "}});
    ASSERT_TRUE(found);
    EXPECT_EQ((*found)["count"], 2);
    EXPECT_EQ((*found)["refs"][0]["element_ref"], 1);
    EXPECT_EQ((*found)["refs"][1]["element_ref"], 2);
    EXPECT_EQ((*found)["query"], " AÇÃO ");
    EXPECT_FALSE((*found)["refs"][1].contains("value"));
    EXPECT_EQ(ax.captures.at(0).limit, 2000u);
    EXPECT_EQ(ax.captures.at(0).pid, 4242);
    EXPECT_EQ(ax.live.size(), 2u);

    // This matches on the role. Numbering continues at 3 instead of restarting, so an old
    // reference cannot come to mean a different element, and the new search replaces the earlier
    // references.
    auto secure = run("find_element", Json{{"window_id", 1}, {"query", "secure"}});
    ASSERT_TRUE(secure);
    EXPECT_EQ((*secure)["count"], 1);
    EXPECT_EQ((*secure)["refs"][0]["element_ref"], 3);
    ASSERT_TRUE(executor.element_refs().at(3).secure);

    ax.capture_failure = BridgeFailure{"forbidden_target", "sem janela AX"};
    EXPECT_FALSE(run("find_element", Json{{"window_id", 1}, {"query", "x"}}));
    EXPECT_EQ(executor.element_refs().size(), 1u); // a failed capture keeps the earlier references
}

TEST_F(ToolTest, FindElementTruncatesAtForty) {
    // Exactly 40 matches is a complete answer; only the 41st makes it truncated.
    for (int total : {40, 41}) {
        ax.tree.assign(total, CapturedElement{"AXButton"});
        auto found = run("find_element", Json{{"window_id", 1}, {"query", "button"}});
        ASSERT_TRUE(found);
        EXPECT_EQ((*found)["count"], 40);
        EXPECT_EQ((*found)["truncated"], total == 41);
    }
    // Two searches held 40 elements each, so 40 live ones means the first set was released and the
    // extra match was not kept.
    EXPECT_EQ(ax.live.size(), 40u);
}

TEST_F(ToolTest, AWalkCutShortWithoutAMatchSaysTheSearchWasPartial) {
    ax.tree = {CapturedElement{"AXWindow", "Editor"}, CapturedElement{"AXButton", "Salvar"}};
    struct Case {
        bool cut;
        const char* query;
        int count;
        bool partial;
    };
    // A cut walk is reported as partial only when nothing matched. With a match, or with a
    // complete walk, the key is absent rather than false.
    for (const auto& c : {Case{true, "imprimir", 0, true}, Case{true, "salvar", 1, false}, Case{false, "imprimir", 0, false}}) {
        ax.walk_cut = c.cut;
        auto found = run("find_element", Json{{"window_id", 1}, {"query", c.query}});
        ASSERT_TRUE(found) << c.query;
        EXPECT_EQ((*found)["count"], c.count) << c.query;
        std::vector<std::string> keys;
        for (const auto& [key, value] : found->items()) keys.push_back(key);
        std::vector<std::string> expected{"count", "note", "query", "refs", "truncated", "window_id"};
        // Keys come out sorted, so "partial" belongs between "note" and "query", at index 2.
        if (c.partial) expected.insert(expected.begin() + 2, "partial");
        EXPECT_EQ(keys, expected) << c.query << " cut " << c.cut;
        if (c.partial) {
            EXPECT_EQ((*found)["partial"], true);
        }
    }
}

// The last row differs from the granted app only in letter case, so bundle ids are compared
// exactly.
TEST_F(ToolTest, ElementToolRefusals) {
    const std::vector<std::tuple<std::string, Json, std::string, std::string>> cases{
        {"find_element", Json{{"query", "x"}}, "invalid_arguments", "window_id é obrigatório e deve ser um inteiro."},
        {"find_element", Json{{"window_id", 1}, {"query", " "}}, "invalid_arguments",
         "find_element exige window_id e query (texto não vazio a procurar na árvore de acessibilidade da janela)."},
        {"find_element", Json{{"window_id", 2}, {"query", "x"}}, "target_gone",
         "A janela 2 não tem app dono identificável (pid indisponível); a árvore de acessibilidade não pode ser lida "
         "dela."},
        {"window.focus", Json{{"window_id", "1"}}, "invalid_arguments", "window_id é obrigatório e deve ser um inteiro."},
        {"application.open", Json{{"bundle_id", "  "}}, "invalid_arguments",
         "application.open exige bundle_id (o identificador do app dono de uma janela concedida nesta sessão)."},
        {"application.open", Json{{"bundle_id", "ORG.GNOME.GEDIT"}}, "outside_scope",
         "O app 'ORG.GNOME.GEDIT' não é dono de nenhuma janela concedida nesta sessão; abrir um app fora do escopo "
         "exige um novo pedido de autorização (card), não esta ferramenta."},
    };
    for (const auto& [tool, args, code, message] : cases) expect_failure(run(tool, args), code, message);
}

TEST_F(ToolTest, FocusAndOpen) {
    backend.state = ActionState{"AXTextField", std::nullopt, std::nullopt};
    auto focused = run("window.focus", Json{{"window_id", 1}});
    ASSERT_TRUE(focused);
    EXPECT_EQ(focused->dump(), R"({"focused":{"role":"AXTextField","title":null},"raised":true,"window_id":1})");
    // The padding is trimmed before the id is compared with the granted windows, and the trimmed
    // form is what the backend receives.
    auto opened = run("application.open", Json{{"bundle_id", " org.gnome.Gedit "}});
    ASSERT_TRUE(opened);
    EXPECT_EQ(*opened, (Json{{"bundle_id", "org.gnome.Gedit"}, {"status", "opened"}}));
    EXPECT_EQ(backend.calls.back().text, "org.gnome.Gedit");
}

} // namespace
} // namespace norvalesk::gate::computer
