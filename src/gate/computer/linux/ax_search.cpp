#include "gate/computer/linux/ax_search.hpp"

#include "gate/computer/linux/ax_cache.hpp"
#include "gate/computer/linux/ax_handles.hpp"
#include "gate/computer/linux/ax_interfaces.hpp"
#include "gate/computer/linux/ax_reads.hpp"
#include "gate/computer/tool_elements.hpp"

#include <algorithm>
#include <functional>
#include <optional>
#include <vector>

namespace norvalesk::gate::computer::ax {

namespace {

// As a capture: elements at this depth are read, their children never.
constexpr int depth_bound = 48;
// As a capture reads a field's value.
constexpr gint value_characters = 65536;
// Values are read for this many visited nodes at a time, so a search that finds its matches
// early reads no more texts than it needs.
constexpr std::size_t value_chunk = 256;

struct Offered {
    bool text = false;
    bool value = false;
};

struct Node {
    ElementRef ref;
    int depth = 0;
    bool fetched = false;
    std::optional<guint32> role;
    std::uint64_t states = 0;
    std::optional<std::string> name;
    std::optional<std::string> description;
    std::optional<Offered> offered; // known when the cache told
    std::vector<std::size_t> children;
};

AtspiBus::Request property_request(const ElementRef& object, const char* interface, const char* name) {
    return {object, interfaces::properties, "Get", g_variant_new("(ss)", interface, name), "(v)"};
}

Variant unbox(const Variant& reply) {
    if (!reply) return nullptr;
    GVariant* boxed = nullptr;
    g_variant_get(reply.get(), "(v)", &boxed);
    return Variant(boxed);
}

class Walk {
public:
    Walk(AtspiBus& bus, const ObjectCache& cache, std::size_t node_limit,
         std::chrono::steady_clock::time_point give_up_at)
        : m_bus(bus), m_cache(cache), m_node_limit(node_limit), m_give_up_at(give_up_at) {}

    std::vector<Node> nodes;

    bool stopped() const { return m_stopped; }

    // Reads the given nodes and the subtrees below them, up to `budget` nodes, as one stream of
    // calls: each reply sends the calls it makes necessary at once.
    void fetch(const std::vector<std::size_t>& first, std::size_t budget) {
        AtspiBus::Pipeline pipeline(m_bus);
        std::size_t started = 0;
        std::function<void(std::size_t)> read = [&](std::size_t index) {
            ++started;
            const ElementRef ref = nodes[index].ref;
            if (const CachedObject* cached = m_cache.find(ref)) {
                Node& node = nodes[index];
                node.fetched = true;
                node.role = cached->role;
                node.states = cached->states;
                node.name = cached->name;
                node.description = cached->description;
                node.offered = Offered{cached->text, cached->value};
                if (node.depth >= depth_bound) return;
                for (const auto& child : *cached->children) {
                    nodes.push_back(Node{child, nodes[index].depth + 1});
                    const auto added = nodes.size() - 1;
                    nodes[index].children.push_back(added);
                    if (started < budget) read(added);
                }
                return;
            }
            pipeline.add({ref, interfaces::accessible, "GetRole", nullptr, "(u)"}, [&, index, ref](Variant reply) {
                if (!reply) return;
                guint32 number = 0;
                g_variant_get(reply.get(), "(u)", &number);
                nodes[index].role = number;
                // The states only where they name the role.
                if (number == ATSPI_ROLE_TEXT || number == ATSPI_ROLE_ENTRY)
                    pipeline.add({ref, interfaces::accessible, "GetState", nullptr, "(au)"},
                                 [&, index](Variant states) { nodes[index].states = reads::states_of(states.get()); });
            });
            pipeline.add(
                {ref, interfaces::properties, "GetAll", g_variant_new("(s)", interfaces::accessible), "(a{sv})"},
                [&, index, ref](Variant reply) {
                    nodes[index].fetched = true; // what it answered, or nothing if it did not
                    std::optional<gint32> child_count;
                    if (reply) {
                        GVariant* dictionary = g_variant_get_child_value(reply.get(), 0);
                        GVariant* name = g_variant_lookup_value(dictionary, "Name", nullptr);
                        GVariant* description = g_variant_lookup_value(dictionary, "Description", nullptr);
                        GVariant* count = g_variant_lookup_value(dictionary, "ChildCount", G_VARIANT_TYPE_INT32);
                        nodes[index].name = reads::unboxed_string(name);
                        nodes[index].description = reads::unboxed_string(description);
                        if (count) child_count = g_variant_get_int32(count);
                        for (GVariant* value : {name, description, count})
                            if (value) g_variant_unref(value);
                        g_variant_unref(dictionary);
                    }
                    // A negative count means the object does not know yet (a web page's tree is
                    // built as it is read): only 0 says there is nothing below.
                    if (nodes[index].depth >= depth_bound || child_count.value_or(1) == 0) return;
                    pipeline.add({ref, interfaces::accessible, "GetChildren", nullptr, "(a(so))"},
                                 [&, index, ref, child_count](Variant children) {
                                     auto listed = reads::children_of(children.get());
                                     // An embedded tree (a web view's page) is reached by index.
                                     if (listed.empty() && child_count.value_or(0) > 0)
                                         listed = reads::embedded_children(m_bus, ref, *child_count);
                                     for (auto& child : listed) {
                                         nodes.push_back(Node{std::move(child), nodes[index].depth + 1});
                                         const auto added = nodes.size() - 1;
                                         nodes[index].children.push_back(added);
                                         if (started < budget) read(added);
                                     }
                                 });
                });
        };
        for (auto index : first)
            if (started < budget) read(index);
        pipeline.run([&] {
            // An application that stopped answering yields nothing more worth listing.
            if (m_bus.hung(nodes.front().ref.bus) || std::chrono::steady_clock::now() >= m_give_up_at) m_stopped = true;
            return m_stopped;
        });
    }

