#pragma once
namespace sim {
class SimBus;
}

// Puts the demo shop behind the simulated controller and the program on it, with the
// banner that says it is a demo.
void SetUpDemo(sim::SimBus& bus);
