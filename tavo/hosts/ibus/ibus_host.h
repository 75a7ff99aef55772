#pragma once
// tavo --ibus: the input method as an IBus engine.
namespace tavo::fe {
class Session;
}

namespace tavo::fe::ibus {

// Serves every input context of the IBus daemon the environment names, one controller per engine
// object, until the daemon goes away or the process is told to end (SIGTERM, SIGINT). Returns 0,
// or 1 when no daemon answers.
int runIBus(Session& session);

}  // namespace tavo::fe::ibus
