/*
 * Carries one closed utterance from samples to a stored segment and then to the pages. The channel
 * fixes the labels and which samples are used, the engine turns those into text, and the event
 * goes out only once the store has accepted the segment. Missing samples, blank text or a refused
 * insert end the work early, and the pages then hear nothing.
 */
#include "meetings/utterance_finalisation.hpp"

#include "meetings/window_transcription.hpp"
#include "support/json.hpp"

#include <algorithm>
#include <iostream>
#include <string>

namespace norvalesk::meetings::recorder {

namespace {

struct ChannelChoice {
    std::string_view channel;
    std::string_view speaker_key;
    bool uncertain;
};

// Mic leaves the switch by its break, so a value outside the enum gets the microphone labels too.
// The views point at string literals and outlive the call.
ChannelChoice choice_for(vad::UtteranceChannel channel) {
    switch (channel) {
    case vad::UtteranceChannel::System: return {"system", "remoto", false};
    case vad::UtteranceChannel::Mixed: return {"mixed", "incerto", true};
    case vad::UtteranceChannel::Mic: break;
    }
    return {"mic", "eu", false};
}

// Unicode white space as UTF-8: ASCII, NEL, NBSP, the U+2000 block, line/paragraph separators,
// narrow NBSP, medium mathematical space, ideographic space, ogham space mark.
std::size_t space_length(std::string_view text, std::size_t at) {
    // Plain char may be signed, and a negative value would never equal 0xC2 or the other lead
    // bytes.
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const std::size_t left = text.size() - at;
    const unsigned char c = byte(at);
    if (c == ' ' || (c >= 0x09 && c <= 0x0D)) return 1;
    if (left >= 2 && c == 0xC2 && (byte(at + 1) == 0x85 || byte(at + 1) == 0xA0)) return 2;
    if (left >= 3 && c == 0xE1 && byte(at + 1) == 0x9A && byte(at + 2) == 0x80) return 3;
    if (left >= 3 && c == 0xE2 && byte(at + 1) == 0x80) {
        // The third byte picks the character: E2 80 89 is U+2009, inside the run that ends at
        // U+200A.
        const unsigned char d = byte(at + 2);
        if (d <= 0x8A || d == 0xA8 || d == 0xA9 || d == 0xAF) return 3;
    }
    if (left >= 3 && c == 0xE2 && byte(at + 1) == 0x81 && byte(at + 2) == 0x9F) return 3;
    if (left >= 3 && c == 0xE3 && byte(at + 1) == 0x80 && byte(at + 2) == 0x80) return 3;
    return 0;
}

// Steps over whole characters: the bytes 20 C2 A0 move the position from 0 to 1 to 3, so they are
// blank. Empty text is blank too, which is how a failed window is dropped.
bool blank(std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t n = space_length(text, at);
        if (n == 0) return false;
        at += n;
    }
    return true;
}

} // namespace

void finalize_utterance(shell::Application& app, MeetingStore& store, gate::engine::LocalTranscriber& engine,
                        std::string_view meeting_id, const vad::Utterance& utterance, std::vector<float> mic,
                        std::vector<float> system) {
    const ChannelChoice choice = choice_for(utterance.channel);
    std::vector<float> audio;
    switch (utterance.channel) {
    case vad::UtteranceChannel::Mic: audio = std::move(mic); break;
    case vad::UtteranceChannel::System: audio = std::move(system); break;
    case vad::UtteranceChannel::Mixed: {
        // Each output sample needs one from both sides, so the shorter side sets the length.
        // Taking the mean keeps two full-scale inputs in range: 1.0 and 0.6 give 0.8.
        audio.resize(std::min(mic.size(), system.size()));
        for (std::size_t i = 0; i < audio.size(); ++i) audio[i] = (mic[i] + system[i]) * 0.5F;
        break;
    }
    }
    if (audio.empty()) return;

    std::string text = transcribe_or_empty(engine, audio, 48000);
    if (blank(text)) return;

    auto inserted = store.insert_segment(meeting_id, static_cast<std::int64_t>(utterance.start_ms),
                                         static_cast<std::int64_t>(utterance.end_ms), choice.channel,
                                         choice.speaker_key, text,
                                         choice.uncertain ? Attribution::Uncertain : Attribution::Sure, engine.name());
    if (!inserted) {
        std::cerr << "[meetings] " << inserted.error() << '\n';
        return;
    }

    // The key stands in for the name when the speakers cannot be read or none matches.
    std::string display(choice.speaker_key);
    if (auto speakers = store.get_speakers(meeting_id)) {
        for (const auto& speaker : *speakers) {
            if (speaker.speaker_key == choice.speaker_key) {
                display = speaker.display_name;
                break;
            }
        }
    }

    OrderedJson payload = OrderedJson::object();
    payload["meetingId"] = std::string(meeting_id);
    payload["tStartMs"] = utterance.start_ms;
    payload["tEndMs"] = utterance.end_ms;
    payload["speakerKey"] = display;
    payload["uncertain"] = choice.uncertain;
    payload["text"] = text;
    app.emit("meetings://utterance", std::move(payload));
}

} // namespace norvalesk::meetings::recorder
