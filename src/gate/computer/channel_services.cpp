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
    // A std::unexpected converts to an Outcome of whatever value type, so this one helper serves
    // methods with different return types.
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
    Outcome<ActionState> click(const ElementTarget&, Clicks) override { return gone(); }
    Outcome<ActionState> act_at(const PointAction&, std::int64_t, double, double) override { return gone(); }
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

} // namespace

ServiceRegistry::ServiceRegistry(std::shared_ptr<BrowserLane> lane)
    : m_services{std::make_shared<UnavailableBackend>(), std::make_shared<UnavailableAccessibility>(), std::move(lane)} {}

// Merges field by field: a null pointer means "keep the present one", so installing only a lane
// leaves the backend and accessibility as they were.
void ServiceRegistry::install(Services services) {
    std::scoped_lock lock(m_services_mutex);
    if (services.backend) m_services.backend = std::move(services.backend);
    if (services.ax) m_services.ax = std::move(services.ax);
    if (services.lane) m_services.lane = std::move(services.lane);
}

void ServiceRegistry::install_desktop_opener(std::function<Services()> opener) {
    std::scoped_lock lock(m_opener_mutex);
    m_pending_opener = std::move(opener);
}

Services ServiceRegistry::installed() {
    {
        // Lock order is opener first, then services, since install() takes the second lock inside
        // this block. The opener runs under this non-recursive mutex, so it must not call
        // installed() or install_desktop_opener() on the same registry.
        std::scoped_lock opening(m_opener_mutex);
        if (m_pending_opener) {
            // If the opener throws, it stays pending and the services stay unchanged.
            auto opened = m_pending_opener();
            // A desktop that could not be opened (no display yet, say) is tried again next time.
            if (opened.backend) m_pending_opener = {};
            // This must follow the backend check above, because the move empties the pointers that
            // check reads.
            install(std::move(opened));
        }
    }
    std::scoped_lock lock(m_services_mutex);
    // The copy shares ownership, so a caller keeps its services alive even after a later install()
    // replaces them here.
    return m_services;
}

} // namespace norvalesk::gate::computer::channel
