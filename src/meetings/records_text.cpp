/*
 * Writes meeting lists and details as JSON text by appending to a single string. Each json_text
 * call first estimates the final size from the records, reserves it once, and then walks the
 * records in output order. Writer::text adds quotes and escapes; keys, commas and brackets go
 * through raw unchecked, so the calling code alone keeps them balanced.
 */
#include "meetings/records_text.hpp"

#include "support/utf8.hpp"

#include <array>
#include <charconv>

namespace norvalesk::meetings {

namespace {

// Characters the writer must look at: controls, the quote and the backslash, and every byte of a
// multi-byte sequence (checked for well-formedness).
constexpr std::array<bool, 256> special_bytes = [] {
    // Filled at compile time, so the writer needs one lookup per byte. DEL, 0x7F, is not marked
    // and is copied as it stands.
    std::array<bool, 256> table{};
    for (int c = 0; c < 0x20; ++c) table[c] = true;
    table['"'] = table['\\'] = true;
    for (int c = 0x80; c < 0x100; ++c) table[c] = true;
    return table;
}();

// Builds the output in one string. The append methods return the writer itself so that a key and
// its value can be chained.
class Writer {
public:
    explicit Writer(std::size_t expected) { m_out.reserve(expected); }

    Writer& raw(std::string_view text) {
        m_out.append(text);
        return *this;
    }
    Writer& text(std::string_view value);
    // Needed because a std::string converts equally well to a string_view and to an optional,
    // which would make the call ambiguous.
    Writer& text(const std::string& value) { return text(std::string_view(value)); }
    Writer& text(const std::optional<std::string>& value) { return value ? text(*value) : raw("null"); }
    Writer& number(std::int64_t value) {
        // The longest value, -9223372036854775808, has 20 characters, so the conversion always
        // fits. to_chars adds no terminator, hence the append up to end.
        char digits[24];
        auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
        m_out.append(digits, end);
        return *this;
    }
    Writer& boolean(bool value) { return raw(value ? "true" : "false"); }

