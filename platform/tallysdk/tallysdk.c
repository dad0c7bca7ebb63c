#define _GNU_SOURCE
#include "tallysdk.h"

#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

/* Texts longer than this (in UTF-16 units) are cut; a caller's missing terminator cannot run away. */
#define MAX_TEXT_UNITS (1 << 20)
#define HANDLE_MAGIC 0x74616c6cu

typedef struct {
    char* data;
    size_t size;
    size_t capacity;
    int failed;
} Buffer;

typedef struct {
    unsigned magic;
    pthread_mutex_t mutex;
    Buffer pairs; /* the JSON array members "[key,value]" added so far, comma-separated */
    size_t count;
} DataHandle;

static pthread_mutex_t s_mutex = PTHREAD_MUTEX_INITIALIZER;
static char* s_eventsPath; /* <data folder>/tally/events.jsonl, set by dc_Init */

static void append(Buffer* b, const char* text, size_t length) {
    if (b->failed)
        return;
    if (b->size + length + 1 > b->capacity) {
        size_t capacity = b->capacity ? b->capacity : 256;
        while (capacity < b->size + length + 1)
            capacity *= 2;
        char* grown = realloc(b->data, capacity);
        if (!grown) {
            b->failed = 1;
            return;
        }
        b->data = grown;
        b->capacity = capacity;
    }
    memcpy(b->data + b->size, text, length);
    b->size += length;
    b->data[b->size] = '\0';
}

static void appendText(Buffer* b, const char* text) {
    append(b, text, strlen(text));
}

static void appendUtf8(Buffer* b, unsigned code) {
    char out[4];
    size_t n;
    if (code < 0x80) {
        out[0] = (char)code;
        n = 1;
    } else if (code < 0x800) {
        out[0] = (char)(0xc0 | (code >> 6));
        out[1] = (char)(0x80 | (code & 0x3f));
        n = 2;
    } else if (code < 0x10000) {
        out[0] = (char)(0xe0 | (code >> 12));
        out[1] = (char)(0x80 | ((code >> 6) & 0x3f));
        out[2] = (char)(0x80 | (code & 0x3f));
        n = 3;
    } else {
        out[0] = (char)(0xf0 | (code >> 18));
        out[1] = (char)(0x80 | ((code >> 12) & 0x3f));
        out[2] = (char)(0x80 | ((code >> 6) & 0x3f));
        out[3] = (char)(0x80 | (code & 0x3f));
        n = 4;
    }
    append(b, out, n);
}

/* The code point at text[*i]; a surrogate pair advances *i past its first half, a lone
 * surrogate becomes U+FFFD. */
static unsigned nextCodePoint(const dc_char* text, size_t* i) {
    unsigned code = text[*i];
    if (code >= 0xd800 && code <= 0xdbff && text[*i + 1] >= 0xdc00 && text[*i + 1] <= 0xdfff) {
        code = 0x10000 + ((code - 0xd800) << 10) + (text[*i + 1] - 0xdc00);
        ++*i;
    } else if (code >= 0xd800 && code <= 0xdfff) {
        code = 0xfffd;
    }
    return code;
}

/* A JSON string from UTF-16: null becomes JSON null, lone surrogates become U+FFFD. */
static void appendJsonString(Buffer* b, const dc_char* text) {
    if (!text) {
        appendText(b, "null");
        return;
    }
    appendText(b, "\"");
    for (size_t i = 0; text[i] && i < MAX_TEXT_UNITS; ++i) {
        unsigned code = nextCodePoint(text, &i);
        if (code == '"' || code == '\\') {
            char escaped[2] = {'\\', (char)code};
            append(b, escaped, 2);
        } else if (code < 0x20) {
            char escaped[8];
            snprintf(escaped, sizeof(escaped), "\\u%04x", code);
            appendText(b, escaped);
        } else {
            appendUtf8(b, code);
        }
    }
    appendText(b, "\"");
}

