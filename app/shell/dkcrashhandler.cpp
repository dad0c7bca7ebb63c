#include "dkcrashhandler.h"

#include "dkcoredump.h"
#include "dkcrashdumps.h"
#include "dkfolders.h"
#include "dklog.h"
#include "dkprivatefolder.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

enum Mode { NoFilter = 0, StartupFilter = 1, CrashFilter = 2 };

constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
constexpr size_t kAltStackSize = 256 * 1024;

std::atomic<int> s_mode{NoFilter};
std::atomic<bool> s_handling{false};
bool s_dumpFolderReady = false;
char s_dumpFolder[PATH_MAX];
char s_dumpFile[PATH_MAX];
char s_olderFile[PATH_MAX]; // "<folder>/deskloft-", the rest written at the crash
size_t s_olderPrefixSize = 0;
char s_reporter[PATH_MAX];
char s_pidText[24];
const char* s_reporterArgs[6];
alignas(16) char s_altStack[kAltStackSize];
QString s_reporterProgram;

// Async-signal-safe output helpers.
void writeText(int fd, const char* text) {
    size_t size = std::strlen(text);
    while (size > 0) {
        const ssize_t n = ::write(fd, text, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        text += n;
        size -= size_t(n);
    }
}

void writeHex(int fd, unsigned long long value) {
    char text[17];
    int i = 16;
    text[i] = '\0';
    do {
        text[--i] = "0123456789abcdef"[value & 0xf];
        value >>= 4;
    } while (value != 0);
    writeText(fd, text + i);
}

void formatDecimal(char* out, size_t size, long value) {
    char digits[24];
    int n = 0;
    do {
        digits[n++] = char('0' + value % 10);
        value /= 10;
    } while (value > 0 && n < 23);
    size_t i = 0;
    while (n > 0 && i + 1 < size)
        out[i++] = digits[--n];
    out[i] = '\0';
}

bool copyPath(char* target, const QString& path) {
    const QByteArray native = QFile::encodeName(path);
    if (native.isEmpty() || size_t(native.size()) >= PATH_MAX)
        return false;
    std::memcpy(target, native.constData(), size_t(native.size()) + 1);
    return true;
}

unsigned long long instructionAddress(const ucontext_t* context) {
#if defined(__x86_64__)
    return static_cast<unsigned long long>(context->uc_mcontext.gregs[REG_RIP]);
#elif defined(__aarch64__)
    return static_cast<unsigned long long>(context->uc_mcontext.pc);
#else
    (void)context;
    return 0;
#endif
}

// "Error address" is the faulting instruction, as on the original platform; the data
// address that a memory fault was about comes on a line of its own. The full 64-bit
// registers: on x86-64 the low halves alone would say little.
void printRegisters(int signo, const siginfo_t* info, const ucontext_t* context) {
    writeText(1, "Error   address   ");
    writeHex(1, context ? instructionAddress(context) : 0);
    writeText(1, "\n");
    if (info && (signo == SIGSEGV || signo == SIGBUS)) {
        writeText(1, "Data   address   ");
        writeHex(1, reinterpret_cast<unsigned long long>(info->si_addr));
        writeText(1, "\n");
    }
    writeText(1, "CPU   register:\n");
#if defined(__x86_64__)
    const greg_t* g = context->uc_mcontext.gregs;
    writeText(1, "eax   ");
    writeHex(1, g[REG_RAX]);
    writeText(1, "   ebx   ");
    writeHex(1, g[REG_RBX]);
    writeText(1, "   ecx   ");
    writeHex(1, g[REG_RCX]);
    writeText(1, "   edx   ");
    writeHex(1, g[REG_RDX]);
    writeText(1, "\n");
#else
    (void)context;
#endif
}

void formatTwoDigits(char* out, long value) {
    out[0] = char('0' + value / 10 % 10);
    out[1] = char('0' + value % 10);
}

// "yyyyMMdd-HHmmss.dmp" of a UTC time, without the C library's time zone machinery.
void formatDumpTime(char* out, time_t time) {
    const long seconds = long(time % 86400);
    long days = long(time / 86400) + 719468; // days since 0000-03-01
    const long era = days / 146097;
    const long dayOfEra = days - era * 146097;
    const long yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const long dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const long monthIndex = (5 * dayOfYear + 2) / 153;
    const long day = dayOfYear - (153 * monthIndex + 2) / 5 + 1;
    const long month = monthIndex < 10 ? monthIndex + 3 : monthIndex - 9;
    const long year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
    formatTwoDigits(out, year / 100);
    formatTwoDigits(out + 2, year);
    formatTwoDigits(out + 4, month);
    formatTwoDigits(out + 6, day);
    out[8] = '-';
    formatTwoDigits(out + 9, seconds / 3600);
    formatTwoDigits(out + 11, seconds / 60 % 60);
    formatTwoDigits(out + 13, seconds % 60);
    std::memcpy(out + 15, ".dmp", 5);
}

// The dump before this one gets a name of its own; a link or anything else planted at
// the name is removed, never followed.
void keepEarlierDump() {
    struct stat st {};
    if (::fstatat(AT_FDCWD, s_dumpFile, &st, AT_SYMLINK_NOFOLLOW) != 0)
        return;
    if (S_ISREG(st.st_mode) && s_olderPrefixSize > 0) {
        formatDumpTime(s_olderFile + s_olderPrefixSize, st.st_mtime);
        if (::rename(s_dumpFile, s_olderFile) == 0)
            return;
    }
    ::unlink(s_dumpFile);
}

bool writeDump(int signo, const siginfo_t* info, const ucontext_t* context) {
    if (!s_dumpFolderReady)
        return false;
    keepEarlierDump();
    const int fd = ::open(s_dumpFile, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    if (!DkOs::writeCoreDump(fd, signo, info, context))
        writeText(2, "crash: the memory dump is incomplete\n");
    ::close(fd);
    return true;
}

void runReporter(const char* mode) {
    if (!s_reporter[0])
        return;
    formatDecimal(s_pidText, sizeof(s_pidText), long(::getpid()));
    s_reporterArgs[0] = s_reporter;
    s_reporterArgs[1] = "--crash-reporter";
    s_reporterArgs[2] = mode;
    s_reporterArgs[3] = s_dumpFolder;
    s_reporterArgs[4] = s_pidText;
    s_reporterArgs[5] = nullptr;
    const pid_t child = _Fork();
    if (child == 0) {
        ::execve(s_reporter, const_cast<char* const*>(s_reporterArgs), environ);
        ::_exit(127);
    }
    if (child < 0)
        return;
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
}

// Ends the process with the signal it received, once the handler returns.
void reraise(int signo) {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(signo, &action, nullptr);
    ::syscall(SYS_tgkill, ::getpid(), ::syscall(SYS_gettid), signo);
}

void onFatalSignal(int signo, siginfo_t* info, void* rawContext) {
    const auto* context = static_cast<const ucontext_t*>(rawContext);
    if (s_handling.exchange(true)) {
        // Another thread is already reporting (and asks every thread for its registers
        // with SIGSEGV while it writes the dump); the process ends when it is done.
        DkOs::parkThreadForCoreDump(context);
    }
    if (void (*writer)() = DkCrashHandler::logWriterAfterCrash())
        writer();
    const int mode = s_mode.load();
    if (mode == CrashFilter) {
        printRegisters(signo, info, context);
        const bool dumped = writeDump(signo, info, context);
        if (dumped) {
            writeText(2, s_dumpFolder);
            writeText(2, "\n");
        }
        runReporter(dumped ? "crash" : "crash-nodump");
    } else if (mode == StartupFilter) {
        runReporter("startup");
    }
    reraise(signo);
}

[[noreturn]] void onTerminate() {
    writeText(2, "terminate called: the program ends\n");
    std::abort();
}

void installAltStack() {
    stack_t stack{};
    stack.ss_sp = s_altStack;
    stack.ss_size = sizeof(s_altStack);
    stack.ss_flags = 0;
    ::sigaltstack(&stack, nullptr);
}

void installHandlers() {
    struct sigaction action {};
    action.sa_sigaction = &onFatalSignal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    // A second fault while the handler runs must not re-enter it: the kernel then ends the process.
    for (int signo : kFatalSignals)
        sigaddset(&action.sa_mask, signo);
    for (int signo : kFatalSignals)
        ::sigaction(signo, &action, nullptr);
    std::set_terminate(&onTerminate);
}

} // namespace

bool DkCrashHandler::prepare() {
    static const bool ready = [] {
        const QString program = s_reporterProgram.isEmpty()
                                    ? DkAllCommon::executableFolder() + QStringLiteral("zebdocs")
                                    : s_reporterProgram;
        if (!copyPath(s_reporter, program))
            s_reporter[0] = '\0';
        const QString folder = DkCrashDumps::folder();
        if (folder.isEmpty() || !DkAllCommon::makePrivatePath(QFileInfo(folder).path()) ||
            !DkOs::preparePrivateFolder(folder) || !copyPath(s_dumpFolder, folder) ||
            !copyPath(s_dumpFile, folder + QStringLiteral("/deskloft.dmp"))) {
            DkAllCommon::writeLog(QStringLiteral("crash dumps disabled: no private dump folder ") + folder);
            s_dumpFolder[0] = '\0';
            s_dumpFile[0] = '\0';
            return false;
        }
        // Room for "yyyyMMdd-HHmmss.dmp" and its zero.
        if (copyPath(s_olderFile, folder + QStringLiteral("/deskloft-")) &&
            std::strlen(s_olderFile) + 20 < sizeof(s_olderFile))
            s_olderPrefixSize = std::strlen(s_olderFile);
        s_dumpFolderReady = true;
        return true;
    }();
    return ready;
}

void DkCrashHandler::install(int mode) {
    prepare();
    installAltStack();
    s_mode.store(mode);
    installHandlers();
}

void DkCrashHandler::installStartupFilter() {
    install(StartupFilter);
}

void DkCrashHandler::installCrashFilter() {
    install(CrashFilter);
}

void DkCrashHandler::setReporterProgram(const QString& program) {
    s_reporterProgram = program;
}

QString DkCrashHandler::dumpFolder() {
    return QFile::decodeName(s_dumpFolder);
}
