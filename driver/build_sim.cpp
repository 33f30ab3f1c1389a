// Selects the simulated adapter for the library built from this file and the core.
#include "driver/drvstate.h"

bool traxisdrv::SimulatedBuild() { return true; }
