/*
 * Brings a model folder to the snapshot named by a pin. download_snapshot fetches the listing,
 * passes its files in order to fetch_file, and writes the manifest last, once the listed files are
 * in place. A file that must be fetched streams through PartialSink into a ".part" file, is
 * checked against its listed size and any listed SHA-256, and is then renamed to its final name.
 * Most failures leave the partial behind, so the next run can resume from it.
 */
#include "meetings/model_download.hpp"

#include "gate/clock.hpp"
#include "meetings/hash_pipeline.hpp"
#include "meetings/model_http.hpp"
#include "meetings/sha256_stream.hpp"
#include "support/encoding.hpp"
#include "support/fd.hpp"
#include "support/text.hpp"
#include "support/utf8.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <system_error>
#include <vector>

namespace norvalesk::meetings::models {

namespace {

namespace fs = std::filesystem;

constexpr std::size_t chunk_bytes = 65536;
// A listing is a few kilobytes; a hub that sends more is not answering the listing.
constexpr std::size_t listing_limit = 64u * 1024 * 1024;

std::string system_text(int error) { return std::error_code(error, std::generic_category()).message(); }

// The URL builders add their own slash, so an origin ending in "//" loses both.
std::string trimmed_origin(std::string_view origin) {
    while (origin.ends_with('/')) origin.remove_suffix(1);
    return std::string(origin);
}

using support::UniqueFd;

// 0 or the errno of the failed write.
int write_all(int fd, std::span<const char> bytes) {
    const auto written = support::write_all(fd, bytes.data(), bytes.size());
    return written ? 0 : written.error();
}

class TextSink : public BodySink {
public:
    Status begin(const ResponseHead&) override { return {}; }
    Status write(std::span<const char> chunk) override {
        // Tested before appending, so the body stays within the limit; exactly 64 MiB is still
        // accepted.
        if (body.size() + chunk.size() > listing_limit) return failure("a listagem passa de 64 MiB");
        body.append(chunk.data(), chunk.size());
        return {};
    }
    std::string body;
};

// Accepts the full 40-digit lowercase form. A name such as "main" is refused, since a branch could
// move between the listing and the file requests.
bool is_commit_id(std::string_view revision) {
    return revision.size() == 40 &&
           std::ranges::all_of(revision, [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

Result<std::vector<RemoteFile>> fetch_listing(std::string_view hub_origin, const ModelPin& pin) {
    if (!is_commit_id(pin.revision))
        return failure("a API do Hugging Face não respondeu (esta versão do programa não fixa uma revisão válida do modelo)");
    TextSink sink;
    auto fetched = http_get(listing_url(hub_origin, pin), std::nullopt, sink);
    if (!fetched) {
        // A failure at the Request stage is worded as no answer from the hub, any other stage as a
        // truncated one.
        if (fetched.error().stage == FetchStage::Request)
            return failure(concat("a API do Hugging Face não respondeu (", fetched.error().text, ")"));
        return failure(concat("a resposta do Hugging Face veio truncada: ", fetched.error().text));
    }
    // Steps over one UTF-8 sequence at a time, so the error can name the byte where the first
    // invalid one starts.
    for (std::size_t at = 0; at < sink.body.size();) {
        auto length = support::utf8_sequence_length(std::string_view(sink.body).substr(at));
        if (length == 0)
            return failure(concat("a resposta do Hugging Face veio truncada: UTF-8 inválido no byte ", std::to_string(at)));
        at += length;
    }
    return read_listing(sink.body);
}

// Streams one file's answer into its partial, hashing and counting as it goes.
class PartialSink : public BodySink {
public:
    // The reference arguments are kept, so they must outlive the sink. begin may set the caller's
    // resume to 0, and the caller relies on seeing that change.
    PartialSink(const RemoteFile& file, const fs::path& partial, Sha256Stream& hash, std::uint64_t& resume,
                std::uint64_t done, std::uint64_t total, std::uint64_t& last_reported, const ProgressReport& report)
        : m_file(file), m_partial(partial), m_hash(hash), m_resume(resume), m_done(done), m_total(total),
          m_last_reported(last_reported), m_report(report) {}

    Status begin(const ResponseHead& head) override {
        if (head.status == 206 && m_resume > 0) {
            // Appending bytes that start at another offset would corrupt the partial.
            if (head.range_start != m_resume)
                return failure(concat("o download de ", m_file.path, " falhou (o hub respondeu com outro intervalo que não bytes=",
                                      std::to_string(m_resume), "-)"));
            m_out = UniqueFd(::open(m_partial.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC));
            if (!m_out.valid()) return failure(concat("falha ao retomar ", m_file.path, ": ", system_text(errno)));
            return {};
        }
        // Any other answer is taken as the file from byte 0, so the held bytes and their hash are
        // both discarded. The hash can be restarted here because the pipeline has been fed nothing
        // yet.
        m_resume = 0;
        m_hash.restart();
        m_out = UniqueFd(::open(m_partial.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
        if (!m_out.valid()) return failure(concat("falha ao criar ", m_file.path, ": ", system_text(errno)));
        return {};
    }

    // With a listed size of 1000, 600 bytes resumed and 300 received, a 101-byte chunk is refused
    // before any of it is written.
    Status write(std::span<const char> chunk) override {
        // More bytes than listed can never verify: stop at once, and do not resume from them.
        if (m_resume + m_received + chunk.size() > m_file.size) {
            m_oversized = true;
            return failure(concat(m_file.path, " chegou maior que o tamanho listado (", std::to_string(m_file.size),
                                  " bytes) — tente de novo"));
        }
        // A failed write may leave part of the chunk on disk. That does no harm to a resume, which
        // hashes the prefix again from the file.
        if (int error = write_all(m_out.get(), chunk); error != 0)
            return failure(concat("falha ao gravar ", m_file.path, " (", system_text(error), ")"));
        m_pipeline.feed(chunk);
        m_received += chunk.size();
        start_writeback();
        const auto now = m_done + m_received;
        // The last reported value is shared between files, so small files do not each cause a
        // report.
        if (now >= m_last_reported + progress_step_bytes || now >= m_total) {
            m_report(now, m_total);
            m_last_reported = now;
        }
        return {};
    }

    // Completes the hash, makes the partial durable and closes it; 0 or an errno.
    int finish() {
        // The caller reads the digest after this returns, so the worker must have finished with
        // the hash.
        m_pipeline.drain();
        if (!m_out.valid()) return 0;
        if (::fdatasync(m_out.get()) != 0) {
            // Saved first, because closing may overwrite errno.
            const int error = errno;
            (void)m_out.close();
            return error;
        }
        return m_out.close();
    }

    [[nodiscard]] std::uint64_t received() const { return m_received; }
    [[nodiscard]] bool oversized() const { return m_oversized; }

private:
    static constexpr std::uint64_t writeback_step = 8u * 1024 * 1024;

    // Starts writing received data to disk as it arrives, so the final fdatasync finds little
    // left to do. Only a hint: failures surface at that fdatasync.
    void start_writeback() {
        // Offsets count from the start of the file: with 10 MiB resumed and exactly 8 MiB
        // received, the first hint covers 10 to 18 MiB.
        if (m_received - m_written_back < writeback_step) return;
        ::sync_file_range(m_out.get(), static_cast<off_t>(m_resume + m_written_back),
                          static_cast<off_t>(m_received - m_written_back), SYNC_FILE_RANGE_WRITE);
        m_written_back = m_received;
    }

    const RemoteFile& m_file;
    const fs::path& m_partial;
    Sha256Stream& m_hash;
    std::uint64_t& m_resume;
    std::uint64_t m_done;
    std::uint64_t m_total;
    std::uint64_t& m_last_reported;
    const ProgressReport& m_report;
    // Must stay declared after m_hash, which its initializer uses; members are initialized in
    // declaration order.
    HashPipeline m_pipeline{m_hash};
    UniqueFd m_out;
    // Excludes the resumed prefix: the partial's length is m_resume + m_received.
    std::uint64_t m_received = 0;
    std::uint64_t m_written_back = 0;
    bool m_oversized = false;
};

// Feeds the partial's first `resume` bytes to the hash; false when the file ended sooner.
Result<bool> hash_prefix(const RemoteFile& file, const fs::path& partial, std::uint64_t resume, Sha256Stream& hash) {
    UniqueFd in(::open(partial.c_str(), O_RDONLY | O_CLOEXEC));
    if (!in.valid()) return failure(concat("falha ao retomar ", file.path, ": ", system_text(errno)));
    std::vector<char> buffer(chunk_bytes);
    std::uint64_t left = resume;
    while (left > 0) {
        const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(left, buffer.size()));
        const auto got = ::read(in.get(), buffer.data(), wanted);
        if (got < 0) {
            if (errno == EINTR) continue;
            return failure(concat("falha ao ler a retomada: ", system_text(errno)));
        }
        // The file is shorter than its size suggested, so the caller starts over from byte 0.
        if (got == 0) return false;
        hash.update({buffer.data(), static_cast<std::size_t>(got)});
        left -= static_cast<std::uint64_t>(got);
    }
    return true;
}

// Byte counts for the whole snapshot, handed from file to file. done grows by a file's listed size
// once that file is in place; bytes still arriving are added by the sink for its reports.
struct Progress {
    std::uint64_t done = 0;
    std::uint64_t total = 0;
    std::uint64_t last_reported = 0;
};

Status fetch_file(const fs::path& model_directory, std::string_view hub_origin, const ModelPin& pin,
                  const RemoteFile& file, Progress& progress, const ProgressReport& report) {
    const fs::path target = model_directory / file.path;
    std::error_code error;
    // Size is the test for a file already in place; its contents are not hashed again.
    if (auto size = fs::file_size(target, error); !error && size == file.size) {
        progress.done += file.size;
        return {};
    }
    const auto parent = target.parent_path();
    fs::create_directories(parent, error);
    if (error) return failure(concat("não foi possível criar ", parent.string(), ": ", error.message()));

    // The suffix is appended, not swapped for the extension, so "a.json" and "a.bin" get different
    // partials.
    const fs::path partial = fs::path(target.string() + ".part");
    std::uint64_t held = 0;
    if (auto size = fs::file_size(partial, error); !error) held = size;
    // A partial longer than the listed file is not a prefix of it: start that file over.
    if (held > file.size) {
        held = 0;
        fs::remove(partial, error);
    }
    std::uint64_t resume = held;

    Sha256Stream hash;
    // SHA-256 needs the bytes from the first one on, so the held prefix is hashed before new data
    // arrives.
    if (resume > 0) {
        if (!NV_TRY(hash_prefix(file, partial, resume, hash))) {
            resume = 0;
            hash.restart();
        }
    }

    // A complete partial was left by a run that stopped before its rename: it is verified
    // without asking the hub again (which could only answer a range past the end).
    if (resume == 0 || resume < file.size) {
        // An empty listed file also gets here, since resume is 0; begin then creates the partial
        // that the rename below needs.
        PartialSink sink(file, partial, hash, resume, progress.done, progress.total, progress.last_reported, report);
        auto fetched = http_get(file_url(hub_origin, pin, file.path),
                                resume > 0 ? std::optional<std::uint64_t>(resume) : std::nullopt, sink);
        if (!fetched) {
            // Flushes and closes what did arrive, for a later resume. The result is ignored
            // because the fetch error is the one to report.
            sink.finish();
            if (sink.oversized()) fs::remove(partial, error);
            switch (fetched.error().stage) {
            case FetchStage::Request: return failure(concat("o download de ", file.path, " falhou (", fetched.error().text, ")"));
            case FetchStage::Body: return failure(concat("a conexão caiu em ", file.path, " (", fetched.error().text, ")"));
            // The sink's text is already a complete message, so it gets no prefix.
            case FetchStage::Sink: return failure(fetched.error().text);
            }
        }
        if (int closed = sink.finish(); closed != 0)
            return failure(concat("falha ao gravar ", file.path, " (", system_text(closed), ")"));
        // resume is read again because begin may have cleared it. With 600 of 1000 bytes held, a
        // resumed answer gives 600 + 400 and a full one 0 + 1000.
        const auto arrived = resume + sink.received();
        if (arrived < file.size)
            return failure(concat(file.path, " chegou incompleto (", std::to_string(arrived), "/",
                                  std::to_string(file.size), " bytes) — tente de novo"));
    }

    // A file listed without a hash is accepted on its size alone.
    if (file.sha256) {
        const auto digest = hash.hex_digest();
        if (digest != *file.sha256) {
            // If kept, this full-length partial would skip the download on the next run and fail
            // the same check again.
            fs::remove(partial, error);
            return failure(
                concat(file.path, " não bate com o checksum do LFS (esperado ", *file.sha256, ", veio ", digest, ")"));
        }
    }
    fs::rename(partial, target, error);
    if (error) return failure(concat("falha ao publicar ", file.path, ": ", error.message()));
    progress.done += file.size;
    return {};
}

Status write_manifest(const fs::path& model_directory, const ModelPin& pin, const std::vector<RemoteFile>& files) {
    auto text = manifest_text(pin, files, gate::clock::now_iso8601_utc());
    if (!text) return failure(concat("falha ao serializar o manifesto: ", text.error()));
    // Written beside and renamed over, so a reader never sees half a manifest.
    const fs::path manifest = model_directory / manifest_name;
    const fs::path staged = fs::path(manifest.string() + ".tmp");
    UniqueFd out(::open(staged.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (!out.valid()) return failure(concat("falha ao gravar o manifesto: ", system_text(errno)));
    int error = write_all(out.get(), *text);
    if (error == 0 && ::fdatasync(out.get()) != 0) error = errno;
    // The close runs even after an error, but its own result counts only if nothing failed before
    // it, so the first error is reported.
    if (int closed = out.close(); error == 0) error = closed;
    if (error == 0 && ::rename(staged.c_str(), manifest.c_str()) != 0) error = errno;
    if (error != 0) {
        ::unlink(staged.c_str());
        return failure(concat("falha ao gravar o manifesto: ", system_text(error)));
    }
    return {};
}

} // namespace

// The slash in an "owner/name" repository stays a path separator, while one inside the revision
// would be escaped.
std::string listing_url(std::string_view hub_origin, const ModelPin& pin) {
    return concat(trimmed_origin(hub_origin), "/api/models/", support::percent_encode(pin.repository, support::KeepSlash::Yes),
                  "/tree/", support::percent_encode(pin.revision));
}

std::string file_url(std::string_view hub_origin, const ModelPin& pin, std::string_view path) {
    return concat(trimmed_origin(hub_origin), "/", support::percent_encode(pin.repository, support::KeepSlash::Yes),
                  "/resolve/", support::percent_encode(pin.revision), "/",
                  support::percent_encode(path, support::KeepSlash::Yes));
}

Result<std::string> manifest_text(const ModelPin& pin, const std::vector<RemoteFile>& files,
                                  std::string_view provisioned_at) {
    // dump throws when a string is not valid UTF-8; the exception becomes an ordinary failure
    // here.
    try {
        OrderedJson manifest = OrderedJson::object();
        manifest["repo"] = pin.repository;
        manifest["revision"] = pin.revision;
        manifest["files"] = OrderedJson::array();
        for (const auto& file : files) {
            OrderedJson entry = OrderedJson::object();
            entry["path"] = file.path;
            entry["size"] = file.size;
            entry["sha256"] = file.sha256 ? OrderedJson(*file.sha256) : OrderedJson(nullptr);
            manifest["files"].push_back(std::move(entry));
        }
        manifest["provisioned_at"] = provisioned_at;
        return manifest.dump(2);
    } catch (const OrderedJson::exception& error) {
        return failure(error.what());
    }
}

// Returns the listed size of the whole snapshot, including files that were already in place.
Result<std::uint64_t> download_snapshot(const fs::path& model_directory, const ModelPin& pin,
                                        std::string_view hub_origin, const ProgressReport& report) {
    std::error_code error;
    fs::create_directories(model_directory, error);
    if (error) return failure(concat("não foi possível criar a pasta de modelos: ", error.message()));

    const auto files = NV_TRY(fetch_listing(hub_origin, pin));
    // Without this, an empty listing would produce a manifest with no files and count as success.
    if (files.empty()) return failure("a API do Hugging Face não descreveu nenhum arquivo para este snapshot");
    Progress progress;
    for (const auto& file : files) progress.total += file.size;

    // The first failure ends the run before the manifest is written; files already renamed are
    // skipped by size next time.
    for (const auto& file : files) NV_TRY_STATUS(fetch_file(model_directory, hub_origin, pin, file, progress, report));
    NV_TRY_STATUS(write_manifest(model_directory, pin, files));
    return progress.total;
}

} // namespace norvalesk::meetings::models
