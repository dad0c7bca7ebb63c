#pragma once

#include <QtGlobal>

#if defined(DKCEF_LIBRARY)
#define DKCEF_EXPORT Q_DECL_EXPORT
#else
#define DKCEF_EXPORT Q_DECL_IMPORT
#endif
