#pragma once

#include "fakes/temp_folder.hpp"
#include "support/result.hpp"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace norvalesk::testing {

inline std::vector<unsigned char> read_bytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void write_bytes(const std::filesystem::path& file, const std::vector<unsigned char>& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Drops the value, keeping only success or the error text, so operations can share a table.
template<typename T>
Status status_of(const Result<T>& result) {
    if (result) return {};
    return failure(result.error());
}

} // namespace norvalesk::testing
