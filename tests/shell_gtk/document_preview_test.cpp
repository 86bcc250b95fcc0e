/*
 * Runs the shell's window against small HTTP servers on loopback and checks which of their
 * addresses a page may frame, show as an image, navigate to or reach by socket. Each test fills a
 * Scenario whose body gets the running application, waits for index.html and then acts through
 * scripts evaluated in the page. Results are read from two sides: what the page reports and what
 * the server saw requested. Servers and recorders are declared before the Scenario because its
 * callbacks hold them by reference.
 */
#include "harness.hpp"
#include "loopback_http.hpp"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdio>

namespace norvalesk::testing {
namespace {

// One page, a solid red square: the viewer's rendering then shows in the view's pixels.
std::string red_page_pdf() {
    const std::string content = "1 0 0 rg 0 0 200 200 re f\n";
    // Position decides the object number: index 0 is written as "1 0 obj", so the references 2 0
    // R, 3 0 R and 4 0 R and the trailer's /Root 1 0 R hold only in this order.
    const std::string objects[] = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R /Resources << >> >>",
        "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "endstream",
    };
    std::string pdf = "%PDF-1.4\n";
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < std::size(objects); ++i) {
        // Taken before the object is appended, so it points at the object's own "N 0 obj" line;
        // the first is 9, the length of the header line.
        offsets.push_back(pdf.size());
        pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    auto xref = pdf.size();
    pdf += "xref\n0 " + std::to_string(std::size(objects) + 1) + "\n0000000000 65535 f \n";
    for (auto offset : offsets) {
        char entry[24];
        // Cross-reference entries have a fixed size of 20 bytes: 10 digits, a space, 5 digits, a
        // space, the n, a space and a newline. The first object gives "0000000009 00000 n ".
        std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", offset);
        pdf += entry;
    }
    pdf += "trailer\n<< /Size " + std::to_string(std::size(objects) + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return pdf;
}

// The view's pixels of the PDF's red; the test pages have none of their own.
long red_pixels(shell::gtk::GtkShellWindow& window) {
    struct Outcome {
        bool done = false;
        cairo_surface_t* surface = nullptr;
    } outcome;
    webkit_web_view_get_snapshot(
        window.web_view()->view(), WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
        [](GObject* view, GAsyncResult* result, gpointer data) {
            auto& outcome = *static_cast<Outcome*>(data);
            // A failed snapshot leaves the surface null, yet done is still set, so the wait below
            // ends either way.
            outcome.surface = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(view), result, nullptr);
            outcome.done = true;
        },
        &outcome);
    // The callback owns `outcome` until it has run.
    pump_until([&] { return outcome.done; }, 60s);
    if (!outcome.surface) return 0;
    cairo_surface_flush(outcome.surface);
    const int width = cairo_image_surface_get_width(outcome.surface);
    const int height = cairo_image_surface_get_height(outcome.surface);
    // Rows may be padded beyond width * 4 bytes, so a row is found by stride, not by width.
    const int stride = cairo_image_surface_get_stride(outcome.surface);
    const unsigned char* data = cairo_image_surface_get_data(outcome.surface);
    long red = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const unsigned char* pixel = data + y * stride + x * 4; // native-endian ARGB: B, G, R, A
            if (pixel[2] > 200 && pixel[1] < 60 && pixel[0] < 60) ++red;
        }
    cairo_surface_destroy(outcome.surface);
    return red;
}

// What the preview puts in the page: a sandboxed frame on the signed address, set by the page's own
// script, as a click on a document in the list would (an evaluation counts as a gesture).
std::string add_preview_frame(const std::string& address) {
    // Dumping the address as JSON yields a quoted and escaped string literal for the script. The
    // frame goes first in the body because red_pixels sees only the visible region of the view.
    return "const frame = document.createElement('iframe');"
           "frame.setAttribute('sandbox', 'allow-scripts allow-same-origin');"
           "frame.style.cssText = 'width: 400px; height: 400px; border: 0';"
           "frame.src = " + Json(address).dump() + ";"
           "document.body.prepend(frame); return true;";
}