    // The capture's visiting order, reading ahead whatever it reaches unread; whether the node
    // limit or a stop cut it short.
    std::pair<std::vector<std::size_t>, bool> order() {
        std::vector<std::size_t> visited;
        std::vector<std::size_t> stack{0};
        while (!stack.empty()) {
            const auto index = stack.back();
            if (!nodes[index].fetched) {
                if (m_stopped) return {visited, true};
                std::vector<std::size_t> unread;
                for (auto waiting = stack.rbegin(); waiting != stack.rend(); ++waiting)
                    if (!nodes[*waiting].fetched) unread.push_back(*waiting);
                fetch(unread, m_node_limit - visited.size());
                if (!nodes[index].fetched) return {visited, true};
            }
            stack.pop_back();
            visited.push_back(index);
            // Pushed in order, so the last child is visited first.
            for (auto child : nodes[index].children) stack.push_back(child);
            if (visited.size() == m_node_limit) return {visited, !stack.empty()};
        }
        return {visited, false};
    }

private:
    AtspiBus& m_bus;
    const ObjectCache& m_cache;
    std::size_t m_node_limit;
    std::chrono::steady_clock::time_point m_give_up_at;
    bool m_stopped = false;
};

} // namespace

ElementSearch search_tree(AtspiBus& bus, const ElementRef& window, std::size_t node_limit,
                          const std::string& folded_query, std::size_t match_limit,
                          std::chrono::steady_clock::time_point give_up_at) {
    ElementSearch found;
    if (node_limit == 0) return found;
    const auto cache = ObjectCache::read(bus, window.bus, give_up_at);
    Walk walk(bus, cache, node_limit, give_up_at);
    walk.nodes.push_back(Node{window, 0});
    auto [visited, cut] = walk.order();
    // A walk that stopped for a hung application or the time budget read only part of the tree.
    found.cut = cut || walk.stopped();

    std::vector<std::pair<std::size_t, CapturedElement>> kept;
    for (std::size_t start = 0; start < visited.size() && !found.truncated; start += value_chunk) {
        const std::size_t end = std::min(visited.size(), start + value_chunk);
        std::vector<CapturedElement> elements;
        std::vector<std::size_t> undecided; // positions in `elements` whose value may decide
        std::vector<AtspiBus::Request> interfaces;
        for (std::size_t position = start; position < end; ++position) {
            const Node& node = walk.nodes[visited[position]];
            CapturedElement element;
            element.role = node.role ? reads::role_name_of(*node.role, node.states) : std::string();
            element.secure = reads::is_secure(element.role);
            element.title = node.name;
            element.description = node.description;
            // A credential is never read, nor anything whose role could not be told; nor a value
            // that could not change whether the node matches.
            if (!element.secure && !element.role.empty() && !element_matches(element, folded_query)) {
                // Asked only where the cache did not tell.
                if (!node.offered)
                    interfaces.push_back({node.ref, interfaces::accessible, "GetInterfaces", nullptr, "(as)"});
                undecided.push_back(elements.size());
            }
            elements.push_back(std::move(element));
        }
        auto replies = bus.call_all(std::move(interfaces));
        std::vector<Offered> offered(undecided.size());
        for (std::size_t i = 0, next = 0; i < undecided.size(); ++i) {
            const Node& node = walk.nodes[visited[start + undecided[i]]];
            if (node.offered) {
                offered[i] = *node.offered;
                continue;
            }
            const auto names = reads::interfaces_of(replies[next++].get());
            offered[i] = Offered{reads::offers(names, interfaces::text), reads::offers(names, interfaces::value)};
        }
        // As a capture reads a value: the Text interface's text, else the Value interface's number.
        std::vector<AtspiBus::Request> counts;
        std::vector<std::pair<std::size_t, bool>> counted; // element, text (else number)
        for (std::size_t i = 0; i < undecided.size(); ++i) {
            const Node& node = walk.nodes[visited[start + undecided[i]]];
            if (offered[i].text) {
                counts.push_back(property_request(node.ref, interfaces::text, "CharacterCount"));
                counted.emplace_back(undecided[i], true);
            } else if (offered[i].value) {
                counts.push_back(property_request(node.ref, interfaces::value, "CurrentValue"));
                counted.emplace_back(undecided[i], false);
            }
        }
        auto answers = bus.call_all(std::move(counts));
        std::vector<AtspiBus::Request> texts;
        std::vector<std::size_t> texted;
        for (std::size_t i = 0; i < counted.size(); ++i) {
            const auto [position, text] = counted[i];
            auto answer = unbox(answers[i]);
            if (!text) {
                elements[position].value = reads::number_text(answer.get());
                continue;
            }
            if (!answer || !g_variant_is_of_type(answer.get(), G_VARIANT_TYPE_INT32)) continue;
            const gint characters = std::min(g_variant_get_int32(answer.get()), value_characters);
            if (characters <= 0) continue;
            const Node& node = walk.nodes[visited[start + position]];
            texts.push_back({node.ref, interfaces::text, "GetText", g_variant_new("(ii)", 0, characters), "(s)"});
            texted.push_back(position);
        }
        auto text_replies = bus.call_all(std::move(texts));
        for (std::size_t i = 0; i < texted.size(); ++i) {
            if (!text_replies[i]) continue;
            const gchar* content = nullptr;
            g_variant_get(text_replies[i].get(), "(&s)", &content);
            if (content && *content) elements[texted[i]].value = std::string(content);
        }

        for (std::size_t i = 0; i < elements.size(); ++i) {
            if (!element_matches(elements[i], folded_query)) continue;
            if (kept.size() == match_limit) {
                found.truncated = true;
                break;
            }
            elements[i].value.reset();
            kept.emplace_back(visited[start + i], std::move(elements[i]));
        }
    }

    std::vector<AtspiBus::Request> extents;
    for (const auto& [index, element] : kept)
        extents.push_back({walk.nodes[index].ref, interfaces::component, "GetExtents",
                           g_variant_new("(u)", static_cast<guint32>(ATSPI_COORD_TYPE_SCREEN)), "((iiii))"});
    auto frames = bus.call_all(std::move(extents));
    for (std::size_t i = 0; i < kept.size(); ++i) {
        auto& element = kept[i].second;
        element.frame = reads::extents_of(frames[i].get()).value_or(ElementFrame{});
        element.handle = HandleRegistry::instance().add(walk.nodes[kept[i].first].ref);
        found.matches.push_back(std::move(element));
    }
    return found;
}

} // namespace norvalesk::gate::computer::ax
