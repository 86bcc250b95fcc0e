// Build-time tool: packs the built web interface into the executable.
//
// Every file below the web folder becomes one brotli stream; the streams go back to back into a
// blob that the generated source embeds with the assembler's .incbin, so the compiler never sees
// megabytes of byte literals. The generated source holds the index (key, offset, sizes), the
// sorted script hashes and the decoded default window icon.

#include "config/script_hash.hpp"
#include "support/text.hpp"

#include <brotli/decode.h>
#include <brotli/encode.h>
#include <png.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <expected>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using norvalesk::concat;

namespace {

constexpr int icon_side = 32;

template<typename T>
using Result = std::expected<T, std::string>;

struct Options {
    fs::path web;
    fs::path icon;
    fs::path cpp_out;
    fs::path blob_out;
    fs::path icon_out;
    std::optional<fs::path> depfile;
    std::vector<fs::path> excluded;
    int quality = BROTLI_MAX_QUALITY;
};

struct Asset {
    std::string key;
    fs::path path;
    std::string bytes;
    std::string compressed;
    std::string error;
};

void usage() {
    std::cerr << "usage: norvalesk_asset_packer --web DIR --icon PNG --cpp OUT.cpp --blob OUT.bin --icon-rgba OUT.rgba\n"
                 "                              [--depfile OUT.d] [--exclude PATH]... [--quality 0-11]\n";
}

std::optional<Options> parse_options(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        std::string_view flag = argv[i];
        if (i + 1 >= argc) return std::nullopt;
        std::string value = argv[++i];
        if (flag == "--web") options.web = value;
        else if (flag == "--icon") options.icon = value;
        else if (flag == "--cpp") options.cpp_out = value;
        else if (flag == "--blob") options.blob_out = value;
        else if (flag == "--icon-rgba") options.icon_out = value;
        else if (flag == "--depfile") options.depfile = value;
        else if (flag == "--exclude") options.excluded.emplace_back(value);
        else if (flag == "--quality") {
            try {
                options.quality = std::stoi(value);
            } catch (const std::exception&) {
                return std::nullopt;
            }
            if (options.quality < BROTLI_MIN_QUALITY || options.quality > BROTLI_MAX_QUALITY) return std::nullopt;
        } else
            return std::nullopt;
    }
    if (options.web.empty() || options.icon.empty() || options.cpp_out.empty() || options.blob_out.empty()
        || options.icon_out.empty())
        return std::nullopt;
    return options;
}

Result<std::string> read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::unexpected(concat("cannot open ", path.string()));
    std::ostringstream buffer;
    buffer << in.rdbuf();
    if (in.bad()) return std::unexpected(concat("cannot read ", path.string()));
    return buffer.str();
}

// Written beside the target and renamed over it, so a failed run never leaves half a file.
Result<void> write_file(const fs::path& path, std::string_view bytes) {
    fs::path temporary = path;
    temporary += ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        out.close();
        if (!out) return std::unexpected(concat("cannot write ", temporary.string()));
    }
    std::error_code error;
    fs::rename(temporary, path, error);
    if (error) return std::unexpected(concat("cannot rename ", temporary.string(), ": ", error.message()));
    return {};
}

bool is_excluded(const fs::path& path, const std::vector<fs::path>& excluded) {
    std::error_code error;
    return std::ranges::any_of(excluded, [&](const fs::path& other) { return fs::equivalent(path, other, error); });
}

Result<std::vector<Asset>> collect(const Options& options, std::vector<fs::path>& directories) {
    std::error_code error;
    if (!fs::is_directory(options.web, error))
        return std::unexpected(concat("web folder ", options.web.string(),
                                      " does not exist (build the web interface first)"));
    std::vector<Asset> assets;
    directories.push_back(options.web);
    for (fs::recursive_directory_iterator it(options.web, error), end; it != end; it.increment(error)) {
        if (error) break;
        const auto& entry = *it;
        if (entry.is_directory()) {
            directories.push_back(entry.path());
            continue;
        }
        if (!entry.is_regular_file() || is_excluded(entry.path(), options.excluded)) continue;
        auto relative = entry.path().lexically_relative(options.web).generic_string();
        assets.push_back({.key = "/" + relative, .path = entry.path()});
    }
    if (error) return std::unexpected(concat("cannot list ", options.web.string(), ": ", error.message()));
    std::ranges::sort(assets, {}, &Asset::key);
    return assets;
}

BrotliEncoderMode mode_for(std::string_view key) {
    if (key.ends_with(".woff2") || key.ends_with(".woff") || key.ends_with(".ttf")) return BROTLI_MODE_FONT;
    for (auto suffix : {".html", ".js", ".mjs", ".css", ".json", ".svg", ".map", ".txt"})
        if (key.ends_with(suffix)) return BROTLI_MODE_TEXT;
    return BROTLI_MODE_GENERIC;
}

