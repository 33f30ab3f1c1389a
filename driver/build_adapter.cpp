// Selects the adapter on the printer port for the library built from this file and the core.
#include "driver/drvstate.h"

bool traxisdrv::SimulatedBuild() { return false; }