static void appendKey(Buffer* b, const char* key) {
    appendText(b, ",\"");
    appendText(b, key);
    appendText(b, "\":");
}

static void appendInteger(Buffer* b, long long value) {
    char text[32];
    snprintf(text, sizeof(text), "%lld", value);
    appendText(b, text);
}

static void beginLine(Buffer* b, const char* call) {
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    appendText(b, "{\"call\":\"");
    appendText(b, call);
    appendText(b, "\"");
    appendKey(b, "time");
    appendInteger(b, (long long)now.tv_sec * 1000 + now.tv_nsec / 1000000);
    appendKey(b, "pid");
    appendInteger(b, (long long)getpid());
}

static DataHandle* validHandle(dc_handle data) {
    DataHandle* handle = (DataHandle*)data;
    return handle && handle->magic == HANDLE_MAGIC ? handle : NULL;
}

static void appendPairs(Buffer* b, dc_handle data) {
    DataHandle* handle = validHandle(data);
    appendKey(b, "pairs");
    if (!handle) {
        appendText(b, "null");
        return;
    }
    appendText(b, "[");
    pthread_mutex_lock(&handle->mutex);
    if (handle->pairs.data)
        append(b, handle->pairs.data, handle->pairs.size);
    pthread_mutex_unlock(&handle->mutex);
    appendText(b, "]");
}

static int writeAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        ssize_t written = write(fd, data, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return -1;
        data += written;
        size -= (size_t)written;
    }
    return 0;
}

/* Ends the line and appends it to the events file in one write (O_APPEND keeps lines of
 * several processes apart; the mutex those of several threads). */
static void finishLine(Buffer* b) {
    appendText(b, "}\n");
    pthread_mutex_lock(&s_mutex);
    if (!b->failed && s_eventsPath) {
        int fd = open(s_eventsPath, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd >= 0) {
            writeAll(fd, b->data, b->size);
            close(fd);
        }
    }
    pthread_mutex_unlock(&s_mutex);
    free(b->data);
}

/* The data folder as UTF-8, for the file system. */
static char* utf8Path(const dc_char* text) {
    Buffer b = {0};
    if (!text)
        return NULL;
    for (size_t i = 0; text[i] && i < MAX_TEXT_UNITS; ++i) {
        appendUtf8(&b, nextCodePoint(text, &i));
    }
    if (b.failed || !b.data) {
        free(b.data);
        return NULL;
    }
    return b.data;
}

/* Creates path and its missing parents, each readable by the user only. */
static int makePath(char* path) {
    for (char* p = path + 1; *p; ++p) {
        if (*p != '/')
            continue;
        *p = '\0';
        int failed = mkdir(path, 0700) != 0 && errno != EEXIST;
        *p = '/';
        if (failed)
            return -1;
    }
    return mkdir(path, 0700) != 0 && errno != EEXIST ? -1 : 0;
}

static void setDataFolder(const dc_char* dataFolder) {
    char* folder = utf8Path(dataFolder);
    if (!folder || !*folder) {
        free(folder);
        return;
    }
    Buffer path = {0};
    appendText(&path, folder);
    appendText(&path, "/tally");
    free(folder);
    if (path.failed) {
        free(path.data);
        return;
    }
    if (makePath(path.data) != 0) {
        free(path.data);
        return;
    }
    appendText(&path, "/events.jsonl");
    pthread_mutex_lock(&s_mutex);
    free(s_eventsPath);
    s_eventsPath = path.failed ? NULL : path.data;
    if (path.failed)
        free(path.data);
    pthread_mutex_unlock(&s_mutex);
}

