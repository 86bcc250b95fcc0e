/*
 * Reads AT-SPI objects in two layers. The functions that take the bus send calls or fetch
 * properties, and most hand the answer to decoders such as states_of, children_of and reference,
 * which need only a GVariant; ObjectCache uses state_bits the same way on its batched reply. A
 * failed call arrives as null and leaves as an absent value, an empty list or zero bits, so
 * callers handle no errors. Nothing is stored here between calls, and results own copies of their
 * strings, so they outlive the replies.
 */
#include "gate/computer/linux/ax_reads.hpp"

#include "gate/computer/failures.hpp"
#include "gate/computer/linux/ax_interfaces.hpp"
#include "gate/computer/linux/ax_roles.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace norvalesk::gate::computer::ax::reads {

namespace {

// AT-SPI's path for "no object"; reference turns it into none.
constexpr const char* null_path = "/org/a11y/atspi/null";
// The registry lists the running applications as the children of this object, which is where
// applications starts.
const ElementRef registry_root{"org.a11y.atspi.Registry", "/org/a11y/atspi/accessible/root"};

// A field's value is for matching and for reporting what typing did: a document's whole text
// is neither, so longer texts are cut.
constexpr gint value_characters = 65536;

// The temporary returned by property lives until the end of the full expression, long enough for
// the string to be copied out.
std::optional<std::string> string_property(AtspiBus& bus, const ElementRef& element, const char* name) {
    return unboxed_string(bus.property(element, interfaces::accessible, name).get());
}

std::vector<std::string> offered_interfaces(AtspiBus& bus, const ElementRef& element) {
    return interfaces_of(bus.call(element, interfaces::accessible, "GetInterfaces", nullptr, "(as)").get());
}

} // namespace

// A value of another type and an empty string both come out as none, so callers have one case for
// nothing to report.
std::optional<std::string> unboxed_string(GVariant* value) {
    if (!value || !g_variant_is_of_type(value, G_VARIANT_TYPE_STRING)) return std::nullopt;
    const gchar* text = g_variant_get_string(value, nullptr);
    if (!text || !*text) return std::nullopt;
    return std::string(text);
}

// The pair must be non-null and of type (so). Both strings are copied, so the caller may unref it
// straight afterwards.
std::optional<ElementRef> reference(GVariant* pair) {
    const gchar* name = nullptr;
    const gchar* path = nullptr;
    g_variant_get(pair, "(&s&o)", &name, &path);
    if (!name || !*name || !path || std::strcmp(path, null_path) == 0) return std::nullopt;
    return ElementRef{name, path};
}

std::vector<std::string> interfaces_of(GVariant* reply) {
    std::vector<std::string> names;
    if (!reply) return names;
    GVariantIter* iter = nullptr;
    // This format allocates an iterator that belongs to this function, hence the free below.
    g_variant_get(reply, "(as)", &iter);
    const gchar* name = nullptr;
    while (g_variant_iter_next(iter, "&s", &name)) names.emplace_back(name);
    g_variant_iter_free(iter);
    return names;
}

bool offers(const std::vector<std::string>& names, const char* interface) {
    return std::find(names.begin(), names.end(), interface) != names.end();
}

// Zero sizes pass, and so do moderately negative corners: x = -1920 with a width of 800 is a valid
// frame, as on a monitor to the left of the main one.
std::optional<ElementFrame> extents_of(GVariant* reply) {
    if (!reply) return std::nullopt;
    gint32 x = 0, y = 0, width = 0, height = 0;
    g_variant_get(reply, "((iiii))", &x, &y, &width, &height);
    // Toolkits report -1 sizes (or a -2^31 corner) for something that is not on screen.
    if (width < 0 || height < 0 || x <= -1000000 || y <= -1000000) return std::nullopt;
    return ElementFrame{static_cast<double>(x), static_cast<double>(y), static_cast<double>(width),
                        static_cast<double>(height)};
}

// No answer and no states set both give 0. A caller that must tell them apart needs another sign,
// as FocusFinder has in its check for a hung application.
std::uint64_t states_of(GVariant* reply) {
    if (!reply) return 0;
    GVariant* words = g_variant_get_child_value(reply, 0);
    const auto bits = state_bits(words);
    g_variant_unref(words);
    return bits;
}

