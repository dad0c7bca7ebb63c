/*
 * Sorts a command line into one Result using only the C and C++ standard libraries. parse() walks
 * the arguments from left to right and returns early when one settles the outcome; otherwise the
 * action gathered so far stands, Run by default. Qt's options are only recognised and stepped
 * over, the two tables telling whether a value follows. The link, the folder and Qt's values are
 * not part of the Result, so a caller that needs them must keep argv.
 */
#include "dkhostoptions.h"

#include <cstring>

namespace DkHostOptions {
namespace {

// Qt's own options, with one dash or two: those followed by a value, then flags.
const char* const kQtOptionsWithValue[] = {
    "platform",     "platformpluginpath", "platformtheme", "plugin",          "display",     "geometry",
    "style",        "stylesheet",         "session",       "qwindowgeometry", "qwindowicon", "qwindowtitle",
    "qmljsdebugger"};
const char* const kQtFlags[] = {"reverse", "widgetcount"};

bool isOneOf(const char* name, const char* const* names, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        if (std::strcmp(name, names[i]) == 0)
            return true;
    }
    return false;
}

template <size_t N> bool isOneOf(const char* name, const char* const (&names)[N]) {
    return isOneOf(name, names, N);
}

// The option's name without its dashes ("-platform" and "--platform" are the same to Qt);
// a "name=value" form counts as carrying its value.
std::string qtOptionName(const char* argument, bool* hasValue) {
    // Needs an argument that starts with a dash and has a character after it, which parse() checks
    // first. "--style=fusion" skips two characters and yields "style" with hasValue set.
    const char* name = argument + (argument[1] == '-' ? 2 : 1);
    const char* equals = std::strchr(name, '=');
    *hasValue = equals != nullptr;
    return equals ? std::string(name, size_t(equals - name)) : std::string(name);
}

Result error(const std::string& message) {
    return {Action::Error, message};
}

} // namespace

Result parse(int argc, const char* const* argv) {
    // Tested before the loop, so whatever follows on the crash handler's command line is never
    // checked as an option.
    if (argc > 1 && std::strcmp(argv[1], "--crash-reporter") == 0)
        return {Action::CrashReporter, {}};
    if (argc > 1 && std::strcmp(argv[1], "--collect-diagnostics") == 0) {
        // argc counts the program and the option too, so 3 means one file was given.
        if (argc > 3)
            return error("--collect-diagnostics takes at most one file");
        if (argc == 3 && argv[2][0] == '-')
            return error(std::string("unknown option '") + argv[2] + "'");
        return {Action::Diagnostics, {}};
    }
    Result result;
    int links = 0;
    for (int i = 1; i < argc; ++i) {
        const char* argument = argv[i];
        if (std::strcmp(argument, "-h") == 0 || std::strcmp(argument, "--help") == 0)
            return {Action::Help, {}};
        // Unlike help, this does not return: later arguments are still checked, so "--version
        // --bogus" is an error and "--version --help" gives help.
        if (std::strcmp(argument, "-v") == 0 || std::strcmp(argument, "--version") == 0) {
            result.action = Action::Version;
            continue;
        }
        if (std::strcmp(argument, "--webEngineArgs") == 0)
            break; // the rest is the browser engine's
        // Must precede the link test, which would count this argument as a link because it has no
        // dash.
        if (std::strncmp(argument, "/cefPath=", 9) == 0)
            continue;
        // A lone "-" and an empty argument count as links too.
        if (argument[0] != '-' || argument[1] == '\0') {
            if (++links > 1)
                return error("one document link at a time");
            continue;
        }
        if (std::strcmp(argument, "--collect-diagnostics") == 0 ||
            std::strcmp(argument, "--crash-reporter") == 0)
            return error(std::string(argument) + " must come first");
        bool hasValue = false;
        const std::string name = qtOptionName(argument, &hasValue);
        // A flag given a value, as in "-reverse=1", is in neither table's accepted form and ends
        // as an unknown option.
        if (isOneOf(name.c_str(), kQtFlags) && !hasValue)
            continue;
        if (isOneOf(name.c_str(), kQtOptionsWithValue)) {
            // Steps over the separate value so that it is not read as a link: "-platform
            // offscreen" uses up two arguments, "-platform=offscreen" one. The value itself is not
            // examined.
            if (!hasValue && ++i >= argc)
                return error(std::string("option '") + argument + "' needs a value");
            continue;
        }
        return error(std::string("unknown option '") + argument + "'");
    }
    return result;
}

std::string usageText() {
    return "Usage: zebdocs [OPTION...] [LINK]\n"
           "Try 'zebdocs --help' for more information.\n";
}

std::string versionText() {
    return std::string("zebdocs ") + ZEB_VERSION + "\n";
}

// The options and exit statuses are written out by hand, so a change in parse() or kUsageExitCode
// has to be repeated here.
std::string helpText() {
    return "Usage: zebdocs [OPTION...] [LINK]\n"
           "The desktop client of the ZEBDocs cloud documents: signs in with the session kept from\n"
           "the last sign-in, or shows the login window, then the documents.\n"
           "\n"
           "LINK opens a document in a tab, in the running client if there is one:\n"
           "  zebdocs://open?file=ID          the document with that id\n"
           "  https://HOST/doc/ID             the service's address of the document\n"
           "\n"
           "Options:\n"
           "  -h, --help                      show this help and exit\n"
           "  -v, --version                   show the version and exit\n"
           "  --collect-diagnostics [FILE]    write a support bundle (log, settings, system facts,\n"
           "                                  no secrets) to FILE or the home folder, and exit\n"
           "  /cefPath=FOLDER                 the browser runtime's folder (kept for later starts)\n"
           "  -platform NAME, -display NAME,  Qt's display options, passed on to Qt\n"
           "  -style NAME, -reverse, ...\n"
           "\n"
           "Environment: ZEBDOCS_CONFIG names the settings file (the service's addresses).\n"
           "Exit status: 0 on success, 2 for a command-line error, 1 for other failures.\n";
}

} // namespace DkHostOptions