void dc_Init(const dc_char* dataFolder, const dc_char* appKey, const dc_char* clientVersion,
             const dc_char* channelId, const dc_char* installGuid, const dc_char* deviceId,
             const dc_char* accountId, dc_handle data, int32_t flag) {
    setDataFolder(dataFolder);
    Buffer b = {0};
    beginLine(&b, "init");
    appendKey(&b, "dataFolder");
    appendJsonString(&b, dataFolder);
    appendKey(&b, "appKey");
    appendJsonString(&b, appKey);
    appendKey(&b, "clientVersion");
    appendJsonString(&b, clientVersion);
    appendKey(&b, "channelId");
    appendJsonString(&b, channelId);
    appendKey(&b, "installGuid");
    appendJsonString(&b, installGuid);
    appendKey(&b, "deviceId");
    appendJsonString(&b, deviceId);
    appendKey(&b, "accountId");
    appendJsonString(&b, accountId);
    appendPairs(&b, data);
    appendKey(&b, "flag");
    appendInteger(&b, flag);
    finishLine(&b);
}

void dc_UpdateAccountID(const dc_char* accountId) {
    Buffer b = {0};
    beginLine(&b, "account");
    appendKey(&b, "accountId");
    appendJsonString(&b, accountId);
    finishLine(&b);
}

dc_handle dc_CreateDataHandle(void) {
    DataHandle* handle = calloc(1, sizeof(DataHandle));
    if (!handle)
        return NULL;
    handle->magic = HANDLE_MAGIC;
    pthread_mutex_init(&handle->mutex, NULL);
    return handle;
}

void dc_CloseDataHandle(dc_handle data) {
    DataHandle* handle = validHandle(data);
    if (!handle)
        return;
    handle->magic = 0;
    pthread_mutex_destroy(&handle->mutex);
    free(handle->pairs.data);
    free(handle);
}

void dc_AddKeyValue(dc_handle data, const dc_char* key, const dc_char* value) {
    DataHandle* handle = validHandle(data);
    if (!handle)
        return;
    Buffer pair = {0};
    appendText(&pair, "[");
    appendJsonString(&pair, key);
    appendText(&pair, ",");
    appendJsonString(&pair, value);
    appendText(&pair, "]");
    pthread_mutex_lock(&handle->mutex);
    if (!pair.failed) {
        if (handle->count > 0)
            appendText(&handle->pairs, ",");
        append(&handle->pairs, pair.data, pair.size);
        ++handle->count;
    }
    pthread_mutex_unlock(&handle->mutex);
    free(pair.data);
}

static void appendReserved(Buffer* b, int32_t r1, int32_t r2, int32_t r3, int32_t r4) {
    appendKey(b, "reserved");
    appendText(b, "[");
    appendInteger(b, r1);
    appendText(b, ",");
    appendInteger(b, r2);
    appendText(b, ",");
    appendInteger(b, r3);
    appendText(b, ",");
    appendInteger(b, r4);
    appendText(b, "]");
}

void dc_SendAppStartInfoc(int32_t firstStart, const dc_char* text, int32_t r1, int32_t r2, int32_t r3,
                          int32_t r4) {
    Buffer b = {0};
    beginLine(&b, "app_start");
    appendKey(&b, "firstStart");
    appendInteger(&b, firstStart);
    appendKey(&b, "text");
    appendJsonString(&b, text);
    appendReserved(&b, r1, r2, r3, r4);
    finishLine(&b);
}

void dc_SendAppEndInfoc(int64_t msecs, int32_t r1, int32_t r2, int32_t r3, int32_t r4) {
    Buffer b = {0};
    beginLine(&b, "app_end");
    appendKey(&b, "msecs");
    appendInteger(&b, (long long)msecs);
    appendReserved(&b, r1, r2, r3, r4);
    finishLine(&b);
}

void dc_SendCommonEventInfoc(const dc_char* eventName, dc_handle data, int32_t r1, int32_t r2, int32_t r3,
                             int32_t r4) {
    Buffer b = {0};
    beginLine(&b, "event");
    appendKey(&b, "name");
    appendJsonString(&b, eventName);
    appendPairs(&b, data);
    appendReserved(&b, r1, r2, r3, r4);
    finishLine(&b);
}
