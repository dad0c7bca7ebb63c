/*
 * The statistics library's C interface. Texts are zero-terminated UTF-16; a data
 * handle collects the key/value pairs of one call and is closed by its creator.
 *
 * Every sending call appends one JSON object on a line of its own to
 * <data folder>/tally/events.jsonl, the data folder being the one dc_Init received;
 * calls made before dc_Init are dropped. Lines are written whole, also when several
 * threads or processes send at once.
 */
#ifndef TALLYSDK_H
#define TALLYSDK_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(TALLYSDK_BUILD)
#define TALLYSDK_API __attribute__((visibility("default")))
#else
#define TALLYSDK_API
#endif

typedef uint16_t dc_char;
typedef void* dc_handle;

TALLYSDK_API void dc_Init(const dc_char* dataFolder, const dc_char* appKey, const dc_char* clientVersion,
                          const dc_char* channelId, const dc_char* installGuid, const dc_char* deviceId,
                          const dc_char* accountId, dc_handle data, int32_t flag);
TALLYSDK_API void dc_UpdateAccountID(const dc_char* accountId);
TALLYSDK_API dc_handle dc_CreateDataHandle(void);
TALLYSDK_API void dc_CloseDataHandle(dc_handle data);
TALLYSDK_API void dc_AddKeyValue(dc_handle data, const dc_char* key, const dc_char* value);
TALLYSDK_API void dc_SendAppStartInfoc(int32_t firstStart, const dc_char* text, int32_t r1, int32_t r2,
                                       int32_t r3, int32_t r4);
TALLYSDK_API void dc_SendAppEndInfoc(int64_t msecs, int32_t r1, int32_t r2, int32_t r3, int32_t r4);
TALLYSDK_API void dc_SendCommonEventInfoc(const dc_char* eventName, dc_handle data, int32_t r1, int32_t r2,
                                          int32_t r3, int32_t r4);

#ifdef __cplusplus
}
#endif

#endif