// Compresses one file and checks that the stream gives the file back.
void compress(Asset& asset, int quality) {
    auto read = read_file(asset.path);
    if (!read) {
        asset.error = read.error();
        return;
    }
    asset.bytes = std::move(*read);
    const auto* input = reinterpret_cast<const std::uint8_t*>(asset.bytes.data());
    std::size_t size = BrotliEncoderMaxCompressedSize(asset.bytes.size());
    if (size == 0) size = asset.bytes.size() + 1024;
    asset.compressed.resize(size);
    if (!BrotliEncoderCompress(quality, BROTLI_MAX_WINDOW_BITS, mode_for(asset.key), asset.bytes.size(), input, &size,
                               reinterpret_cast<std::uint8_t*>(asset.compressed.data()))) {
        asset.error = concat(asset.key, ": brotli compression failed");
        return;
    }
    asset.compressed.resize(size);

    std::string check(asset.bytes.size(), '\0');
    std::size_t check_size = check.size();
    if (BrotliDecoderDecompress(asset.compressed.size(), reinterpret_cast<const std::uint8_t*>(asset.compressed.data()),
                                &check_size, reinterpret_cast<std::uint8_t*>(check.data()))
            != BROTLI_DECODER_RESULT_SUCCESS
        || check_size != check.size() || check != asset.bytes)
        asset.error = concat(asset.key, ": brotli stream does not decompress to the file");
}

Result<void> compress_all(std::vector<Asset>& assets, int quality) {
    std::atomic<std::size_t> next{0};
    auto worker = [&] {
        for (std::size_t i = next++; i < assets.size(); i = next++) compress(assets[i], quality);
    };
    unsigned count = std::clamp(std::thread::hardware_concurrency(), 1u, 16u);
    {
        std::vector<std::jthread> threads;
        for (unsigned i = 0; i < count; ++i) threads.emplace_back(worker);
    }
    for (const auto& asset : assets)
        if (!asset.error.empty()) return std::unexpected(asset.error);
    return {};
}

// The icon as 8-bit RGBA, rows from the top, whatever the PNG's own colour type.
Result<std::string> decode_icon(const fs::path& path) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return std::unexpected(concat(path.string(), ": ", image.message));
    if (image.width != icon_side || image.height != icon_side) {
        png_image_free(&image);
        return std::unexpected(concat(path.string(), ": ", std::to_string(image.width), " x ",
                                      std::to_string(image.height), " pixels, expected ", std::to_string(icon_side),
                                      " x ", std::to_string(icon_side)));
    }
    image.format = PNG_FORMAT_RGBA;
    std::string pixels(PNG_IMAGE_SIZE(image), '\0');
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr))
        return std::unexpected(concat(path.string(), ": ", image.message));
    return pixels;
}

std::string cpp_string(std::string_view text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c == '\n') {
            out += "\\n";
        } else if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
        } else {
            const char octal[] = {'\\', static_cast<char>('0' + (c >> 6)), static_cast<char>('0' + ((c >> 3) & 7)),
                                  static_cast<char>('0' + (c & 7)), '\0'};
            out += octal;
        }
    }
    return out + "\"";
}

// A quoted file name for the assembler's .incbin, inside the C++ string of the asm block.
std::string incbin_line(const fs::path& path) {
    std::string quoted = "\"";
    for (char c : fs::absolute(path).string()) {
        if (c == '"' || c == '\\') quoted += '\\';
        quoted += c;
    }
    quoted += '"';
    return cpp_string(".incbin " + quoted + "\n");
}

