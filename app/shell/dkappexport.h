#pragma once

#include <QtGlobal>

#if defined(DKAPP_LIBRARY)
#define DKAPP_EXPORT Q_DECL_EXPORT
#else
#define DKAPP_EXPORT Q_DECL_IMPORT
#endif
