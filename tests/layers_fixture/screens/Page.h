#pragma once

#include "AppRoot.h"
#include "Local.h"
#include "services/Local.h"
