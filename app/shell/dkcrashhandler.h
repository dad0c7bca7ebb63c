#pragma once

#include <QString>
#include <atomic>

/**
 * The handlers of fatal errors: SIGSEGV, SIGBUS, SIGILL, SIGFPE and SIGABRT (caught on
 * an alternate stack), and std::terminate, which ends in SIGABRT.
 *
 * Two filters, installed in the order of start-up:
 * - the start-up filter (installStartupFilter()) starts the reporter in its start-up
 *   mode: usage event, then the dialog that offers the web home page;
 * - the crash filter (installCrashFilter(), replaces the first) prints the faulting
 *   address and four registers, writes a compact ELF core file "deskloft.dmp" into the
 *   private dump folder (DkCrashDumps; the dump before it is renamed, not replaced), and
 *   starts the reporter in its crash mode: usage event, then the dialog that offers to
 *   open the dump folder.
 *
 * The reporter is a process of its own (the host executable with "--crash-reporter"),
 * started with _Fork and execve from the handler; the crashed process waits for it and
 * then ends with the signal it received. A thread that enters the handler while another
 * is reporting stays there, leaving its registers to the dump (DkOs::parkThreadForCoreDump).
 * Nothing in the handler allocates or locks.
 */
class DkCrashHandler final {
public:
    /**
     * Prepares the dump folder DkCrashDumps::folder() (created 0700 with its missing
     * parents, then checked to be this user's, not a link, closed to others) and the
     * reporter's command line. Runs once; both install functions call it. False when no
     * dump can be written.
     */
    static bool prepare();
    static void installStartupFilter();
    static void installCrashFilter();
    /** The reporter executable; by default "zebdocs" beside the running executable. Call before installing.
     */
    static void setReporterProgram(const QString& program);

    /**
     * A function that the handler calls first on a fatal signal, in every mode, to write
     * log lines that were still queued (it must be async-signal-safe); null for none.
     */
    static void setLogWriterAfterCrash(void (*writer)()) { s_logWriter.store(writer); }
    static void (*logWriterAfterCrash())() { return s_logWriter.load(); }

    static QString dumpFolder();

private:
    static void install(int mode);

    // Kept in the header so that the library's binder can set it without this unit.
    static inline std::atomic<void (*)()> s_logWriter{nullptr};
};