// An http address on loopback where nothing answers: the port stays bound, never listened on.
std::string unused_loopback_address() {
    // One socket per process, created on the first call and kept open, so repeated calls name the
    // same port and it stays taken between them.
    static const int holder = [] {
        int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // The port is left at zero, which lets the kernel choose a free one; getsockname below
        // reads the choice back in network byte order, hence ntohs.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        return fd;
    }();
    sockaddr_in address{};
    socklen_t length = sizeof address;
    ::getsockname(holder, reinterpret_cast<sockaddr*>(&address), &length);
    return "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/doc.pdf?sig=nobody";
}

const char* const watch_violations = R"(
  window.violations = [];
  if (!window.watching)
    document.addEventListener('securitypolicyviolation', (e) => window.violations.push(e.effectiveDirective));
  window.watching = true;
  return true;)";

TEST(DocumentPreview, APdfOnAStorageAddressShowsInItsFrameAndTheViewStaysHome) {
    LoopbackHttp storage({{"/doc.pdf", {"application/pdf", red_page_pdf()}}});
    std::vector<std::string> browser;
    Scenario scenario;
    scenario.first_page = "index.html";
    scenario.options.open_in_system_browser = [&](const std::string& address) { browser.push_back(address); };
    scenario.body = [&](shell::gtk::GtkApplication& app) {
        auto main = app.gtk_window("main");
        ASSERT_TRUE(wait_for_page(*main, "/index.html"));
        ASSERT_EQ(red_pixels(*main), 0);
        ASSERT_TRUE(evaluate(*main, add_preview_frame(storage.origin() + "/doc.pdf?sig=frame")));
        // A frame of 400 by 400 has 160000 CSS pixels, so the 10000 asked for leaves room for
        // whatever else the viewer draws. Each poll takes a new snapshot.
        EXPECT_TRUE(pump_until([&] { return red_pixels(*main) > 10000; }, 20s))
            << "the engine's PDF viewer drew nothing";
        EXPECT_TRUE(storage.was_requested("/doc.pdf?sig=frame"));

        // Storage addresses pass the navigation step in the main frame too (it cannot tell frames apart):
        // the response step stops them, and one that fails before answering leaves no error page.
        const std::string attempts[] = {storage.origin() + "/doc.pdf?sig=main", unused_loopback_address()};
        // Main-frame loads started and ended: the view's address shows only committed ones.
        struct Loads {
            int started = 0;
            int finished = 0;
        } loads;
        // The unary plus turns the lambda into a function pointer, which G_CALLBACK can cast. The
        // handler writes to the local loads, which is why it is disconnected after the attempts.
        auto watch = g_signal_connect(main->web_view()->view(), "load-changed",
                                      G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
                                          auto& loads = *static_cast<Loads*>(data);
                                          if (event == WEBKIT_LOAD_STARTED) ++loads.started;
                                          if (event == WEBKIT_LOAD_FINISHED) ++loads.finished;
                                      }),
                                      &loads);
        for (const auto& address : attempts) {
            // The counters run on across attempts, so each one is judged against its own starting
            // values: after a first load of 1 and 1, the second waits for both to pass 1.
            auto before = loads;
            // The marker lives on the current window object, so a reload of index.html would lose
            // it although the URL would look the same.
            ASSERT_TRUE(evaluate(*main, "window.stillHere = true; location.href = " + Json(address).dump() + ";"
                                        "return true;"));
            // The URL is already the expected one before the navigation starts, so checking it
            // without waiting for a start and an end would prove nothing.
            EXPECT_TRUE(pump_until([&] { return loads.started > before.started && loads.finished > before.finished; }))
                << address;
            EXPECT_EQ(main->url(), "norvalesk://localhost/index.html") << address;
            auto same_page = evaluate(*main, "return window.stillHere === true && !!window.__NORVALESK__;");
            EXPECT_EQ(same_page.value_or(Json()), true) << address;
        }
        g_signal_handler_disconnect(main->web_view()->view(), watch);
        EXPECT_TRUE(storage.was_requested("/doc.pdf?sig=main"));
        // The streamed message is evaluated only when the check fails, so front() is not reached
        // on an empty vector.
        EXPECT_TRUE(browser.empty()) << browser.front();
    };
    auto status = scenario.run();
    ASSERT_TRUE(status) << status.error();
    ASSERT_FALSE(scenario.timed_out);
}

