#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace norvalesk::shell {

// The engine's switch for its compositing path: set to anything but "0", it paints into shared memory on
// the CPU; unset, it composites through DMA-BUF buffers, on the GPU when there is one.
inline constexpr const char* renderer_variable = "WEBKIT_DISABLE_DMABUF_RENDERER";

enum class RendererChoice {
    UserSetting,   // the user set the variable: it stands as it is
    EngineDefault, // a GPU can render: the engine's own choice, where blur and motion are cheap
    SharedMemory,  // no GPU: DMA-BUF would composite with software GL, far slower than shared memory
};

// The device nodes of the DRM folder (/dev/dri) this process may use; none when the folder is missing.
using DeviceListing = std::function<std::vector<std::string>()>;

// True for a DRM render node: "renderD" and its minor number.
[[nodiscard]] bool is_render_node(std::string_view name);

// `user_setting` is the variable's value when the user set it (an empty value counts as set, as it does
// for the engine). The folder is listed only when the user left the choice to the program.
[[nodiscard]] RendererChoice choose_renderer(std::optional<std::string_view> user_setting,
                                             const DeviceListing& list_devices);

// The names under `folder` whose nodes this process may open for reading and writing: a render node
// it may not open gives it no GPU either.
[[nodiscard]] std::vector<std::string> usable_devices(const std::filesystem::path& folder = "/dev/dri");

// How the pages draw their continuous motions and glass, named on their root element (data-renderer)
// before their first paint: in shared memory every frame repaints the window on the CPU and the engine
// draws no backdrop blur, so the pages step their motions and keep floating panels opaque.
enum class RendererForm { SharedMemory, EngineDefault };

// The form the engine takes for a value of the variable (nullopt when unset): as the engine reads it,
// any value but "0" turns DMA-BUF off, an empty one included.
[[nodiscard]] RendererForm renderer_form(std::optional<std::string_view> variable);

// The form of this process's environment, read after apply_renderer_choice(): what its web processes inherit.
[[nodiscard]] RendererForm current_renderer_form();

// The value of the pages' data-renderer attribute: "shared-memory" or "engine-default".
[[nodiscard]] std::string_view renderer_form_name(RendererForm form);

// Applies the choice for this machine to the process's environment; called before the engine starts
// its first web process, which inherits it.
void apply_renderer_choice();

} // namespace norvalesk::shell
