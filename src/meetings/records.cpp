/*
 * Turns the stored records into JSON objects, with MeetingDetail and the list built from the
 * smaller records' own to_json. Keys appear in the order they are assigned. The text writer in
 * records_text.cpp produces the same output by hand, so a key that is added, renamed or moved here
 * must change there as well.
 */
#include "meetings/records.hpp"

namespace norvalesk::meetings {

namespace {

// A missing value becomes null and keeps its key, while an empty string stays an empty string, so
// readers can tell the two apart.
OrderedJson optional_text(const std::optional<std::string>& value) {
    return value ? OrderedJson(*value) : OrderedJson(nullptr);
}

} // namespace

OrderedJson MeetingRecord::to_json() const {
    OrderedJson json = OrderedJson::object();
    json["id"] = id;
    json["title"] = title;
    json["origin"] = origin;
    json["status"] = status;
    json["startedAt"] = started_at;
    json["endedAt"] = optional_text(ended_at);
    json["durationMs"] = duration_ms;
    json["audioPath"] = audio_path;
    json["micDevice"] = mic_device;
    json["systemDevice"] = optional_text(system_device);
    json["caseId"] = optional_text(case_id);
    json["ingestedDocumentId"] = optional_text(ingested_document_id);
    json["systemAudioMissing"] = system_audio_missing;
    return json;
}

OrderedJson SegmentRecord::to_json() const {
    OrderedJson json = OrderedJson::object();
    json["id"] = id;
    json["meetingId"] = meeting_id;
    json["tStartMs"] = t_start_ms;
    json["tEndMs"] = t_end_ms;
    json["channel"] = channel;
    json["speakerKey"] = speaker_key;
    json["text"] = text;
    json["uncertain"] = uncertain;
    json["engine"] = engine;
    return json;
}

OrderedJson MinutesRecord::to_json() const {
    OrderedJson json = OrderedJson::object();
    json["version"] = version;
    json["markdown"] = markdown;
    json["createdAt"] = created_at;
    json["edited"] = edited;
    return json;
}

OrderedJson MeetingDetail::to_json() const {
    // Created as an array up front so that a meeting without segments gives [] and not null; the
    // speaker object below gives {} in the same way.
    OrderedJson segment_list = OrderedJson::array();
    for (const auto& segment : segments) segment_list.push_back(segment.to_json());
    OrderedJson speaker_map = OrderedJson::object();
    // The map is walked in byte order, so a key "B" comes before "a".
    for (const auto& [key, name] : speakers) speaker_map[key] = name;

    OrderedJson json = OrderedJson::object();
    json["meeting"] = meeting.to_json();
    json["segments"] = std::move(segment_list);
    json["speakers"] = std::move(speaker_map);
    json["minutes"] = minutes ? minutes->to_json() : OrderedJson(nullptr);
    return json;
}

OrderedJson to_json(const std::vector<MeetingRecord>& meetings) {
    OrderedJson list = OrderedJson::array();
    for (const auto& meeting : meetings) list.push_back(meeting.to_json());
    return list;
}

} // namespace norvalesk::meetings