TEST(DocumentPreview, OnlyTheWorkspacePageFramesOrShowsStorageAddresses) {
    struct Case {
        const char* page;
        const char* host;
        bool frame;
        bool image;
    };
    // Cases for one page stand together, so the page changes once, before the third. Both hosts
    // reach the same server, but a policy compares host names as written, so they count as
    // different sources.
    const Case cases[] = {
        {"/index.html", "127.0.0.1", true, true},
        {"/index.html", "localhost", true, true},
        // The other pages keep their policy: no frames, images from the recordings' host only.
        {"/login.html", "127.0.0.1", false, true},
        {"/login.html", "localhost", false, false},
    };
    const char* picture = R"(<svg xmlns="http://www.w3.org/2000/svg" width="2" height="2"/>)";
    LoopbackHttp storage({{"/doc.pdf", {"application/pdf", red_page_pdf()}},
                          {"/picture.svg", {"image/svg+xml", picture}}});
    Scenario scenario;
    scenario.first_page = "index.html";
    scenario.body = [&](shell::gtk::GtkApplication& app) {
        auto main = app.gtk_window("main");
        ASSERT_TRUE(wait_for_page(*main, "/index.html"));
        int n = 0;
        for (const auto& c : cases) {
            auto label = std::string(c.page) + " " + c.host;
            if (!main->url().ends_with(c.page)) {
                ASSERT_TRUE(evaluate(*main, std::string("location.href = '") + c.page + "'; return true;")) << label;
                ASSERT_TRUE(wait_for_page(*main, c.page)) << label;
            }
            ASSERT_TRUE(evaluate(*main, watch_violations)) << label;
            auto origin = "http://" + std::string(c.host) + ":" + std::to_string(storage.port());

            // A number of its own per case keeps an earlier case's request from answering for this
            // one.
            auto frame_target = "/doc.pdf?case=" + std::to_string(++n);
            ASSERT_TRUE(evaluate(*main, add_preview_frame(origin + frame_target))) << label;
            // Ends on either outcome, the request arriving or the policy reporting a block, so a
            // refused frame need not run into the time limit.
            ASSERT_TRUE(pump_until([&] {
                return storage.was_requested(frame_target) ||
                       !evaluate(*main, "return window.violations;").value_or(Json::array()).empty();
            })) << label;
            EXPECT_EQ(storage.was_requested(frame_target), c.frame) << label;

            auto picture_address = Json(origin + "/picture.svg?case=" + std::to_string(n)).dump();
            auto image = evaluate(*main, "return await new Promise((resolve) => { const image = new Image();"
                                         "image.onload = () => resolve('shown');"
                                         "image.onerror = () => resolve('refused');"
                                         "image.src = " + picture_address + "; });");
            EXPECT_EQ(image.value_or(Json()), c.image ? "shown" : "refused") << label;
            Json violations = Json::array();
            if (!c.frame) violations.push_back("frame-src");
            if (!c.image) violations.push_back("img-src");
            EXPECT_EQ(evaluate(*main, "return window.violations;").value_or(Json()), violations) << label;
        }
    };
    auto status = scenario.run();
    ASSERT_TRUE(status) << status.error();
    ASSERT_FALSE(scenario.timed_out);
}

