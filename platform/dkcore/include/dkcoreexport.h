/*
 * Gives marked classes default symbol visibility when DKCORE_LIBRARY is defined; otherwise the
 * macro is empty.
 */
#pragma once

#if defined(DKCORE_LIBRARY)
#define DKCORE_EXPORT __attribute__((visibility("default")))
#else
#define DKCORE_EXPORT
#endif
