#pragma once

// What tests and the launcher may ask of the engine beyond its C interface.
#include "plocktorn_engine.h"

#include <string>
#include <vector>

// Registrar names in the order plug-ins asked for them.
PLK_ENGINE_API std::vector<std::string> plkRegistrarNames(PlkEngineRef engine);
