// What the cache's single answer may be trusted with: a node's children only when every one of
// them is there, once, in index order; nothing of another application's objects.
#include "gate/computer/linux/ax_cache.hpp"

#include <atspi/atspi-constants.h>
#include <gtest/gtest.h>

#include <string>

namespace norvalesk::gate::computer::ax {
namespace {

// One cache entry in GVariant text form: object, parent, index, child count, interfaces, name,
// role, description, first word of states.
std::string item(const std::string& path, const std::string& parent, int index, int children,
                 const std::string& interfaces, const std::string& name, unsigned states = 0,
                 const std::string& bus = ":1.7") {
    return "((\"" + bus + "\", objectpath \"/a/" + path + "\"), (\"" + bus + "\", objectpath \"/a/root\"), (\"" + bus +
           "\", objectpath \"/a/" + parent + "\"), " + std::to_string(index) + ", " + std::to_string(children) + ", " +
           interfaces + ", \"" + name + "\", uint32 " + std::to_string(ATSPI_ROLE_PUSH_BUTTON) + ", \"d " + path +
           "\", [uint32 " + std::to_string(states) + ", 0])";
}

ObjectCache parse(const std::vector<std::string>& items) {
    std::string text = "([";
    for (std::size_t i = 0; i < items.size(); ++i) text += (i ? ", " : "") + items[i];
    text += "],)";
    GError* error = nullptr;
    GVariant* reply = g_variant_parse(G_VARIANT_TYPE("(a((so)(so)(so)iiassusau))"), text.c_str(), nullptr, nullptr, &error);
    EXPECT_TRUE(reply) << (error ? error->message : "") << "\n" << text;
    g_clear_error(&error);
    auto cache = ObjectCache::from_reply(":1.7", reply);
    if (reply) g_variant_unref(g_variant_ref_sink(reply));
    return cache;
}

ElementRef at(const std::string& path) { return {":1.7", "/a/" + path}; }

TEST(AxCacheTest, KeepsANodeOnlyWithAllItsChildrenInOrder) {
    const std::string plain = "[\"org.a11y.atspi.Accessible\"]";
    const unsigned manages = 1u << ATSPI_STATE_MANAGES_DESCENDANTS;
    auto cache = parse({
        item("window", "app", 0, 3, plain, "Janela"),
        item("c", "window", 2, 0, "[\"org.a11y.atspi.Accessible\", \"org.a11y.atspi.Text\"]", "C"),
        item("a", "window", 0, 0, "[\"org.a11y.atspi.Value\"]", ""),
        item("b", "window", 1, 0, plain, "B"),
        item("gap", "elsewhere", 0, 2, plain, "lacuna"), // one of its two children is missing
        item("gap_0", "gap", 0, 0, plain, "g0"),
        item("twice", "elsewhere", 0, 2, plain, "duas vezes"), // two children claim index 0
        item("twice_a", "twice", 0, 0, plain, "t0"),
        item("twice_b", "twice", 0, 0, plain, "t1"),
        item("table", "elsewhere", 0, 1, plain, "tabela", manages),
        item("cell", "table", 0, 0, plain, "célula"),
        item("foreign", "window", 3, 0, plain, "de outro app", 0, ":1.9"),
    });
    EXPECT_EQ(cache.size(), 11u);

    const CachedObject* window = cache.find(at("window"));
    ASSERT_TRUE(window);
    ASSERT_TRUE(window->children);
    EXPECT_EQ(*window->children, (std::vector<ElementRef>{at("a"), at("b"), at("c")}));
    EXPECT_EQ(window->name, "Janela");
    EXPECT_EQ(window->description, "d window");
    EXPECT_EQ(window->role, static_cast<guint32>(ATSPI_ROLE_PUSH_BUTTON));

    const CachedObject* a = cache.find(at("a"));
    ASSERT_TRUE(a);
    EXPECT_EQ(a->name, std::nullopt); // empty, as a single read gives it
    EXPECT_TRUE(a->value);
    EXPECT_FALSE(a->text);
    EXPECT_TRUE(a->children && a->children->empty());
    const CachedObject* c = cache.find(at("c"));
    ASSERT_TRUE(c);
    EXPECT_TRUE(c->text);
    EXPECT_FALSE(c->value);

    EXPECT_FALSE(cache.find(at("gap")));
    EXPECT_FALSE(cache.find(at("twice")));
    EXPECT_FALSE(cache.find(at("table"))); // it makes its children on demand
    EXPECT_TRUE(cache.find(at("cell")));
    EXPECT_FALSE(cache.find({":1.9", "/a/foreign"}));
    EXPECT_FALSE(cache.find({":1.9", "/a/window"}));
    EXPECT_FALSE(cache.find(at("nowhere")));
}

// A web view counts the page it embeds (-1 while the page is unknown, or 1) but lists none of
// it: its children are not known to be none.
TEST(AxCacheTest, ACountThatIsNotAListIsNoChildren) {
    const std::string plain = "[\"org.a11y.atspi.Accessible\"]";
    auto cache = parse({
        item("unknown", "window", 0, -1, plain, "sem contagem"),
        item("embedding", "window", 1, 1, plain, "visão web"),
        item("leaf", "window", 2, 0, plain, "folha"),
    });
    EXPECT_FALSE(cache.find(at("unknown")));
    EXPECT_FALSE(cache.find(at("embedding")));
    const CachedObject* leaf = cache.find(at("leaf"));
    ASSERT_TRUE(leaf);
    EXPECT_TRUE(leaf->children && leaf->children->empty());
}

// The focused object is named even where the cache holds only part of the tree, and so is
// each cached object's parent, to tie it to a window.
TEST(AxCacheTest, NamesTheFocusedObjectsAndTheParents) {
    const std::string plain = "[\"org.a11y.atspi.Accessible\"]";
    const unsigned focused = 1u << ATSPI_STATE_FOCUSED;
    auto cache = parse({
        item("window", "app", 0, 3, plain, "Janela"),
        item("password", "box", 2, 0, plain, "Senha", focused), // the box itself was never announced
        item("entry", "window", 0, 0, plain, "Nome"),
    });
    EXPECT_EQ(cache.focused(), (std::vector<ElementRef>{at("password")}));
    EXPECT_EQ(cache.parent_of(at("password")), std::optional<ElementRef>(at("box")));
    EXPECT_EQ(cache.parent_of(at("window")), std::optional<ElementRef>(at("app")));
    EXPECT_EQ(cache.parent_of(at("box")), std::nullopt); // not cached
    EXPECT_EQ(cache.parent_of({":1.9", "/a/password"}), std::nullopt);
}

TEST(AxCacheTest, NoAnswerIsAnEmptyCache) {
    auto cache = ObjectCache::from_reply(":1.7", nullptr);
    EXPECT_EQ(cache.size(), 0u);
    EXPECT_FALSE(cache.find(at("window")));
    EXPECT_TRUE(cache.focused().empty());
}

} // namespace
} // namespace norvalesk::gate::computer::ax
