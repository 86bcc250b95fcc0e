/*
 * Checks the rules that decide where a web view may go, what it may show and what may be saved,
 * with plain strings and flags, so no window or network is needed. Most tests are tables of inputs
 * with the expected answer, run row by row through one policy function. The first ones cover the
 * address predicates: own origin, own blob, address fit for a frame. The later ones cover the
 * decisions taken on a navigation, a response and a download, where the same address gets
 * different answers depending on who asked and where it would appear. The rows marked false or
 * Refuse matter most, since many of them differ from an accepted address by a few characters.
 */
#include "shell/gtk/navigation_policy.hpp"

#include <gtest/gtest.h>

namespace norvalesk::shell::gtk {
namespace {

TEST(OwnOrigin, OnlyTheAppSchemeOnLocalhostCounts) {
    struct Case {
        const char* uri;
        bool own;
    };
    // A port or a user name makes a different origin even though the host is still localhost, and
    // the right host under https does not count either. The empty string is a valid input and
    // gives false.
    const Case cases[] = {
        {"norvalesk://localhost/login.html", true},
        {"norvalesk://localhost/", true},
        {"norvalesk://localhost", true},
        {"norvalesk://localhost?x=1", true},
        {"norvalesk://localhost#top", true},
        {"norvalesk://localhost.example.com/login.html", false},
        {"norvalesk://localhost:8080/login.html", false},
        {"norvalesk://user@localhost/login.html", false},
        {"norvalesk://other/login.html", false},
        {"https://localhost/login.html", false},
        {"about:blank", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(is_own_origin(c.uri), c.own) << c.uri;
}

// A blob address carries the origin that made it after "blob:", so the check is the origin test
// applied to the rest of the string, with the same care about where the host ends.
TEST(OwnBlob, OnlyBlobsOfTheAppsOriginCount) {
    struct Case {
        const char* uri;
        bool own;
    };
    // The uppercase "BLOB:" row fixes that the scheme is compared with case. The row with "blob:"
    // in the path shows that the word counts only at the start, and the bare "blob:" that an
    // origin has to follow.
    const Case cases[] = {
        {"blob:norvalesk://localhost/1f2e-44aa", true},
        {"blob:norvalesk://localhost.example/1f2e", false},
        {"blob:norvalesk://localhost:8080/1f2e", false},
        {"blob:http://127.0.0.1:4010/1f2e", false},
        {"blob:https://storage.example.com/1f2e", false},
        {"blob:null/1f2e", false},
        {"BLOB:norvalesk://localhost/1f2e", false},
        {"norvalesk://localhost/blob:x", false},
        {"blob:", false},
    };
    for (const auto& c : cases) EXPECT_EQ(is_own_blob(c.uri), c.own) << c.uri;
}

TEST(FrameAddress, HttpsOrClearTextOnLoopbackOnly) {
    struct Case {
        const char* uri;
        bool frame;
    };
    const Case cases[] = {
        {"https://storage.example.com/bucket/a.pdf?X-Signature=abc", true},
        {"https://storage.example.com", true},
        {"https://127.0.0.1:9000/a.pdf", true},
        {"http://127.0.0.1:4010/files/a.pdf?sig=1", true},
        {"http://127.0.0.1/a.pdf", true},
        {"http://127.0.0.2:4010/a.pdf", true},
        {"http://localhost:4010/a.pdf", true},
        {"http://localhost", true},
        {"http://[::1]:4010/a.pdf", true},
        {"http://[::1]", true},
        {"http://storage.example.com/a.pdf", false},
        {"http://localhost.example.com/a.pdf", false},
        {"http://127.0.0.1.example.com/a.pdf", false},
        {"http://127.0.0.1@example.com/a.pdf", false},
        {"http://user@127.0.0.1:4010/a.pdf", false},
        {"http://[::2]:4010/a.pdf", false},
        {"http://[::1/a.pdf", false},
        {"http://[::1]x/a.pdf", false},
        {"http://127.0.0.1:40a/a.pdf", false},
        {"http:///a.pdf", false},
        {"https:///a.pdf", false},
        {"https://?x", false},
        {"ws://127.0.0.1:4010/", false},
        {"file:///tmp/a.pdf", false},
        {"data:application/pdf;base64,JVBERi0=", false},
        {"blob:norvalesk://localhost/1f2e", false},
        {"about:blank", false},
        {"webkit-pdfjs-viewer://pdfjs/web/viewer.html", false},
        {"norvalesk://localhost/index.html", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(is_frame_address(c.uri), c.frame) << c.uri;
}

// Each row gives an address, the kind of navigation and the referrer. The referrer changes the
// outcome for blobs but not for https links, and a new window is refused whatever the address.
TEST(NavigationPolicy, ViewsStayHomeFramesLoadStorageAndNoNavigationReachesTheBrowser) {
    using enum NavigationVerdict;
    // Short names keep each row on one line. An empty referrer stands for a request that sent
    // none, and the table treats it like the page's own, as the paired rows with none and page
    // show.
    constexpr auto same = NavigationKind::SameView;
    constexpr auto popup = NavigationKind::NewWindow;
    constexpr const char* none = "";
    constexpr const char* page = "norvalesk://localhost/index.html";
    constexpr const char* frame = "http://127.0.0.1:4010/";
    struct Case {
        NavigationRequest request;
        NavigationVerdict verdict;
    };
    const Case table[] = {
        {{"norvalesk://localhost/index.html", same, none}, Allow},
        {{"norvalesk://localhost/index.html", same, page}, Allow},
        // A second view is never made, not even for the app's own pages.
        {{"norvalesk://localhost/gate.html", popup, none}, Refuse},
        // A link followed in the view, whichever frame followed it and whatever Referer it sent (a
        // frame's rel="noreferrer" link sends none, as the page's do), loads only where a frame can
        // show it; target=_blank and window.open make no window. The page's own links reach the
        // browser through the bridge.
        {{"https://example.com/help", same, none}, LoadInFrame},
        {{"https://example.com/help", same, page}, LoadInFrame},
        {{"https://example.com/next", same, frame}, LoadInFrame},
        {{"https://example.com/next", same, "https://storage.example.com/"}, LoadInFrame},
        {{"https://example.com/help", popup, none}, Refuse},
        {{"https://example.com/help", popup, page}, Refuse},
        {{"https://example.com/next", popup, frame}, Refuse},
        // A frame's own address, set by its page: it loads there.
        {{"https://storage.example.com/a.pdf?sig=1", same, none}, LoadInFrame},
        {{"https://storage.example.com/a.pdf?sig=1", same, page}, LoadInFrame},
        {{"http://127.0.0.1:4010/a.pdf?sig=1", same, page}, LoadInFrame},
        {{"http://localhost:4010/a.pdf", same, none}, LoadInFrame},
        {{"http://[::1]:4010/a.pdf", same, none}, LoadInFrame},
        // Clear text off loopback, other schemes, and malformed addresses are refused everywhere.
        {{"http://example.com/", same, none}, Refuse},
        {{"http://example.com/", same, frame}, Refuse},
        {{"http://127.0.0.1:4010/a.pdf", popup, none}, Refuse},
        {{"https:///no-host", same, none}, Refuse},
        {{"HTTPS://example.com/", same, none}, Refuse},
        {{"file:///etc/passwd", same, none}, Refuse},
        {{"file:///etc/passwd", same, frame}, Refuse},
        {{"about:blank", same, none}, Refuse},
        {{"data:text/html,hi", same, none}, Refuse},
        {{"data:text/html,hi", same, frame}, Refuse},
        {{"blob:http://127.0.0.1:4010/1f2e", same, frame}, Refuse},
        // The page saves its own blobs; nobody else does, and never in a popup.
        {{"blob:norvalesk://localhost/1f2e", same, none}, Download},
        {{"blob:norvalesk://localhost/1f2e", same, page}, Download},
        {{"blob:norvalesk://localhost/1f2e", same, frame}, Refuse},
        {{"blob:norvalesk://localhost/1f2e", popup, page}, Refuse},
        {{"blob:http://127.0.0.1:4010/1f2e", same, page}, Refuse},
        {{"blob:https://storage.example.com/1f2e", same, none}, Refuse},
        {{"blob:norvalesk://localhost.evil.example/1f2e", same, none}, Refuse},
        {{"javascript:alert(1)", same, none}, Refuse},
        {{"norvalesk://localhost.evil.example/", same, none}, Refuse},
        {{"mailto:someone@example.com", same, none}, Refuse},
    };
    // The message prints all three inputs, because many rows share an address and the address
    // alone would not tell which one failed. The kind is cast to int to make it printable.
    for (const auto& c : table)
        EXPECT_EQ(decide_navigation(c.request), c.verdict)
            << c.request.uri << " kind " << int(c.request.kind) << " referrer '" << c.request.referrer << "'";
}

// Stricter than the frame check: clear text is refused here even on loopback, and only the
// lowercase scheme is accepted.
TEST(BrowserAddress, OnlyHttpsWithAHost) {
    for (const char* uri : {"https://example.com/", "https://example.com", "https://127.0.0.1:8443/x?y#z"})
        EXPECT_TRUE(is_browser_address(uri)) << uri;
    for (const char* uri : {"http://example.com/", "https:///x", "https://", "HTTPS://example.com/", "mailto:a@b.c",
                            "norvalesk://localhost/index.html", "javascript:alert(1)", ""})
        EXPECT_FALSE(is_browser_address(uri)) << uri;
}

// The verdict depends on three things together: whose address it is, whether the main frame is
// loading it, and whether the view can display its type.
TEST(ResponsePolicy, TheMainFrameShowsOnlyOwnPagesAndFramesNever) {
    using enum ResponseVerdict;
    struct Case {
        const char* uri;
        bool main_frame;
        bool can_show;
        ResponseVerdict verdict;
    };
    // The storage PDF is refused in the main frame and shown in a subframe, while the app's
    // gate.html is refused in a subframe although it could be shown. An own blob in the main frame
    // is a Download whether or not it can be shown, so that test has to come before the one on
    // can_show.
    const Case cases[] = {
        {"norvalesk://localhost/index.html", true, true, Show},
        // What the page's own origin sends and cannot be shown is saved, and so are its blobs.
        {"norvalesk://localhost/app.bin", true, false, Download},
        {"blob:norvalesk://localhost/1f2e", true, true, Download},
        {"blob:norvalesk://localhost/1f2e", true, false, Download},
        {"blob:norvalesk://localhost/1f2e", false, false, Refuse},
        {"blob:http://127.0.0.1:4010/1f2e", true, false, Refuse},
        // Reached only past the navigation step, which cannot tell frames apart.
        {"https://storage.example.com/a.pdf", true, true, Refuse},
        {"http://127.0.0.1:4010/a.pdf", true, true, Refuse},
        {"https://storage.example.com/a.pdf", false, true, Show},
        {"http://127.0.0.1:4010/a.pdf", false, true, Show},
        {"webkit-pdfjs-viewer://pdfjs/web/viewer.html?file=", false, true, Show},
        // What cannot be shown would otherwise become a download.
        {"https://storage.example.com/a.docx", false, false, Refuse},
        // The app's pages are never framed, not even by a frame's own document.
        {"norvalesk://localhost/gate.html", false, true, Refuse},
    };
    for (const auto& c : cases)
        EXPECT_EQ(decide_response(c.uri, c.main_frame, c.can_show), c.verdict)
            << c.uri << " main " << c.main_frame << " can show " << c.can_show;
}

// Both the address and the referrer must pass: the address has to be the app's own page or blob,
// and the referrer has to be empty or the app's own.
TEST(DownloadPolicy, OnlyThePagesOwnFilesAreSaved) {
    struct Case {
        const char* uri;
        const char* referrer;
        bool accepted;
    };
    const Case cases[] = {
        {"blob:norvalesk://localhost/1f2e", "", true},
        {"blob:norvalesk://localhost/1f2e", "norvalesk://localhost/index.html", true},
        {"norvalesk://localhost/app.bin", "norvalesk://localhost/index.html", true},
        // A framed document's downloads, even of addresses it may load.
        {"http://127.0.0.1:4010/file.txt", "http://127.0.0.1:4010/frame.html", false},
        {"https://storage.example.com/a.docx", "", false},
        {"blob:norvalesk://localhost/1f2e", "https://storage.example.com/frame.html", false},
        {"norvalesk://localhost/app.bin", "http://127.0.0.1:4010/frame.html", false},
        {"blob:http://127.0.0.1:4010/1f2e", "", false},
        {"data:text/plain,oi", "", false},
        {"file:///etc/passwd", "", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(accepts_download(c.uri, c.referrer), c.accepted) << c.uri << " referrer '" << c.referrer << "'";
}

} // namespace
} // namespace norvalesk::shell::gtk
