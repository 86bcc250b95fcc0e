#include "app/single_instance.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

namespace norvalesk::app {
namespace {

namespace fs = std::filesystem;

TEST(SingleInstance, ASecondClaimAsksTheFirstToComeForward) {
    auto folder = fs::temp_directory_path() / ("norvalesk-instance-" + std::to_string(::getpid()));
    fs::remove_all(folder);

    auto first = SingleInstance::claim(folder);
    ASSERT_TRUE(first) << first.error();
    ASSERT_EQ((*first)->role(), SingleInstance::Role::First);
    std::atomic<int> raised = 0;
    (*first)->on_raise_request([&] { ++raised; });

    auto second = SingleInstance::claim(folder);
    ASSERT_TRUE(second);
    EXPECT_EQ((*second)->role(), SingleInstance::Role::Second);
    for (int i = 0; i < 200 && raised == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(raised, 1);

    // Once the first instance is gone, the next start is the first again.
    second->reset();
    first->reset();
    auto again = SingleInstance::claim(folder);
    ASSERT_TRUE(again);
    EXPECT_EQ((*again)->role(), SingleInstance::Role::First);
    again->reset();
    fs::remove_all(folder);
}

TEST(SingleInstance, AFolderThatCannotBeMadeIsAnError) {
    auto blocker = fs::temp_directory_path() / ("norvalesk-instance-file-" + std::to_string(::getpid()));
    { std::FILE* file = std::fopen(blocker.c_str(), "w"); std::fclose(file); }
    auto claimed = SingleInstance::claim(blocker / "data");
    EXPECT_FALSE(claimed);
    fs::remove(blocker);
}

} // namespace
} // namespace norvalesk::app
