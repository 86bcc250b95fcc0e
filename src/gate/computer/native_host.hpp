#pragma once

namespace norvalesk::gate::computer::browser_bridge::host {

// Runs the browser's native-messaging host in this process: connects to the application's bridge
// socket, sends the token and relays frames both ways. Returns the exit status: 0 when the relay
// ends, 2 to 7 for the start-up failures, each explained on standard error.
int native_host_main();

} // namespace norvalesk::gate::computer::browser_bridge::host

namespace norvalesk::gate::computer {

// The entry point's name for it.
inline int native_host_main() { return browser_bridge::host::native_host_main(); }

} // namespace norvalesk::gate::computer
