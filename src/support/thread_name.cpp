/*
 * Labels the calling thread through pthreads, which rejects an overlong name instead of cutting
 * it.
 */
#include "support/thread_name.hpp"

#include <pthread.h>

#include <string>

namespace norvalesk::support {

void set_thread_name(std::string_view name) {
    std::string truncated(name.substr(0, 15));
    pthread_setname_np(pthread_self(), truncated.c_str());
}

} // namespace norvalesk::support
