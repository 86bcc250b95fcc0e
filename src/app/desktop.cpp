/*
 * Takes the program from its arguments to the end of the event loop. The steps depend on each
 * other: the context supplies the identifier, the identifier gives the data folder, and the folder
 * is what the single-instance claim is made on. Only the process that wins the claim runs the
 * shell. Failures are printed to stderr and end with fatal_status, while a second start counts as
 * success.
 */
#include "app/desktop.hpp"

#include "app/commands.hpp"
#include "app/automation_switch.hpp"
#include "app/open_external.hpp"
#include "app/single_instance.hpp"
#include "app/start_up.hpp"
#include "config/context.hpp"
#include "app/shell_components.hpp"
#include "shell/builder.hpp"
#include "shell/paths.hpp"
#include "support/thread_name.hpp"

#include <pthread.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>

namespace norvalesk::app {

namespace {

constexpr int fatal_status = 101;
constexpr std::size_t context_stack_bytes = 8 * 1024 * 1024;

// Carries the result back from the thread. It stays empty until build_context has stored
// something.
struct ContextJob {
    std::optional<Result<config::AppContext>> result;
};

void* build_context(void* opaque) {
    support::set_thread_name("gen-app-context");
    auto* job = static_cast<ContextJob*>(opaque);
    job->result = config::inner(config::AssetTable::packed());
    return nullptr;
}

// The context is built on a thread with a large stack of its own, as the shell expects.
std::optional<config::AppContext> make_context() {
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, context_stack_bytes);
    ContextJob job;
    pthread_t thread;
    // pthread functions return the error number and do not set errno, hence strerror(error) below.
    int error = pthread_create(&thread, &attributes, build_context, &job);
    pthread_attr_destroy(&attributes);
    if (error != 0) {
        std::fprintf(stderr, "unable to create thread with 8MiB stack: %s\n", std::strerror(error));
        std::exit(fatal_status);
    }
    // The job lives on this stack frame, so the thread must have finished before it is read or
    // goes out of scope.
    pthread_join(thread, nullptr);
    // The first test catches a missing result, the second a result that holds an error.
    if (!job.result || !*job.result) {
        std::fputs("failed to create the generated application context\n", stderr);
        return std::nullopt;
    }
    return std::move(**job.result);
}

} // namespace

int run_desktop(std::vector<std::string> arguments) {
    // Checked first, so a refused switch ends the run before anything is built or claimed.
    auto automation = automation_requested(arguments, build_automation_policy());
    if (!automation) {
        std::fprintf(stderr, "failed to run the Norvalesk shell: %s\n", automation.error().c_str());
        return fatal_status;
    }
    std::unique_ptr<SingleInstance> instance;
    shell::Builder builder;
    add_components(builder);
    // The hook captures instance by reference because it is still null here. It is filled in
    // before builder.run(), and the hook relies on that.
    builder.set_command_dispatcher(dispatch_command)
        .set_start_up_hook([&instance](shell::Application& app) {
            instance->on_raise_request([&app] {
                // The raise request is posted to the main loop, where windows may be touched.
                app.post([&app] {
                    if (auto window = app.window("main")) (void)window->set_focus();
                });
            });
            return start_up_hook(app);
        })
        .add_menu_listener(handle_menu_event);

    auto context = make_context();
    if (!context) return fatal_status;

    auto data_dir = shell::app_data_dir_for(context->package.identifier);
    if (!data_dir) {
        std::fprintf(stderr, "failed to run the Norvalesk shell: %s\n", data_dir.error().c_str());
        return fatal_status;
    }
    // A second start must not touch the first one's library or live recording.
    auto claimed = SingleInstance::claim(*data_dir);
    if (!claimed) {
        std::fprintf(stderr, "failed to run the Norvalesk shell: %s\n", claimed.error().c_str());
        return fatal_status;
    }
    instance = std::move(*claimed);
    if (instance->role() == SingleInstance::Role::Second) {
        std::fputs("Norvalesk is already running for this user; its window was brought to the front.\n", stderr);
        return 0;
    }

    shell::LaunchOptions options;
    options.automation = *automation;
    options.arguments = std::move(arguments);
    options.open_in_system_browser = [](const std::string& address) { (void)open_in_system_browser(address); };
    if (auto ran = builder.run(std::move(*context), std::move(options)); !ran) {
        std::fprintf(stderr, "failed to run the Norvalesk shell: %s\n", ran.error().c_str());
        return fatal_status;
    }
    return 0;
}

} // namespace norvalesk::app
