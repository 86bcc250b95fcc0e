/*
 * Covers how claims on one data folder behave: the first claim gets the First role, a second one
 * gets Second and makes the first's raise callback run, and once both are released the folder can
 * be claimed as First again.
 */
#include "app/single_instance.hpp"

#include "fakes/temp_folder.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

namespace norvalesk::app {
namespace {

namespace fs = std::filesystem;

TEST(SingleInstance, ASecondClaimAsksTheFirstToComeForward) {
    norvalesk::testing::TempFolder root;
    const auto folder = root.path() / "data";

    auto first = SingleInstance::claim(folder);
    ASSERT_TRUE(first) << first.error();
    ASSERT_EQ((*first)->role(), SingleInstance::Role::First);
    // Atomic so the loop below can read it while the callback runs on another thread.
    std::atomic<int> raised = 0;
    (*first)->on_raise_request([&] { ++raised; });

    auto second = SingleInstance::claim(folder);
    ASSERT_TRUE(second);
    EXPECT_EQ((*second)->role(), SingleInstance::Role::Second);
    // Waits up to 200 × 5 ms, about a second, and stops once the request arrives.
    for (int i = 0; i < 200 && raised == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(raised, 1);

    // Once the first instance is gone, the next start is the first again.
    second->reset();
    first->reset();
    auto again = SingleInstance::claim(folder);
    ASSERT_TRUE(again);
    EXPECT_EQ((*again)->role(), SingleInstance::Role::First);
    again->reset();
}

TEST(SingleInstance, AFolderThatCannotBeMadeIsAnError) {
    norvalesk::testing::TempFolder root;
    const auto blocker = root.path() / "file";
    { std::FILE* file = std::fopen(blocker.c_str(), "w"); std::fclose(file); }
    // A regular file sits where the parent folder should be, so no directory can be made beneath
    // it.
    auto claimed = SingleInstance::claim(blocker / "data");
    EXPECT_FALSE(claimed);
}

} // namespace
} // namespace norvalesk::app
