#include "gate/computer/browser_bridge.hpp"
#include "gate/computer/channel.hpp"
#include "gate/computer/tool_messages.hpp"

#include <functional>
#include <mutex>
#include <utility>

namespace norvalesk::gate::computer::channel {

namespace {

// Without a platform backend nothing may touch the desktop: both permission checks say no.
class UnavailableAccessibility final : public Accessibility {
public:
    bool trusted() override { return false; }
    Outcome<std::vector<CapturedElement>> capture(std::int64_t, std::int32_t, std::size_t) override { return gone(); }
    void forget(const std::vector<std::int64_t>&) override {}
    Outcome<ElementFrame> frame_of(std::int64_t) override { return gone(); }
    Outcome<ElementFrame> window_frame(std::int64_t, std::int32_t) override { return gone(); }
    Outcome<PointHit> element_at(double, double) override { return gone(); }
    std::optional<std::int32_t> process_of(std::int64_t) override { return std::nullopt; }

private:
    static std::unexpected<BridgeFailure> gone() {
        return refuse(codes::not_granted, std::string(messages::accessibility_not_granted));
    }
};

class UnavailableBackend final : public EffectBackend {
public:
    Outcome<ActionState> move_pointer(const ElementTarget&) override { return gone(); }
    Outcome<ActionState> raise_window(std::int64_t, std::int32_t) override { return gone(); }
    Outcome<CapturedPixels> capture_pixels(const CaptureTarget&) override { return gone(); }
    Outcome<void> open_application(const std::string&) override { return gone(); }
    Outcome<ActionState> click(const ElementTarget&, bool) override { return gone(); }
    Outcome<ActionState> act_at(const PointAction&, double, double) override { return gone(); }
    Outcome<ActionState> scroll(const ElementTarget&, std::int32_t, std::int32_t) override { return gone(); }
    Outcome<ActionState> press_key(const ElementTarget&, std::uint16_t, Command) override { return gone(); }
    Outcome<ActionState> type_text(const ElementTarget&, const std::string&, const ActionInterrupt&) override {
        return gone();
    }
    Outcome<std::vector<WindowInfo>> list_windows() override { return gone(); }
    Outcome<std::optional<WindowInfo>> window_at(double, double) override { return gone(); }
    Outcome<Bounds> screen_bounds() override { return gone(); }
    bool screen_access_granted() override { return false; }

private:
    static std::unexpected<BridgeFailure> gone() {
        return refuse(codes::not_granted, std::string(messages::screen_not_granted));
    }
};

// The process-wide bridge outlives every channel; it is never destroyed.
class BridgeLane final : public BrowserLane {
public:
    Outcome<Json> execute(const std::string& tool, const Json& args) override {
        return browser_bridge::lane::execute(tool, args);
    }
    void note_frame(const std::string& tool, const Json& args) override { browser_bridge::lane::note_frame(tool, args); }
    void connection_opened(std::uint64_t generation) override {
        browser_bridge::lane::bridge().connection_opened(generation);
    }
    void connection_ended(std::uint64_t generation) override {
        browser_bridge::lane::bridge().connection_ended(generation);
    }
};

std::mutex services_mutex;
// Held while the desktop opens, so a second channel waits for it instead of seeing none.
std::mutex opener_mutex;
std::function<Services()> pending_opener;

Services& current() {
    static Services services{std::make_shared<UnavailableBackend>(), std::make_shared<UnavailableAccessibility>(),
                             std::make_shared<BridgeLane>()};
    return services;
}

} // namespace

void install_services(Services services) {
    std::scoped_lock lock(services_mutex);
    auto& installed = current();
    if (services.backend) installed.backend = std::move(services.backend);
    if (services.ax) installed.ax = std::move(services.ax);
    if (services.lane) installed.lane = std::move(services.lane);
}

void install_desktop_opener(std::function<Services()> opener) {
    std::scoped_lock lock(opener_mutex);
    pending_opener = std::move(opener);
}

Services installed_services() {
    {
        std::scoped_lock opening(opener_mutex);
        if (pending_opener) {
            auto opened = pending_opener();
            // A desktop that could not be opened (no display yet, say) is tried again next time.
            if (opened.backend) pending_opener = {};
            install_services(std::move(opened));
        }
    }
    std::scoped_lock lock(services_mutex);
    return current();
}

} // namespace norvalesk::gate::computer::channel
