#pragma once
#include <QString>
#include <memory>

namespace sim {
class SimBus;
}

// Puts the demo shop behind the simulated controller and the program on it, with the
// banner that says it is a demo. A shop of this run only.
void SetUpDemo(sim::SimBus& bus);

// The demo's controller on the shop kept in statePath (shared with tarvix-cli --demo;
// empty: a shop of this run only), started afresh when reset is set. A damaged file, or
// one that cannot be written, is told in a message box; the shop then starts afresh or
// is not kept. A shop held by another program is left alone: the startup says it is in use.
std::unique_ptr<sim::SimBus> SetUpDemo(const QString& statePath, bool reset);
