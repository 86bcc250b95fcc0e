#pragma once

#include <memory>
#include <span>
#include <string>

namespace norvalesk::meetings {

// SHA-256 fed chunk by chunk, so a download is hashed while it streams.
class Sha256Stream {
public:
    Sha256Stream();
    ~Sha256Stream();
    Sha256Stream(const Sha256Stream&) = delete;
    Sha256Stream& operator=(const Sha256Stream&) = delete;

    void restart();
    void update(std::span<const char> bytes);
    // Lower-case hexadecimal digest of everything fed since the last restart.
    [[nodiscard]] std::string hex_digest();

private:
    struct Context;
    std::unique_ptr<Context> m_context;
};

} // namespace norvalesk::meetings
