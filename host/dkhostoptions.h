#pragma once

#include <string>

/**
 * The command line of zebdocs, read before anything of the application is loaded, so that
 * --help, --version and a mistyped option need neither a display nor the libraries.
 *
 * Accepted: one document link (zebdocs://open?file=ID or the service's document address),
 * "/cefPath=FOLDER", Qt's own display options and, after "--webEngineArgs", anything (the
 * browser engine's). "--collect-diagnostics [FILE]" and the crash handler's
 * "--crash-reporter ..." are whole command lines of their own.
 */
namespace DkHostOptions {

enum class Action {
    Run,           // start the client (or hand over to the running one)
    Help,          // print helpText(), exit 0
    Version,       // print versionText(), exit 0
    Diagnostics,   // write the support bundle
    CrashReporter, // started by the crash handler
    Error,         // print message and usageText() to standard error, exit kUsageExitCode
};

constexpr int kUsageExitCode = 2;

struct Result {
    Action action = Action::Run;
    std::string message; // for Error: what is wrong, without the program's name
};

Result parse(int argc, const char* const* argv);

/** The full help: usage, every option, where the documents are linked from. */
std::string helpText();
/** Two lines: the usage and where to find more. */
std::string usageText();
/** "zebdocs VERSION". */
std::string versionText();

} // namespace DkHostOptions