// The first word carries states 0 to 31, the second 32 to 63: a second word of 2 sets bit 33. A
// missing word leaves zeros, and stopping after two keeps the shift below 64.
std::uint64_t state_bits(GVariant* words) {
    GVariantIter iter;
    g_variant_iter_init(&iter, words);
    guint64 bits = 0;
    guint32 word = 0;
    for (int index = 0; index < 2 && g_variant_iter_next(&iter, "u", &word); ++index)
        bits |= static_cast<guint64>(word) << (32 * index);
    return bits;
}

// Entries that name no object are dropped, so a position in the result need not be the child's
// index in its parent. The list and each pair are new references and are unreffed here.
std::vector<ElementRef> children_of(GVariant* reply) {
    std::vector<ElementRef> result;
    if (!reply) return result;
    GVariant* list = g_variant_get_child_value(reply, 0);
    const gsize count = g_variant_n_children(list);
    result.reserve(count);
    for (gsize i = 0; i < count; ++i) {
        GVariant* pair = g_variant_get_child_value(list, i);
        if (auto child = reference(pair)) result.push_back(std::move(*child));
        g_variant_unref(pair);
    }
    g_variant_unref(list);
    return result;
}

// The states matter only for text and entry roles; a password text keeps its secure name even when
// it is multi-line.
std::string role_name_of(guint32 number, std::uint64_t states) {
    const auto atspi_role = static_cast<AtspiRole>(number);
    Lines lines = Lines::Single;
    if ((atspi_role == ATSPI_ROLE_TEXT || atspi_role == ATSPI_ROLE_ENTRY) && holds(states, ATSPI_STATE_MULTI_LINE))
        lines = Lines::Multiple;
    return ax_role_name(atspi_role, lines);
}

// Only a finite double is turned into text; an integer, NaN or infinity gives none.
std::optional<std::string> number_text(GVariant* value) {
    if (!value || !g_variant_is_of_type(value, G_VARIANT_TYPE_DOUBLE)) return std::nullopt;
    const double number = g_variant_get_double(value);
    if (!std::isfinite(number)) return std::nullopt;
    return plain_number(number);
}

std::string role(AtspiBus& bus, const ElementRef& element) {
    auto reply = bus.call(element, interfaces::accessible, "GetRole", nullptr, "(u)");
    if (!reply) return {};
    guint32 number = 0;
    g_variant_get(reply.get(), "(u)", &number);
    const auto atspi_role = static_cast<AtspiRole>(number);
    // The states are asked for only where they change the name.
    if (atspi_role != ATSPI_ROLE_TEXT && atspi_role != ATSPI_ROLE_ENTRY) return ax_role_name(atspi_role);
    // If this second call fails, the states are 0 and the element is named as a single-line field.
    return role_name_of(number, states(bus, element));
}

// Expects a name already mapped by role or role_name_of, not an AT-SPI role number.
bool is_secure(const std::string& role) { return role == secure_text_role; }

std::optional<std::string> title(AtspiBus& bus, const ElementRef& element) {
    return string_property(bus, element, "Name");
}

std::optional<std::string> description(AtspiBus& bus, const ElementRef& element) {
    return string_property(bus, element, "Description");
}

// Text takes precedence over Value. For an object offering both, an empty or failed text read
// gives none and does not fall back to the number.
std::optional<std::string> value(AtspiBus& bus, const ElementRef& element) {
    const auto offered = offered_interfaces(bus, element);
    if (offers(offered, interfaces::text)) {
        auto count = bus.property(element, interfaces::text, "CharacterCount");
        if (!count || !g_variant_is_of_type(count.get(), G_VARIANT_TYPE_INT32)) return std::nullopt;
        // The limit counts characters, not bytes: of 100000 characters the first 65536 are asked
        // for, and their UTF-8 form may take more bytes than that.
        const gint characters = std::min(g_variant_get_int32(count.get()), value_characters);
        if (characters <= 0) return std::nullopt;
        auto text = bus.call(element, interfaces::text, "GetText", g_variant_new("(ii)", 0, characters), "(s)");
        if (!text) return std::nullopt;
        const gchar* content = nullptr;
        g_variant_get(text.get(), "(&s)", &content);
        if (!content || !*content) return std::nullopt;
        return std::string(content);
    }
    if (offers(offered, interfaces::value))
        return number_text(bus.property(element, interfaces::value, "CurrentValue").get());
    return std::nullopt;
}

