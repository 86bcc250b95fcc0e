#pragma once

#include "shell/application.hpp"
#include "support/result.hpp"

#include <chrono>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace norvalesk::shell {

namespace detail {

enum class RequestStage { Waiting, Running, Answered, Abandoned };

template<typename Answer>
struct MainLoopRequest {
    std::mutex mutex;
    std::condition_variable changed;
    RequestStage stage = RequestStage::Waiting;
    std::optional<Answer> answer;
    std::string thrown; // what the work threw, kept on the main loop's side
};

} // namespace detail

// Off the main thread: runs `work` on the main loop and answers what it gave, or `late_text` when
// the loop did not take the work up within `deadline`. Work given up on that way never runs, so
// a request the caller already reported as failed cannot take effect later; work the loop had
// already begun is waited for, since what it does is then done.
template<typename Work>
[[nodiscard]] Result<std::invoke_result_t<Work&>> ask_main_loop(Application& app, std::chrono::milliseconds deadline,
                                                                std::string_view late_text, Work work) {
    using Answer = std::invoke_result_t<Work&>;
    using detail::RequestStage;
    auto request = std::make_shared<detail::MainLoopRequest<Answer>>();
    app.post([request, work = std::move(work)]() mutable {
        {
            std::scoped_lock lock(request->mutex);
            if (request->stage != RequestStage::Waiting) return;
            request->stage = RequestStage::Running;
        }
        std::optional<Answer> answer;
        std::string thrown;
        try {
            answer.emplace(work());
        } catch (const std::exception& error) {
            thrown = error.what();
        } catch (...) {
            thrown = "exceção desconhecida";
        }
        {
            std::scoped_lock lock(request->mutex);
            request->answer = std::move(answer);
            request->thrown = thrown;
            request->stage = RequestStage::Answered;
        }
        request->changed.notify_all();
    });

    std::unique_lock lock(request->mutex);
    const auto answered = [&] { return request->stage == RequestStage::Answered; };
    if (!request->changed.wait_for(lock, deadline, answered)) {
        if (request->stage == RequestStage::Waiting) {
            request->stage = RequestStage::Abandoned;
            return failure(std::string(late_text));
        }
        request->changed.wait(lock, answered);
    }
    if (!request->answer) return failure("falha inesperada no laço principal: " + request->thrown);
    return std::move(*request->answer);
}

} // namespace norvalesk::shell
