#pragma once

/**
 * The clients of an end-to-end test keep their session secret in a keyring, as on a
 * desktop: the test runs on a private D-Bus with an unlocked gnome-keyring of its own.
 */
namespace ZebE2eSession {

/**
 * Call first in main(). Outside the private session it runs this executable again
 * inside one (dbus-run-session, gnome-keyring-daemon unlocked with a random password)
 * and returns that run's exit code; inside it returns -1 and the test goes on.
 */
int runInPrivateSession(int argc, char** argv);

/**
 * Call first in main() of a test that needs a screen of a given size (screen as Xvfb's
 * "-screen" takes it, e.g. "1366x768x24"): outside one it runs this executable again on an
 * Xvfb of its own with openbox, so the test does not take turns on the shared display, and
 * returns that run's exit code; inside it returns -1 and the test goes on.
 */
int runOnScreenOfItsOwn(const char* screen, int argc, char** argv);

} // namespace ZebE2eSession
