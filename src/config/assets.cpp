/*
 * Finds web interface files in a table of brotli records and turns a request path into
 * decompressed bytes with a content type. serve() normalises the path into a key, tries it with
 * several suffixes through find(), and passes the chosen record to decompress(). The table only
 * views its records and script hashes, so their storage must outlive it, and also the keys of the
 * assets it has served.
 */
#include "config/assets.hpp"

#include "support/encoding.hpp"
#include "support/text.hpp"

#include <brotli/decode.h>

#include <algorithm>
#include <cctype>
#include <array>
#include <memory>
#include <utility>

namespace norvalesk::config {

namespace {

constexpr std::string_view index_key = "/index.html";

// Lets unique_ptr free the decoder on every return path of decompress().
struct DecoderDeleter {
    void operator()(BrotliDecoderState* state) const { BrotliDecoderDestroyInstance(state); }
};

std::string lower_ascii(std::string_view text) {
    std::string out(text);
    // tolower() is undefined for negative values other than EOF, so each byte is passed as
    // unsigned char.
    std::ranges::transform(out, out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

} // namespace

AssetTable::AssetTable(std::span<const PackedAsset> assets, std::span<const std::string_view> script_hashes)
    : m_assets(assets), m_script_hashes(script_hashes) {}

// The match is exact and case-sensitive, and the first of duplicate keys wins. The pointer leads
// into the viewed records, not to a copy.
const PackedAsset* AssetTable::find(std::string_view key) const {
    // 32 records or so: a linear scan costs less than the decompression that follows it.
    auto it = std::ranges::find(m_assets, key, &PackedAsset::key);
    return it == m_assets.end() ? nullptr : &*it;
}

Result<std::string> AssetTable::decompress(const PackedAsset& asset) const {
    // The streaming decoder, unlike the one-shot call, tells whether input is left over after
    // the stream's end, so a record with trailing bytes is caught as well.
    std::unique_ptr<BrotliDecoderState, DecoderDeleter> decoder(BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
    if (!decoder) return failure(concat(asset.key, ": out of memory for the brotli decoder"));

    // Sized once from the record and never grown: a stream that yields more stops with
    // NEEDS_MORE_OUTPUT instead.
    std::string out(asset.size, '\0');
    std::size_t available_in = asset.data.size();
    const std::uint8_t* next_in = asset.data.data();
    std::size_t available_out = out.size();
    auto* next_out = reinterpret_cast<std::uint8_t*>(out.data());
    // One call is enough, as the whole input and the whole output buffer are offered at once. The
    // decoder lowers both counts by what it used, and the checks below rely on what remains.
    auto result = BrotliDecoderDecompressStream(decoder.get(), &available_in, &next_in, &available_out, &next_out,
                                                nullptr);
    switch (result) {
    case BROTLI_DECODER_RESULT_SUCCESS:
        if (available_in != 0) return failure(concat(asset.key, ": bytes after the end of the brotli stream"));
        // With 100 bytes recorded and 30 still free, the stream gave 70, and the message reports
        // 70 against 100.
        if (available_out != 0)
            return failure(concat(asset.key, ": decompressed to ", std::to_string(asset.size - available_out),
                                  " bytes, ", std::to_string(asset.size), " recorded"));
        return out;
    case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
        return failure(concat(asset.key, ": decompresses to more than the ", std::to_string(asset.size), " bytes recorded"));
    // All the input was already offered, so a wish for more means the stream was cut short.
    case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:
        return failure(concat(asset.key, ": truncated brotli stream"));
    case BROTLI_DECODER_RESULT_ERROR:
        break;
    }
    return failure(concat(asset.key, ": corrupt brotli stream (",
                          BrotliDecoderErrorString(BrotliDecoderGetErrorCode(decoder.get())), ")"));
}

Result<ServedAsset> AssetTable::serve(std::string_view request_path) const {
    // Cut before decoding, so an escaped "%3F" stays part of the file name. Without a "?" or "#"
    // the position is npos and substr() keeps the whole path.
    auto path = request_path.substr(0, request_path.find_first_of("?#"));
    // A malformed escape names no file: it falls through to the workspace page below.
    std::string key = support::percent_decode(path).value_or(std::string(index_key));
    while (key.ends_with('/')) key.pop_back();
    // "docs/" has lost its slash by now and becomes "/docs"; "/" has become empty and skips the
    // suffix lookups.
    if (!key.empty() && !key.starts_with('/')) key.insert(key.begin(), '/');

    const PackedAsset* asset = nullptr;
    if (!key.empty()) {
        // "/login" is tried as "/login", "/login.html" and "/login/index.html", and the first hit
        // ends the search.
        for (auto suffix : {"", ".html", "/index.html"})
            if ((asset = find(key + suffix))) break;
    }
    if (!asset) asset = find(index_key);
    if (!asset) return failure(concat("the asset table has no ", index_key));

    auto bytes = NV_TRY(decompress(*asset));
    // The type follows the record's key, not the request, so "/login" answered from "/login.html"
    // is sent as text/html.
    return ServedAsset{.key = asset->key, .content_type = content_type_for(asset->key), .bytes = std::move(bytes)};
}

std::string_view content_type_for(std::string_view key) {
    // The array size is part of the type: a 23rd pair does not compile until the count is raised.
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 22> types{{
        {".html", "text/html"},
        {".htm", "text/html"},
        {".js", "text/javascript"},
        {".mjs", "text/javascript"},
        {".css", "text/css"},
        {".json", "application/json"},
        {".map", "application/json"},
        {".webmanifest", "application/manifest+json"},
        {".txt", "text/plain"},
        {".woff2", "font/woff2"},
        {".woff", "font/woff"},
        {".ttf", "font/ttf"},
        {".otf", "font/otf"},
        {".png", "image/png"},
        {".jpg", "image/jpeg"},
        {".jpeg", "image/jpeg"},
        {".gif", "image/gif"},
        {".webp", "image/webp"},
        {".svg", "image/svg+xml"},
        {".ico", "image/x-icon"},
        {".wasm", "application/wasm"},
        {".pdf", "application/pdf"},
    }};
    // Only the last segment is searched, so the dot in "/v1.2/readme" is not taken for the start
    // of an extension.
    auto slash = key.rfind('/');
    auto name = lower_ascii(slash == std::string_view::npos ? key : key.substr(slash + 1));
    auto dot = name.rfind('.');
    if (dot != std::string::npos) {
        // The last dot decides: "/app.min.JS" gives the lowered name "app.min.js" and the
        // extension ".js".
        std::string_view extension = std::string_view(name).substr(dot);
        for (const auto& [suffix, type] : types)
            if (extension == suffix) return type;
    }
    return "application/octet-stream";
}

} // namespace norvalesk::config
