#pragma once

#include "shell/invocation.hpp"
#include "support/result.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace norvalesk::app {

// Decoding of a command's arguments by camelCase key; failures are the shell's own texts.
class Arguments {
public:
    Arguments(std::string_view command, const Json& object) : m_command(command), m_object(object) {}

    [[nodiscard]] Result<std::string> text(std::string_view key) const;
    [[nodiscard]] Result<std::optional<std::string>> optional_text(std::string_view key) const;
    [[nodiscard]] Result<std::optional<bool>> optional_boolean(std::string_view key) const;

private:
    [[nodiscard]] const Json* find(std::string_view key) const;
    [[nodiscard]] std::string wrong_type(std::string_view key, const Json& value, std::string_view expected) const;

    std::string_view m_command;
    const Json& m_object;
};

// "invalid type: integer `5`, expected a string"
std::string describe_type_mismatch(const Json& value, std::string_view expected);

} // namespace norvalesk::app
