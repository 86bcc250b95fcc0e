#pragma once

#include "gate/computer/executor.hpp"

#include "fake_desktop.hpp"

#include <gtest/gtest.h>

#include <string>

namespace norvalesk::gate::computer::testing {

// An executor over the fake desktop and browser lane; `run` sends one tool call through it.
class ExecutorFixture : public ::testing::Test {
protected:
    Outcome<Json> run(const std::string& tool, Json args = Json::object()) {
        return executor.execute_with_backend(tool, args, backend);
    }

    FakeAccessibility ax;
    FakeBackend backend;
    FakeLane lane;
    ComputerExecutor executor{ax, lane};
};

} // namespace norvalesk::gate::computer::testing
