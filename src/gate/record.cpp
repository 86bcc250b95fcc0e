/*
 * Turns a probe's result into one JSON line in the gate store and hands the same record back to
 * the caller. run_and_finish passes the body's result, or the text of what it threw, to finish,
 * which fills the record, stamps the time and appends it. The append finds the store folder,
 * creates it, serialises the record and writes the line, in that order. A failure text from these
 * steps ends up in the evidence of the returned record.
 */
#include "gate/record.hpp"

#include "gate/clock.hpp"
#include "gate/store.hpp"
#include "support/text.hpp"
#include "support/utf8.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <system_error>

namespace norvalesk::gate {

std::string_view platform_name(Platform platform) {
    switch (platform) {
    case Platform::Macos: return "macos";
    case Platform::Windows: return "windows";
    case Platform::Other: return "other";
    }
    // Reached only by a value outside the enumerators, which gets an empty name.
    return {};
}

// Any value other than Worked reads as "did_not_work".
std::string_view outcome_name(ProbeOutcome outcome) {
    return outcome == ProbeOutcome::Worked ? "worked" : "did_not_work";
}

OrderedJson ProbeRecord::to_json() const {
    OrderedJson json;
    json["platform"] = platform_name(platform);
    json["capability"] = capability_name(capability);
    json["outcome"] = outcome_name(outcome);
    json["evidence"] = evidence;
    // Without audio the key stays and holds null, so each record has the same six keys.
    json["audioPath"] = audio_path ? OrderedJson(*audio_path) : OrderedJson(nullptr);
    json["recordedAt"] = recorded_at;
    return json;
}

std::string io_error_text(std::string_view cause) { return concat("falha de escrita: ", cause); }
std::string wav_error_text(std::string_view cause) { return concat("falha ao gravar o WAV: ", cause); }
std::string json_error_text(std::string_view cause) { return concat("falha ao serializar o registro: ", cause); }

Status create_store_folder(const std::filesystem::path& folder) {
    // An empty folder is the current directory, which exists.
    if (folder.empty()) return {};
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    // Another thread creating it at the same moment is not a failure.
    if (error && !std::filesystem::is_directory(folder)) return failure(io_error_text(error.message()));
    return {};
}

Status append_line(const std::filesystem::path& file, std::string_view line) {
    // O_APPEND finds the end of the file as part of the write itself, so no separate seek can be
    // overtaken by another writer.
    const int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) return failure(io_error_text(std::strerror(errno)));
    std::string whole(line);
    whole.push_back('\n');
    const auto written = ::write(fd, whole.data(), whole.size());
    // close may overwrite errno, so the cause of a failed write is kept before it.
    const int write_errno = errno;
    const bool closed = ::close(fd) == 0;
    if (written < 0) return failure(io_error_text(std::strerror(write_errno)));
    // A short write is a failure and the rest is not sent: another append could land between the
    // two parts.
    if (static_cast<std::size_t>(written) != whole.size()) return failure(io_error_text("escrita incompleta"));
    if (!closed) return failure(io_error_text(std::strerror(errno)));
    return {};
}

Result<std::string> serialise(const OrderedJson& json) {
    try {
        return dump_compact(json);
    } catch (const std::exception& error) {
        return failure(json_error_text(error.what()));
    }
}

namespace record {

namespace {

Status append_record(const ProbeRecord& record) {
    const auto folder = NV_TRY(store::gate_audio_dir());
    // append_line creates a missing file but not its folder, so the folder comes first.
    NV_TRY_STATUS(create_store_folder(folder));
    const auto line = NV_TRY(serialise(record.to_json()));
    return append_line(folder / "records.jsonl", line);
}

} // namespace

ProbeRecord finish(Capability capability, ProbeResult result) {
    ProbeRecord record;
    record.capability = capability;
    if (result) {
        record.outcome = ProbeOutcome::Worked;
        record.evidence = std::move(result->evidence);
        if (result->audio) record.audio_path = support::path_text(result->audio->wav_path);
    } else {
        record.outcome = ProbeOutcome::DidNotWork;
        record.evidence = std::move(result.error());
    }
    record.recorded_at = clock::now_iso8601_utc();
    // The note is added after the append was tried, so it reaches the returned record but not the
    // file.
    if (auto appended = append_record(record); !appended)
        record.evidence = concat(record.evidence, " · registro não gravado: ", appended.error());
    return record;
}

ProbeRecord run_and_finish(Capability capability, const std::function<ProbeResult()>& body) {
    ProbeResult result = failure(std::string("a sondagem falhou ao executar: sem resultado"));
    try {
        // An empty body throws std::bad_function_call, which the first handler turns into a failed
        // result like any other exception.
        result = body();
    } catch (const std::exception& error) {
        result = failure(concat("a sondagem falhou ao executar: ", error.what()));
    } catch (...) {
        result = failure(std::string("a sondagem falhou ao executar: exceção desconhecida"));
    }
    return finish(capability, std::move(result));
}

} // namespace record

} // namespace norvalesk::gate
