#pragma once

#include <xcb/xcb.h>

namespace DkXcb {

/**
 * The atom of that name on the connection, XCB_ATOM_NONE when the server gives none (with
 * onlyIfExists, when no client has made it yet).
 */
xcb_atom_t internAtom(xcb_connection_t* connection, const char* name, bool onlyIfExists = false);

} // namespace DkXcb