    // Moves the text out, so this must be the last call on the writer.
    [[nodiscard]] std::string take() { return std::move(m_out); }

private:
    std::string m_out;
};

// Copies runs of ordinary bytes in one append and breaks a run only where an escape is needed. For
// a"b the quote at index 1 flushes a, its escape is added, plain becomes 2, and the last append
// copies b.
Writer& Writer::text(std::string_view value) {
    // Remembers where this value began, so that the fallback for ill-formed text can discard what
    // was written of it.
    const std::size_t start = m_out.size();
    m_out.push_back('"');
    std::size_t plain = 0; // start of the bytes not yet copied
    for (std::size_t i = 0; i < value.size();) {
        const auto byte = static_cast<unsigned char>(value[i]);
        if (!special_bytes[byte]) {
            ++i;
            continue;
        }
        if (byte >= 0x80) {
            auto length = support::utf8_sequence_length(value.substr(i));
            if (length == 0) {
                // Ill-formed text is rare (device names, paths): the JSON library's own replacement rule.
                m_out.resize(start);
                // The dumped value brings its own quotes, which is why the opening quote was cut
                // off as well.
                m_out.append(dump_compact(OrderedJson(std::string(value))));
                return *this;
            }
            // A well-formed sequence is only stepped over; it stays in the pending run and is
            // copied with it.
            i += length;
            continue;
        }
        m_out.append(value.substr(plain, i - plain));
        switch (byte) {
        case '"': m_out.append("\\\""); break;
        case '\\': m_out.append("\\\\"); break;
        case '\b': m_out.append("\\b"); break;
        case '\f': m_out.append("\\f"); break;
        case '\n': m_out.append("\\n"); break;
        case '\r': m_out.append("\\r"); break;
        case '\t': m_out.append("\\t"); break;
        default: {
            constexpr char hex[] = "0123456789abcdef";
            const char escape[] = {'\\', 'u', '0', '0', hex[byte >> 4], hex[byte & 0xF]};
            m_out.append(escape, sizeof escape);
        }
        }
        // Both positions move past the escaped byte, or the next flush would copy it again
        // unescaped.
        plain = ++i;
    }
    m_out.append(value.substr(plain));
    m_out.push_back('"');
    return *this;
}

void write(Writer& out, const MeetingRecord& meeting) {
    out.raw("{\"id\":").text(meeting.id);
    out.raw(",\"title\":").text(meeting.title);
    out.raw(",\"origin\":").text(meeting.origin);
    out.raw(",\"status\":").text(meeting.status);
    out.raw(",\"startedAt\":").text(meeting.started_at);
    out.raw(",\"endedAt\":").text(meeting.ended_at);
    out.raw(",\"durationMs\":").number(meeting.duration_ms);
    out.raw(",\"audioPath\":").text(meeting.audio_path);
    out.raw(",\"micDevice\":").text(meeting.mic_device);
    out.raw(",\"systemDevice\":").text(meeting.system_device);
    out.raw(",\"caseId\":").text(meeting.case_id);
    out.raw(",\"ingestedDocumentId\":").text(meeting.ingested_document_id);
    out.raw(",\"systemAudioMissing\":").boolean(meeting.system_audio_missing).raw("}");
}

void write(Writer& out, const SegmentRecord& segment) {
    out.raw("{\"id\":").number(segment.id);
    out.raw(",\"meetingId\":").text(segment.meeting_id);
    out.raw(",\"tStartMs\":").number(segment.t_start_ms);
    out.raw(",\"tEndMs\":").number(segment.t_end_ms);
    out.raw(",\"channel\":").text(segment.channel);
    out.raw(",\"speakerKey\":").text(segment.speaker_key);
    out.raw(",\"text\":").text(segment.text);
    out.raw(",\"uncertain\":").boolean(segment.uncertain);
    out.raw(",\"engine\":").text(segment.engine).raw("}");
}

// Field names, punctuation and numbers of one record, over its texts.
constexpr std::size_t meeting_overhead = 260;
constexpr std::size_t segment_overhead = 140;

// Estimates the written size. A meeting's keys and punctuation take 170 characters; quotes, nulls,
// the number and the boolean add at most 55, which fits the overhead. Escapes are not counted, so
// a text full of them can still make the string grow, without changing the output.
std::size_t text_size(const MeetingRecord& m) {
    return m.id.size() + m.title.size() + m.origin.size() + m.status.size() + m.started_at.size() +
           m.ended_at.value_or("").size() + m.audio_path.size() + m.mic_device.size() + m.system_device.value_or("").size() +
           m.case_id.value_or("").size() + m.ingested_document_id.value_or("").size() + meeting_overhead;
}

} // namespace

std::string json_text(const std::vector<MeetingRecord>& meetings) {
    // Two for the brackets, and one more per meeting for its comma.
    std::size_t expected = 2;
    for (const auto& meeting : meetings) expected += text_size(meeting) + 1;
    Writer out(expected);
    out.raw("[");
    for (std::size_t i = 0; i < meetings.size(); ++i) {
        if (i > 0) out.raw(",");
        write(out, meetings[i]);
    }
    return out.raw("]").take();
}

std::string json_text(const MeetingDetail& detail) {
    // The outer keys and brackets take 51 characters and a null for the minutes four more, within
    // the 64.
    std::size_t expected = text_size(detail.meeting) + 64;
    for (const auto& s : detail.segments)
        expected += s.meeting_id.size() + s.channel.size() + s.speaker_key.size() + s.text.size() + s.engine.size() +
                    segment_overhead;
    // Four quotes, a colon and a comma make six of these eight.
    for (const auto& [key, name] : detail.speakers) expected += key.size() + name.size() + 8;
    if (detail.minutes) expected += detail.minutes->markdown.size() + detail.minutes->created_at.size() + 80;
    Writer out(expected);
    out.raw("{\"meeting\":");
    write(out, detail.meeting);
    out.raw(",\"segments\":[");
    for (std::size_t i = 0; i < detail.segments.size(); ++i) {
        if (i > 0) out.raw(",");
        write(out, detail.segments[i]);
    }
    out.raw("],\"speakers\":{");
    // A map has no index to test, so a flag keeps the comma away from the first pair.
    bool first = true;
    for (const auto& [key, name] : detail.speakers) {
        if (!first) out.raw(",");
        first = false;
        out.text(key).raw(":").text(name);
    }
    out.raw("},\"minutes\":");
    if (detail.minutes) {
        const auto& minutes = *detail.minutes;
        out.raw("{\"version\":").number(minutes.version);
        out.raw(",\"markdown\":").text(minutes.markdown);
        out.raw(",\"createdAt\":").text(minutes.created_at);
        out.raw(",\"edited\":").boolean(minutes.edited).raw("}");
    } else {
        out.raw("null");
    }
    return out.raw("}").take();
}

} // namespace norvalesk::meetings