std::optional<ElementFrame> frame(AtspiBus& bus, const ElementRef& element) {
    return extents_of(bus.call(element, interfaces::component, "GetExtents",
                               g_variant_new("(u)", static_cast<guint32>(ATSPI_COORD_TYPE_SCREEN)), "((iiii))")
                          .get());
}

std::uint64_t states(AtspiBus& bus, const ElementRef& element) {
    return states_of(bus.call(element, interfaces::accessible, "GetState", nullptr, "(au)").get());
}

// The count is asked for only when the list comes back empty, so an object that lists children
// costs one call. A count of zero or less yields an empty result without further calls.
std::vector<ElementRef> children(AtspiBus& bus, const ElementRef& element) {
    auto listed = children_of(bus.call(element, interfaces::accessible, "GetChildren", nullptr, "(a(so))").get());
    if (!listed.empty()) return listed;
    auto count = bus.property(element, interfaces::accessible, "ChildCount");
    if (!count || !g_variant_is_of_type(count.get(), G_VARIANT_TYPE_INT32)) return listed;
    return embedded_children(bus, element, g_variant_get_int32(count.get()));
}

// A count of 40 asks for indexes 0 to 15, one call each. An index that fails or names no object is
// skipped, so the result can be shorter than the count.
std::vector<ElementRef> embedded_children(AtspiBus& bus, const ElementRef& element, std::int32_t count) {
    std::vector<ElementRef> result;
    for (std::int32_t index = 0; index < std::min(count, embedded_children_bound); ++index) {
        auto reply = bus.call(element, interfaces::accessible, "GetChildAtIndex", g_variant_new("(i)", index), "((so))");
        if (!reply) continue;
        GVariant* pair = g_variant_get_child_value(reply.get(), 0);
        if (auto child = reference(pair)) result.push_back(std::move(*child));
        g_variant_unref(pair);
    }
    return result;
}

// The type check comes first because reference unpacks its argument as exactly (so).
std::optional<ElementRef> parent(AtspiBus& bus, const ElementRef& element) {
    auto value = bus.property(element, interfaces::accessible, "Parent");
    if (!value || !g_variant_is_of_type(value.get(), G_VARIANT_TYPE("(so)"))) return std::nullopt;
    return reference(value.get());
}

// The answer depends on the bus name alone, not on the object's path.
std::optional<std::int32_t> process_id(AtspiBus& bus, const ElementRef& element) {
    return bus.process_of(element.bus);
}

// With a pid given, an application whose process is unknown is left out, since an empty optional
// never equals a set one. Without a pid no process is looked up.
std::vector<ElementRef> applications(AtspiBus& bus, std::optional<std::int32_t> pid) {
    std::vector<ElementRef> result;
    for (auto& application : children(bus, registry_root))
        if (!pid || bus.process_of(application.bus) == pid) result.push_back(std::move(application));
    return result;
}

std::optional<ElementRef> child_at(AtspiBus& bus, const ElementRef& element, double x, double y) {
    // Rounding down keeps points left of or above the origin in their own pixel: -0.5 becomes -1,
    // where a plain cast would give 0.
    auto reply = bus.call(element, interfaces::component, "GetAccessibleAtPoint",
                          g_variant_new("(iiu)", static_cast<gint32>(std::floor(x)), static_cast<gint32>(std::floor(y)),
                                        static_cast<guint32>(ATSPI_COORD_TYPE_SCREEN)),
                          "((so))");
    if (!reply) return std::nullopt;
    GVariant* pair = g_variant_get_child_value(reply.get(), 0);
    auto child = reference(pair);
    g_variant_unref(pair);
    // Some toolkits answer with the element itself at the bottom.
    if (!child || *child == element) return std::nullopt;
    return child;
}

// A failed call and a refusal both give false. True is the object's own answer; the FOCUSED state
// is not read back here.
bool grab_focus(AtspiBus& bus, const ElementRef& element) {
    auto reply = bus.call(element, interfaces::component, "GrabFocus", nullptr, "(b)");
    if (!reply) return false;
    gboolean granted = FALSE;
    g_variant_get(reply.get(), "(b)", &granted);
    return granted;
}

} // namespace norvalesk::gate::computer::ax::reads
