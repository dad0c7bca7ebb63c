#pragma once

#include "dkhttpresponse.h"

struct MHD_Response;

/** Answers as the HTTP library sends them. */
namespace DkHttpAnswer {

/**
 * The library's response for response: a file body from its descriptor at an offset (a small
 * one read and sent with the head), else the body in memory, with the headers. A file body
 * that cannot be opened or has another size than the one recorded turns response into a 500
 * "stored content is damaged". Null when the library has no memory for it.
 */
MHD_Response* toLibrary(DkHttpResponse& response);

/**
 * The library closes a connection whose first line is no request line ("NONSENSE", a TLS
 * hello) without a word. When the peer sent bytes, is still there and got nothing at all, it
 * reads a 400 before the close. Plain-text connections only: the bytes go past the library.
 */
void answerUnparsedLine(int fd);

} // namespace DkHttpAnswer
