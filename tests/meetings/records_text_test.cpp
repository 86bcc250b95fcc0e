/*
 * Holds json_text to the same bytes as building a tree with to_json and printing it with
 * dump_compact. The expected value comes from that second path, so no JSON literals are kept here,
 * and a change to key order, null handling or escaping in one path must be made in the other. Both
 * tests feed the same awkward strings through the record fields, first as a list of meetings and
 * then as one meeting's detail.
 */
#include "meetings/records_text.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace norvalesk::meetings {
namespace {

using namespace std::string_literals;

// Texts that exercise every escaping rule and the replacement of ill-formed UTF-8, at the start,
// middle and end of a value.
const std::vector<std::string> tricky_texts = {
    "",
    "Reunião com o cliente",
    "aspas \"duplas\" e \\barra\\ invertida",
    "\"", "\\", "\"\\\"",
    "linha\nnova\r\ttab\bbackspace\fform",
    "\x01\x02\x1f controle \x7f del",
    "nul \0 no meio"s,
    "日本語 · emoji 🎙️ · ç ã é",
    "\xe2\x80\xae invertido",
    "inválido \xff\xfe fim",
    "\xc0\xaf sobrelongo",
    "\xed\xa0\x80 surrogate",
    "cortado \xe6\x97",
    "\"antes\" \\ \xff depois \n",
    "\xf4\x90\x80\x80 além de U+10FFFF",
};

// The remainders of n choose which optional fields are set, so a run of n values mixes present and
// absent ones. For n = 6, origin and system_device hold the text, ended_at and case_id stay empty,
// and the duration is -6000.
MeetingRecord meeting_with(const std::string& text, std::size_t n) {
    MeetingRecord m;
    m.id = "5b0e8f4c-1d2a-4c3b-9e7f-" + std::to_string(n);
    m.title = text;
    m.origin = n % 2 ? "live-panel" : text;
    m.status = "recorded";
    m.started_at = "2026-03-12T14:00:00Z";
    if (n % 3 != 0) m.ended_at = text + "Z";
    // The cast comes before the minus because n is unsigned and negating it directly would wrap.
    m.duration_ms = n % 4 == 0 ? std::numeric_limits<std::int64_t>::max() : -static_cast<std::int64_t>(n) * 1000;
    m.audio_path = "/home/ana/.local/share/audio/" + text + ".wav";
    m.mic_device = text;
    if (n % 2 == 0) m.system_device = text;
    if (n % 3 == 1) m.case_id = text;
    if (n % 5 == 0) m.ingested_document_id = "doc-" + text;
    m.system_audio_missing = n % 2 == 1;
    return m;
}

TEST(RecordsText, TheListIsTheSameBytesAsTheJsonTree) {
    std::vector<MeetingRecord> meetings;
    EXPECT_EQ(json_text(meetings), dump_compact(to_json(meetings)));
    for (std::size_t n = 0; n < tricky_texts.size(); ++n) meetings.push_back(meeting_with(tricky_texts[n], n));
    // One-meeting lists come first so that a mismatch names its title; the full list then covers
    // the separators.
    for (const auto& meeting : meetings)
        EXPECT_EQ(json_text(std::vector{meeting}), dump_compact(to_json(std::vector{meeting}))) << meeting.title;
    EXPECT_EQ(json_text(meetings), dump_compact(to_json(meetings)));
}

TEST(RecordsText, TheDetailIsTheSameBytesAsTheJsonTree) {
    MeetingDetail detail;
    detail.meeting = meeting_with("Reunião \"longa\"", 7);
    EXPECT_EQ(json_text(detail), dump_compact(detail.to_json())) << "no segments, speakers or minutes";

    for (std::size_t n = 0; n < tricky_texts.size(); ++n) {
        SegmentRecord s;
        // From n = 3 the id no longer fits in a signed 32-bit integer.
        s.id = static_cast<std::int64_t>(n) * 1'000'000'007;
        s.meeting_id = detail.meeting.id;
        s.t_start_ms = static_cast<std::int64_t>(n) * 1500;
        s.t_end_ms = n == 0 ? std::numeric_limits<std::int64_t>::min() : s.t_start_ms + 1200;
        s.channel = n % 2 ? "mic" : "system";
        s.speaker_key = tricky_texts[n];
        s.text = tricky_texts[n];
        s.uncertain = n % 3 == 0;
        s.engine = "Parakeet pt-BR (int8)";
        detail.segments.push_back(s);
        // Each text is a key once and a value once; the modulo pairs the last key with the first
        // text.
        detail.speakers[tricky_texts[n]] = tricky_texts[(n + 1) % tricky_texts.size()];
    }
    detail.minutes = MinutesRecord{3, "# Ata\n\n- \"prazo\": sexta\t\\ \xff\n", "2026-03-12T15:00:00Z", true};
    EXPECT_EQ(json_text(detail), dump_compact(detail.to_json()));
    detail.minutes->edited = false;
    detail.minutes->markdown = "";
    EXPECT_EQ(json_text(detail), dump_compact(detail.to_json()));
}

} // namespace
} // namespace norvalesk::meetings
