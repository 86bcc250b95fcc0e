#include "shell/gtk/navigation_policy.hpp"

#include <gtest/gtest.h>

namespace norvalesk::shell::gtk {
namespace {

TEST(OwnOrigin, OnlyTheAppSchemeOnLocalhostCounts) {
    struct Case {
        const char* uri;
        bool own;
    };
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

TEST(OwnBlob, OnlyBlobsOfTheAppsOriginCount) {
    struct Case {
        const char* uri;
        bool own;
    };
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

TEST(NavigationPolicy, ViewsStayHomeFramesLoadStorageAndOnlyAskedForHttpsLeaves) {
    using enum NavigationVerdict;
    constexpr auto same = NavigationKind::SameView;
    constexpr auto popup = NavigationKind::NewWindow;
    constexpr auto user = NavigationTrigger::User;
    constexpr auto script = NavigationTrigger::Script;
    constexpr auto link = NavigationCause::LinkClick;
    constexpr auto other = NavigationCause::Other;
    constexpr const char* none = "";
    constexpr const char* page = "norvalesk://localhost/index.html";
    constexpr const char* frame = "http://127.0.0.1:4010/";
    struct Case {
        NavigationRequest request;
        NavigationVerdict verdict;
    };
    const Case table[] = {
        {{"norvalesk://localhost/index.html", same, script, other, none}, Allow},
        {{"norvalesk://localhost/index.html", same, user, link, page}, Allow},
        // A second view is never made, not even for the app's own pages.
        {{"norvalesk://localhost/gate.html", popup, user, link, none}, Refuse},
        // The main page's links and target=_blank links leave for the browser.
        {{"https://example.com/help", same, user, link, none}, OpenInSystemBrowser},
        {{"https://example.com/help", same, user, link, page}, OpenInSystemBrowser},
        {{"https://example.com/help", popup, user, link, none}, OpenInSystemBrowser},
        {{"https://example.com/help", popup, user, other, none}, OpenInSystemBrowser},
        // Scripts cannot send the person to the browser on their own.
        {{"https://example.com/help", popup, script, other, none}, Refuse},
        {{"https://example.com/help", popup, script, link, none}, Refuse},
        // A frame's own address, set by its page, even from a click: it loads there, never in the browser.
        {{"https://storage.example.com/a.pdf?sig=1", same, script, other, none}, LoadInFrame},
        {{"https://storage.example.com/a.pdf?sig=1", same, user, other, page}, LoadInFrame},
        {{"http://127.0.0.1:4010/a.pdf?sig=1", same, user, other, page}, LoadInFrame},
        {{"http://localhost:4010/a.pdf", same, script, other, none}, LoadInFrame},
        {{"http://[::1]:4010/a.pdf", same, script, other, none}, LoadInFrame},
        // A link a frame's document followed stays in that frame, and its popups are refused.
        {{"https://example.com/next", same, user, link, frame}, LoadInFrame},
        {{"https://example.com/next", same, user, link, "https://storage.example.com/"}, LoadInFrame},
        {{"https://example.com/next", popup, user, link, frame}, Refuse},
        {{"https://example.com/next", same, script, link, none}, LoadInFrame},
        // Clear text off loopback, other schemes, and malformed addresses are refused everywhere.
        {{"http://example.com/", same, user, link, none}, Refuse},
        {{"http://example.com/", same, script, other, frame}, Refuse},
        {{"http://127.0.0.1:4010/a.pdf", popup, user, link, none}, Refuse},
        {{"https:///no-host", same, user, link, none}, Refuse},
        {{"HTTPS://example.com/", same, user, link, none}, Refuse},
        {{"file:///etc/passwd", same, user, link, none}, Refuse},
        {{"file:///etc/passwd", same, script, other, frame}, Refuse},
        {{"about:blank", same, script, other, none}, Refuse},
        {{"data:text/html,hi", same, user, link, none}, Refuse},
        {{"data:text/html,hi", same, script, other, frame}, Refuse},
        {{"blob:http://127.0.0.1:4010/1f2e", same, script, other, frame}, Refuse},
        // The page saves its own blobs, with or without a gesture; nobody else does, and never in a popup.
        {{"blob:norvalesk://localhost/1f2e", same, script, link, none}, Download},
        {{"blob:norvalesk://localhost/1f2e", same, script, link, page}, Download},
        {{"blob:norvalesk://localhost/1f2e", same, user, link, page}, Download},
        {{"blob:norvalesk://localhost/1f2e", same, script, link, frame}, Refuse},
        {{"blob:norvalesk://localhost/1f2e", popup, user, link, page}, Refuse},
        {{"blob:http://127.0.0.1:4010/1f2e", same, user, link, page}, Refuse},
        {{"blob:https://storage.example.com/1f2e", same, script, link, none}, Refuse},
        {{"blob:norvalesk://localhost.evil.example/1f2e", same, script, link, none}, Refuse},
        {{"javascript:alert(1)", same, user, link, none}, Refuse},
        {{"norvalesk://localhost.evil.example/", same, user, link, none}, Refuse},
        {{"mailto:someone@example.com", same, user, link, none}, Refuse},
    };
    for (const auto& c : table)
        EXPECT_EQ(decide_navigation(c.request), c.verdict)
            << c.request.uri << " kind " << int(c.request.kind) << " trigger " << int(c.request.trigger) << " cause "
            << int(c.request.cause) << " referrer '" << c.request.referrer << "'";
}

TEST(ResponsePolicy, TheMainFrameShowsOnlyOwnPagesAndFramesNever) {
    using enum ResponseVerdict;
    struct Case {
        const char* uri;
        bool main_frame;
        bool can_show;
        ResponseVerdict verdict;
    };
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
