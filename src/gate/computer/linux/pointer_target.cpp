#include "gate/computer/linux/pointer_target.hpp"

#include "gate/computer/linux/monitors.hpp"
#include "gate/computer/linux/window_owners.hpp"
#include "gate/computer/linux/x11_stacking.hpp"

#include <string>

namespace norvalesk::gate::computer::x11 {

namespace {

constexpr std::string_view off_monitor =
    "O ponto ({}, {}) da janela {} fica na tela do X, mas fora de todos os monitores: o ponteiro pararia na borda de um monitor, sobre outra janela; nenhum evento é postado.";
constexpr std::string_view covered_now =
    "No instante do evento, o pixel ({}, {}) estava coberto pela janela {}, não pela janela concedida {}; nenhum evento é postado.";
constexpr std::string_view bare_now =
    "No instante do evento, o pixel ({}, {}) não estava sobre a janela concedida {}; nenhum evento é postado.";
constexpr std::string_view other_client =
    "O pixel ({}, {}) cai na janela {}, que outro programa pôs dentro da janela concedida {}; nenhum evento é postado.";

} // namespace

Outcome<void> require_pointer_target(Connection& connection, std::int64_t window_id, int x, int y) {
    const auto px = std::to_string(x), py = std::to_string(y), id = std::to_string(window_id);
    if (!on_a_monitor(connection, x, y)) return refuse(codes::outside_scope, fill(off_monitor, {px, py, id}));
    auto top = top_client_at(connection, x, y);
    if (!top) return refuse(codes::forbidden_target, fill(bare_now, {px, py, id}));
    if (*top != window_id) return refuse(codes::forbidden_target, fill(covered_now, {px, py, std::to_string(*top), id}));
    if (auto foreign = foreign_window_at(connection, static_cast<unsigned long>(window_id), x, y))
        return refuse(codes::forbidden_target, fill(other_client, {px, py, std::to_string(*foreign), id}));
    return {};
}

} // namespace norvalesk::gate::computer::x11
