#pragma once

namespace norvalesk::gate::computer {

// Runs the browser's native-messaging host in this process and returns its exit status.
int native_host_main();

} // namespace norvalesk::gate::computer
