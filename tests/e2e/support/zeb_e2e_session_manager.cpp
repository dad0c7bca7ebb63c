// A small X session manager for the end-to-end tests of the desktop session's end. It
// listens for XSMP clients on a local ICE socket and prints its address as
// "SESSION_MANAGER=<address>"; one client may register. On the line "logout" on its
// standard input it asks that client to save itself for a shutdown (both local and global
// state, any interaction allowed, not fast), and once the client is done asks it to die,
// as a desktop's logout does. It prints what happens, one event a line ("registered",
// "restart-command <arguments>", "save-yourself-done <success>", "die", "closed"), and
// ends when the client has closed its connection or standard input ends.
#include <X11/ICE/ICElib.h>
#include <X11/SM/SMlib.h>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

SmsConn s_client = nullptr;
IceConn s_ice = nullptr;
bool s_closed = false;

void say(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vprintf(format, args);
    va_end(args);
    std::putchar('\n');
    std::fflush(stdout);
}

Status registerClient(SmsConn conn, SmPointer, char* previousId) {
    char* id = SmsGenerateClientID(conn);
    SmsRegisterClientReply(conn, id);
    say("registered");
    std::free(id);
    std::free(previousId);
    return 1;
}

void interactRequest(SmsConn conn, SmPointer, int) {
    say("interact");
    SmsInteract(conn);
}

void interactDone(SmsConn, SmPointer, Bool cancelShutdown) {
    say("interact-done %d", cancelShutdown ? 1 : 0);
}

void saveYourselfRequest(SmsConn, SmPointer, int, Bool, int, Bool, Bool) {}

void saveYourselfPhase2Request(SmsConn conn, SmPointer) {
    SmsSaveYourselfPhase2(conn);
}

void saveYourselfDone(SmsConn conn, SmPointer, Bool success) {
    say("save-yourself-done %d", success ? 1 : 0);
    SmsDie(conn);
    say("die");
}

void closeConnection(SmsConn conn, SmPointer, int count, char** reasons) {
    SmFreeReasons(count, reasons);
    IceConn ice = SmsGetIceConnection(conn);
    SmsCleanUp(conn);
    IceSetShutdownNegotiation(ice, False);
    IceCloseConnection(ice);
    s_client = nullptr;
    s_ice = nullptr;
    s_closed = true;
    say("closed");
}

void setProperties(SmsConn, SmPointer, int count, SmProp** properties) {
    for (int i = 0; i < count; ++i) {
        SmProp* property = properties[i];
        if (std::strcmp(property->name, SmRestartCommand) == 0) {
            std::string command;
            for (int v = 0; v < property->num_vals; ++v) {
                command += v ? " " : "";
                command.append(static_cast<const char*>(property->vals[v].value),
                               size_t(property->vals[v].length));
            }
            say("restart-command %s", command.c_str());
        }
        SmFreeProperty(property);
    }
    std::free(properties);
}

void deleteProperties(SmsConn, SmPointer, int count, char** names) {
    for (int i = 0; i < count; ++i)
        std::free(names[i]);
    std::free(names);
}

void getProperties(SmsConn conn, SmPointer) {
    SmsReturnProperties(conn, 0, nullptr);
}

Status newClient(SmsConn conn, SmPointer, unsigned long* mask, SmsCallbacks* callbacks,
                 char** failureReason) {
    if (s_client) {
        *failureReason = strdup("this session manager takes one client");
        return 0;
    }
    s_client = conn;
    std::memset(callbacks, 0, sizeof *callbacks);
    callbacks->register_client.callback = registerClient;
    callbacks->interact_request.callback = interactRequest;
    callbacks->interact_done.callback = interactDone;
    callbacks->save_yourself_request.callback = saveYourselfRequest;
    callbacks->save_yourself_phase2_request.callback = saveYourselfPhase2Request;
    callbacks->save_yourself_done.callback = saveYourselfDone;
    callbacks->close_connection.callback = closeConnection;
    callbacks->set_properties.callback = setProperties;
    callbacks->delete_properties.callback = deleteProperties;
    callbacks->get_properties.callback = getProperties;
    *mask = SmsRegisterClientProcMask | SmsInteractRequestProcMask | SmsInteractDoneProcMask |
            SmsSaveYourselfRequestProcMask | SmsSaveYourselfP2RequestProcMask | SmsSaveYourselfDoneProcMask |
            SmsCloseConnectionProcMask | SmsSetPropertiesProcMask | SmsDeletePropertiesProcMask |
            SmsGetPropertiesProcMask;
    return 1;
}