TEST(DocumentPreview, FramesInsideThePreviewLoadOnlyStorageAddresses) {
    // The preview's document frames the addresses in its fragment and reports what each frame holds.
    const char* nesting = R"(<!doctype html><body><script>
      const frames = JSON.parse(decodeURIComponent(location.hash.slice(1))).map((src) => {
        const frame = document.createElement('iframe');
        frame.src = src;
        document.body.append(frame);
        return frame;
      });
      const holds = (frame) => {
        try { return frame.contentDocument ? frame.contentDocument.URL : 'elsewhere'; } catch { return 'elsewhere'; }
      };
      setInterval(() => parent.postMessage(frames.map(holds), '*'), 50);
    </script></body>)";
    LoopbackHttp storage({{"/nesting.html", {"text/html", nesting}}, {"/inner.html", {"text/html", "inner"}}});
    struct Case {
        std::string address;
        std::string holds; // "about:blank" when refused; a refused load leaves the frame's first document
    };
    // The order carries through: the addresses go into the fragment, the preview's frames and its
    // report by index, so held()[i] belongs to cases[i]. The allowed one stands first because the
    // wait below polls index 0.
    const Case cases[] = {
        {storage.origin() + "/inner.html", storage.origin() + "/inner.html"},
        {"data:text/html,<p>framed</p>", "about:blank"},
        {"norvalesk://localhost/gate.html", "about:blank"},
    };
    Json addresses = Json::array();
    for (const auto& c : cases) addresses.push_back(c.address);
    std::vector<std::string> browser;
    Scenario scenario;
    scenario.first_page = "index.html";
    scenario.options.open_in_system_browser = [&](const std::string& address) { browser.push_back(address); };
    scenario.body = [&](shell::gtk::GtkApplication& app) {
        auto main = app.gtk_window("main");
        ASSERT_TRUE(wait_for_page(*main, "/index.html"));
        ASSERT_TRUE(evaluate(*main, "window.held = null; addEventListener('message', (e) => { window.held = e.data; });"
                                    "return true;"));
        // Escapes quotes, slashes and the like in the JSON so that it survives as a fragment;
        // decodeURIComponent in the preview undoes it. The returned string is the caller's to
        // free.
        gchar* fragment = g_uri_escape_string(addresses.dump().c_str(), nullptr, FALSE);
        ASSERT_TRUE(evaluate(*main, add_preview_frame(storage.origin() + "/nesting.html#" + fragment)));
        g_free(fragment);
        auto held = [&] { return evaluate(*main, "return window.held;").value_or(Json()); };
        // The value is null until the first message comes, so the array check must stand before
        // the indexing.
        ASSERT_TRUE(pump_until([&] { return held().is_array() && held()[0] == cases[0].holds; })) << held().dump();
        // The refused ones were decided before the allowed one had loaded; a little longer shows they stay.
        pump_for(300ms);
        // Read once, because the preview posts a new report every 50 ms and all cases should be
        // compared within the same one.
        auto final_state = held();
        for (std::size_t i = 0; i < std::size(cases); ++i)
            EXPECT_EQ(final_state[i], cases[i].holds) << cases[i].address;
        EXPECT_TRUE(browser.empty()) << browser.front();
        EXPECT_EQ(main->url(), "norvalesk://localhost/index.html");
    };
    auto status = scenario.run();
    ASSERT_TRUE(status) << status.error();
    ASSERT_FALSE(scenario.timed_out);
}

TEST(DocumentPreview, TheChatSocketReachesALoopbackService) {
    LoopbackHttp service({{"/socket.io/", {"websocket", ""}}});
    Scenario scenario;
    scenario.first_page = "index.html";
    scenario.body = [&](shell::gtk::GtkApplication& app) {
        auto main = app.gtk_window("main");
        ASSERT_TRUE(wait_for_page(*main, "/index.html"));
        auto address = "ws://127.0.0.1:" + std::to_string(service.port()) + "/socket.io/?EIO=4&transport=websocket";
        // A promise settles once, so whichever handler fires first decides the answer; handling
        // the error too lets a refused socket report itself instead of leaving the evaluation
        // waiting.
        auto answer = evaluate(*main, "return await new Promise((resolve) => {"
                                      "const socket = new WebSocket(" + Json(address).dump() + ");"
                                      "socket.onopen = () => { socket.close(); resolve('open'); };"
                                      "socket.onerror = () => resolve('failed'); });");
        EXPECT_EQ(answer.value_or(Json()), "open");
    };
    auto status = scenario.run();
    ASSERT_TRUE(status) << status.error();
    ASSERT_FALSE(scenario.timed_out);
}

} // namespace
} // namespace norvalesk::testing
