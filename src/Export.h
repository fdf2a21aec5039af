#pragma once

#include <QtGlobal>

// Classes of the app library that the host program and the tests use.
#if defined(PLOCKTORN_BUILDING_APP)
#define PLOCKTORN_EXPORT Q_DECL_EXPORT
#else
#define PLOCKTORN_EXPORT Q_DECL_IMPORT
#endif
