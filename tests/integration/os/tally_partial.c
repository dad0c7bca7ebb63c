/* A statistics library with only two entry points, for the missing-entry-point cases. */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

static void note(const char* what, const uint16_t* text, const void* handle) {
    const char* path = getenv("ZEB_TALLY_PARTIAL_LOG");
    FILE* file = path ? fopen(path, "a") : NULL;
    if (!file)
        return;
    fprintf(file, "%s ", what);
    for (; text && *text; ++text)
        fputc(*text < 128 ? (char)*text : '?', file);
    fprintf(file, " handle=%s\n", handle ? "set" : "null");
    fclose(file);
}

__attribute__((visibility("default"))) void dc_Init(const uint16_t* dataFolder, const uint16_t* appKey,
                                                    const uint16_t* version, const uint16_t* channel,
                                                    const uint16_t* guid, const uint16_t* device,
                                                    const uint16_t* account, void* handle, int32_t flag) {
    (void)dataFolder, (void)version, (void)channel, (void)guid, (void)device, (void)account, (void)flag;
    note("init", appKey, handle);
}

__attribute__((visibility("default"))) void
dc_SendCommonEventInfoc(const uint16_t* name, void* handle, int32_t r1, int32_t r2, int32_t r3, int32_t r4) {
    (void)r1, (void)r2, (void)r3, (void)r4;
    note("event", name, handle);
}
