#pragma once

#include "dkhttpserver.h"

#include <microhttpd.h>

/**
 * The HTTP library's callbacks, each handed the server as cls: they keep the record of each
 * connection (its peer, the target as sent) and carry each request from its head to the end
 * of its answer.
 */
struct DkHttpServer::Callbacks {
    /** Keeps the request target as sent, before the library decodes it. */
    static void* uri(void* cls, const char* uri, MHD_Connection* connection);
    /** The head (begin), then each piece of the body, then the end of the body (the handler runs). */
    static MHD_Result access(void* cls, MHD_Connection* connection, const char* url, const char* method,
                             const char* version, const char* data, size_t* size, void** context);
    /** A request ended, answered or not: its sink is aborted, its answer logged. */
    static void completed(void* cls, MHD_Connection* connection, void** context,
                          MHD_RequestTerminationCode why);
    /** A connection opened or closed. */
    static void connection(void* cls, MHD_Connection* connection, void** context,
                           MHD_ConnectionNotificationCode what);
};