std::string generate_source(const Options& options, const std::vector<Asset>& assets,
                            const std::vector<std::string>& hashes, std::size_t blob_size) {
    constexpr std::size_t icon_bytes = icon_side * icon_side * 4;
    std::size_t total = 0;
    for (const auto& asset : assets) total += asset.bytes.size();

    std::ostringstream out;
    out << "// Generated by norvalesk_asset_packer from " << options.web.generic_string() << "; do not edit.\n"
        << "#include \"config/assets.hpp\"\n#include \"config/context.hpp\"\n\n#include <array>\n#include <cstdint>\n\n"
        << "// The brotli streams back to back, then the icon's pixels; a trailing byte keeps an empty\n"
        << "// blob a valid array.\n"
        << "asm(\".pushsection .rodata.norvalesk_packed,\\\"a\\\",@progbits\\n\"\n";
    for (auto [symbol, path] : {std::pair{std::string_view("norvalesk_packed_streams"), options.blob_out},
                                std::pair{std::string_view("norvalesk_packed_icon"), options.icon_out}}) {
        out << "    \".balign 16\\n.globl " << symbol << "\\n.hidden " << symbol << "\\n.type " << symbol
            << ", @object\\n" << symbol << ":\\n\"\n"
            << "    " << incbin_line(path) << "\n"
            << "    \".byte 0\\n.size " << symbol << ", . - " << symbol << "\\n\"\n";
    }
    out << "    \".popsection\\n\");\n\n"
        << "extern \"C\" __attribute__((visibility(\"hidden\"))) const std::uint8_t norvalesk_packed_streams["
        << blob_size + 1 << "];\n"
        << "extern \"C\" __attribute__((visibility(\"hidden\"))) const std::uint8_t norvalesk_packed_icon["
        << icon_bytes + 1 << "];\n\n"
        << "namespace norvalesk::config {\n\nnamespace {\n\n"
        << "// " << assets.size() << " files, " << total << " bytes, packed into " << blob_size << " bytes.\n"
        << "constexpr std::array<PackedAsset, " << assets.size() << "> packed_assets{{\n";
    std::size_t offset = 0;
    for (const auto& asset : assets) {
        out << "    {" << cpp_string(asset.key) << ", {norvalesk_packed_streams + " << offset << ", "
            << asset.compressed.size() << "}, " << asset.bytes.size() << "},\n";
        offset += asset.compressed.size();
    }
    out << "}};\n\n"
        << "constexpr std::array<std::string_view, " << hashes.size() << "> packed_script_hashes{{\n";
    for (const auto& hash : hashes) out << "    " << cpp_string(hash) << ",\n";
    out << "}};\n\n} // namespace\n\n"
        << "const AssetTable& AssetTable::packed() {\n"
        << "    static const AssetTable table(packed_assets, packed_script_hashes);\n"
        << "    return table;\n"
        << "}\n\n"
        << "WindowIcon packed_window_icon() {\n"
        << "    return {.width = " << icon_side << ", .height = " << icon_side << ", .rgba = {norvalesk_packed_icon, "
        << icon_bytes << "}};\n"
        << "}\n\n"
        << "} // namespace norvalesk::config\n";
    return out.str();
}

std::string depfile_path(const fs::path& path) {
    std::string out;
    for (char c : fs::absolute(path).generic_string()) {
        if (c == ' ' || c == '#' || c == '\\') out += '\\';
        if (c == '$') out += '$';
        out += c;
    }
    return out;
}

// Every file and folder read, so that adding, removing or changing a web file reruns the packer.
std::string generate_depfile(const Options& options, const std::vector<Asset>& assets,
                             const std::vector<fs::path>& directories) {
    std::string out = depfile_path(options.cpp_out) + ":";
    auto add = [&](const fs::path& path) { out += " \\\n  " + depfile_path(path); };
    for (const auto& directory : directories) add(directory);
    for (const auto& asset : assets) add(asset.path);
    add(options.icon);
    return out + "\n";
}

Result<void> run(const Options& options) {
    std::vector<fs::path> directories;
    auto assets = collect(options, directories);
    if (!assets) return std::unexpected(assets.error());
    if (auto status = compress_all(*assets, options.quality); !status) return status;

    std::vector<std::string> hashes;
    std::string blob;
    for (const auto& asset : *assets) {
        if (norvalesk::config::is_script_key(asset.key))
            hashes.push_back(norvalesk::config::script_hash_source(asset.bytes));
        blob += asset.compressed;
    }
    std::ranges::sort(hashes);

    auto icon = decode_icon(options.icon);
    if (!icon) return std::unexpected(icon.error());

    for (const auto& [path, bytes] : {std::pair<fs::path, std::string_view>{options.blob_out, blob},
                                      std::pair<fs::path, std::string_view>{options.icon_out, *icon}})
        if (auto status = write_file(path, bytes); !status) return status;
    // The source is written last and always, so its change makes the compiler embed the new blob.
    if (auto status = write_file(options.cpp_out, generate_source(options, *assets, hashes, blob.size())); !status)
        return status;
    if (options.depfile)
        if (auto status = write_file(*options.depfile, generate_depfile(options, *assets, directories)); !status)
            return status;

    std::size_t total = 0;
    for (const auto& asset : *assets) total += asset.bytes.size();
    std::cout << "packed " << assets->size() << " files (" << hashes.size() << " scripts): " << total
              << " bytes into " << blob.size() << " bytes\n";
    return {};
}

} // namespace

int main(int argc, char** argv) {
    auto options = parse_options(argc, argv);
    if (!options) {
        usage();
        return 2;
    }
    if (auto status = run(*options); !status) {
        std::cerr << "norvalesk_asset_packer: " << status.error() << "\n";
        return 1;
    }
    return 0;
}
