#include "gate/computer/native_host.hpp"

#include <cstdio>

namespace norvalesk::gate::computer {

int native_host_main() {
    // The relay to the browser bridge is not part of this build yet; 2 is the bridge-folder failure status.
    std::fputs("Norvalesk browser host: the browser bridge is not available in this build\n", stderr);
    return 2;
}

} // namespace norvalesk::gate::computer