// Clients on this machine's socket only, without an ICE authority file (the address is
// handed to the client under test alone); ICE listens on TCP too, and refuses those.
Bool acceptLocalClient(char* host) {
    std::fprintf(stderr, "zeb_e2e_session_manager: connection from %s\n", host ? host : "?");
    return host && std::strncmp(host, "local/", 6) == 0;
}

void accept(IceListenObj listener) {
    IceAcceptStatus status;
    IceConn ice = IceAcceptConnection(listener, &status);
    if (!ice)
        return;
    IceConnectStatus connect;
    while ((connect = IceConnectionStatus(ice)) == IceConnectPending) {
        if (IceProcessMessages(ice, nullptr, nullptr) == IceProcessMessagesIOError)
            break;
    }
    if (connect != IceConnectAccepted) {
        IceCloseConnection(ice);
        return;
    }
    s_ice = ice;
}

} // namespace

int main() {
    char error[256] = {};
    if (!SmsInitialize("zeb-e2e", "1.0", newClient, nullptr, acceptLocalClient, sizeof error, error)) {
        std::fprintf(stderr, "SmsInitialize: %s\n", error);
        return 1;
    }
    int count = 0;
    IceListenObj* listeners = nullptr;
    if (!IceListenForConnections(&count, &listeners, sizeof error, error)) {
        std::fprintf(stderr, "IceListenForConnections: %s\n", error);
        return 1;
    }
    std::vector<IceListenObj> local;
    for (int i = 0; i < count; ++i) {
        IceSetHostBasedAuthProc(listeners[i], acceptLocalClient);
        char* id = IceGetListenConnectionString(listeners[i]);
        if (std::strncmp(id, "local/", 6) == 0)
            local.push_back(listeners[i]);
        std::free(id);
    }
    if (local.empty()) {
        std::fprintf(stderr, "no local ICE socket\n");
        return 1;
    }
    char* address = IceComposeNetworkIdList(int(local.size()), local.data());
    say("SESSION_MANAGER=%s", address);
    std::free(address);

    while (!s_closed) {
        std::vector<pollfd> watched{{STDIN_FILENO, POLLIN, 0}};
        for (IceListenObj listener : local)
            watched.push_back({IceGetListenConnectionNumber(listener), POLLIN, 0});
        if (s_ice)
            watched.push_back({IceConnectionNumber(s_ice), POLLIN, 0});
        if (::poll(watched.data(), watched.size(), -1) < 0)
            continue;
        if (watched[0].revents) {
            char line[64] = {};
            if (!std::fgets(line, sizeof line, stdin))
                return 0;
            if (std::strncmp(line, "logout", 6) == 0 && s_client) {
                SmsSaveYourself(s_client, SmSaveBoth, True, SmInteractStyleAny, False);
                say("save-yourself");
            }
        }
        for (size_t i = 0; i < local.size(); ++i) {
            if (watched[1 + i].revents)
                accept(local[i]);
        }
        if (s_ice && watched.size() > 1 + local.size() && watched.back().revents &&
            IceProcessMessages(s_ice, nullptr, nullptr) == IceProcessMessagesIOError && s_ice) {
            IceCloseConnection(s_ice);
            s_ice = nullptr;
            s_closed = true;
            say("closed");
        }
    }
    return 0;
}
