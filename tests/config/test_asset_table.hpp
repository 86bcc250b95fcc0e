#pragma once

#include "config/assets.hpp"

#include <brotli/encode.h>

#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace norvalesk::config::testing {

inline std::vector<std::uint8_t> brotli(std::string_view text) {
    std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(text.size()) + 16);
    std::size_t size = out.size();
    BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, text.size(),
                          reinterpret_cast<const std::uint8_t*>(text.data()), &size, out.data());
    out.resize(size);
    return out;
}

// An asset table over brotli streams made here, with the storage the table's views point into.
class TestAssetTable {
public:
    struct File {
        std::string key;
        std::string content;
    };

    explicit TestAssetTable(std::vector<File> files, std::vector<std::string> hashes = {})
        : m_hash_texts(std::move(hashes)) {
        for (auto& file : files) {
            auto& key = m_keys.emplace_back(std::move(file.key));
            auto& stream = m_streams.emplace_back(brotli(file.content));
            m_assets.push_back({.key = key, .data = stream, .size = file.content.size()});
        }
        for (const auto& hash : m_hash_texts) m_hashes.emplace_back(hash);
        m_table.emplace(m_assets, m_hashes);
    }
    // The table views this object's own storage: it stays where it was made.
    TestAssetTable(const TestAssetTable&) = delete;
    TestAssetTable& operator=(const TestAssetTable&) = delete;

    // Replaces a record's stream or recorded size, to make a corrupt table.
    void set_stream(std::string_view key, std::vector<std::uint8_t> bytes) {
        auto& asset = record(key);
        asset.data = m_streams.emplace_back(std::move(bytes));
    }
    void set_size(std::string_view key, std::size_t size) { record(key).size = size; }

    [[nodiscard]] const AssetTable& table() const { return *m_table; }
    [[nodiscard]] std::span<const std::uint8_t> stream(std::string_view key) const { return table().find(key)->data; }

private:
    PackedAsset& record(std::string_view key) {
        for (auto& asset : m_assets)
            if (asset.key == key) return asset;
        throw std::out_of_range(std::string(key));
    }

    // Deques keep element addresses stable while the table holds views into them.
    std::deque<std::string> m_keys;
    std::deque<std::vector<std::uint8_t>> m_streams;
    std::vector<std::string> m_hash_texts;
    std::vector<std::string_view> m_hashes;
    std::vector<PackedAsset> m_assets;
    std::optional<AssetTable> m_table;
};

inline TestAssetTable make_table(std::vector<TestAssetTable::File> files, std::vector<std::string> hashes = {}) {
    return TestAssetTable(std::move(files), std::move(hashes));
}

} // namespace norvalesk::config::testing
