#pragma once

#include "dkhttprequest.h"

#include <QByteArray>
#include <cstddef>

struct MHD_Connection;

/** The checks of a request head that the HTTP library leaves to the service. */
namespace DkHttpHead {

/** A method or header name is a token: letters, digits and a few marks, never a control character or space.
 */
bool isToken(const QByteArray& text);

/**
 * Checks the head as the library parsed it in place: where each part begins tells what it cut
 * at a NUL (the library reads the method, target, version and each header value as C strings)
 * and what it let through leniently. The library writes NULs over the separators and line ends
 * only; anything else between two parts was sent inside the part before. target is where the
 * library holds the request target, targetLength its length up to a NUL. Fills the request's
 * headers; false for a head to refuse (also for a missing or repeated Host, or two different
 * Content-Lengths).
 */
bool isSound(MHD_Connection* connection, const char* method, const char* target, size_t targetLength,
             const char* version, size_t headSize, DkHttpRequest& request);

} // namespace DkHttpHead
