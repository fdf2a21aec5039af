#pragma once

#include "Record.h"
#include "models/Record.h"
#include "update/Signature.h"
