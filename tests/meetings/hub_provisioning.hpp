/*
 * Fixture for tests that download a pinned model from a local hub and look at the result from
 * three sides: the final status, the progress events and the requests the hub received. A derived
 * test passes its pin, calls start_hub first, then provision_once, and reads the events and
 * requests afterwards. Hub and manager work under one temporary folder, and only the events are
 * cleared between runs.
 */
#pragma once

// A model manager that provisions from the stand-in hub, and the statuses it published.

#include "meetings/model_manager.hpp"

#include "fakes/fake_application.hpp"
#include "model_hub.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace norvalesk::testing {

class HubProvisioningTest : public ::testing::Test {
protected:
    explicit HubProvisioningTest(meetings::ModelPin pin) : pin(std::move(pin)) {}

    // A failed assertion leaves only this function, so the calling test goes on with a null
    // manager unless it checks for the failure. A second call replaces the hub and opens a new
    // manager on the same models folder.
    void start_hub(Json config) {
        hub.emplace(config, folder.path());
        ASSERT_TRUE(hub->running()) << "the stand-in hub did not start (is node installed?)";
        manager = meetings::ModelManager::open(folder.path() / "models", pin, hub->origin());
    }

    // One whole run: provision, then wait for the provisioner's final status.
    meetings::ModelStatus provision_once() {
        app.events.clear();
        EXPECT_TRUE(manager->provision(app).has_value());
        // Provisioning goes on after the call above returns; without this wait the status could be
        // one from the middle of the run.
        EXPECT_TRUE(manager->wait_until_idle(std::chrono::seconds(60)));
        return manager->status();
    }

    // The "meetings://model-progress" events of the last run, read back into statuses.
    std::vector<meetings::ModelStatus> published() const {
        using meetings::ModelState;
        std::vector<meetings::ModelStatus> statuses;
        for (const auto& [name, payload] : app.events) {
            EXPECT_EQ(name, "meetings://model-progress");
            const std::string state = payload["state"];
            // A state other than the three named ones reads back as Absent, whatever its text.
            meetings::ModelStatus status{state == "downloading" ? ModelState::Downloading
                               : state == "ready"     ? ModelState::Ready
                               : state == "error"     ? ModelState::Error
                                                      : ModelState::Absent,
                               payload["bytesDone"], payload["bytesTotal"], std::nullopt};
            if (payload["error"].is_string()) status.error = payload["error"];
            statuses.push_back(status);
        }
        return statuses;
    }

    // The file requests the hub saw (resolve and redirect targets), as "name range"; the
    // second form appends the answer's status.
    std::vector<std::string> file_requests() { return describe_file_requests(false); }
    std::vector<std::string> file_requests_with_status() { return describe_file_requests(true); }

    const meetings::ModelPin pin;
    TempFolder folder;
    FakeApplication app;
    std::optional<ModelHub> hub;
    // Declared last and so released first, while the hub, the application and the folder it was
    // given still exist.
    std::shared_ptr<meetings::ModelManager> manager;

private:
    // A request for /cdn/model.bin with the range "bytes=100-" answered by 206 becomes "model.bin
    // bytes=100- 206", or "model.bin bytes=100-" without the status; a dash stands for no range.
    // Requests for other paths are left out.
    std::vector<std::string> describe_file_requests(bool with_status) {
        std::vector<std::string> seen;
        for (const auto& request : hub->requests()) {
            const std::string path = request["path"];
            if (path.find("/resolve/") == std::string::npos && !path.starts_with("/cdn/")) continue;
            std::string line = path.substr(path.rfind('/') + 1) + " " +
                               (request["range"].is_string() ? request["range"].get<std::string>() : "-");
            if (with_status) line += " " + std::to_string(request["status"].get<int>());
            seen.push_back(std::move(line));
        }
        return seen;
    }
};

} // namespace norvalesk::testing
