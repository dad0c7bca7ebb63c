/* Asks the Wayland compositor for an activation token, as a launcher does before it starts
 * a program, and prints it. Usage: zeb_wl_token APP_ID (WAYLAND_DISPLAY names the compositor).
 * Exit 1 when there is no compositor, no xdg-activation, or no token within 10 s. */
#include "xdg-activation-v1-client-protocol.h"

#include <poll.h>
#include <stdio.h>
#include <string.h>
#include <wayland-client.h>

/* Filled in by the listeners through their data pointer and read by main between dispatches. */
struct state {
    struct xdg_activation_v1* activation;
    char token[512];
    int done;
};

static void global(void* data, struct wl_registry* registry, uint32_t name, const char* interface,
                   uint32_t version) {
    struct state* s = data;
    (void)version;
    /* Binds version 1 even when the compositor advertises a higher one, so only requests and
       events of version 1 can be used. */
    if (strcmp(interface, xdg_activation_v1_interface.name) == 0)
        s->activation = wl_registry_bind(registry, name, &xdg_activation_v1_interface, 1);
}

static void global_remove(void* data, struct wl_registry* registry, uint32_t name) {
    (void)data;
    (void)registry;
    (void)name;
}

static const struct wl_registry_listener registry_listener = {global, global_remove};

static void token_done(void* data, struct xdg_activation_token_v1* token, const char* text) {
    struct state* s = data;
    (void)token;
    /* A token of more than 511 bytes is cut; the text is terminated either way. */
    snprintf(s->token, sizeof s->token, "%s", text);
    s->done = 1;
}

static const struct xdg_activation_token_v1_listener token_listener = {token_done};

int main(int argc, char** argv) {
    struct state s = {0};
    struct wl_display* display = wl_display_connect(NULL);
    if (!display) {
        fprintf(stderr, "zeb_wl_token: no Wayland display\n");
        return 1;
    }
    struct wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registry_listener, &s);
    /* Waits until the compositor has handled the registry request, by which time global has run
       for the interfaces it offers. Without this, activation would still be null at the check
       below. */
    wl_display_roundtrip(display);
    if (!s.activation) {
        fprintf(stderr, "zeb_wl_token: the compositor offers no xdg_activation_v1\n");
        return 1;
    }
    struct xdg_activation_token_v1* token = xdg_activation_v1_get_activation_token(s.activation);
    xdg_activation_token_v1_add_listener(token, &token_listener, &s);
    if (argc > 1)
        xdg_activation_token_v1_set_app_id(token, argv[1]);
    /* Sends the request as set up so far, so the app id has to be set before it. The answer
       arrives as token_done. */
    xdg_activation_token_v1_commit(token);
    /* Requests sit in a client-side buffer until flushed; without this the poll below would wait
       for an answer to something never sent. */
    wl_display_flush(display);
    /* At most 100 rounds of 100 ms bound the polling at about 10 s. A round that another event
       ends early counts too. */
    for (int waited = 0; !s.done && waited < 100; ++waited) {
        struct pollfd fd = {wl_display_get_fd(display), POLLIN, 0};
        if (poll(&fd, 1, 100) > 0 && wl_display_dispatch(display) < 0)
            break;
        wl_display_dispatch_pending(display);
    }
    if (!s.done) {
        fprintf(stderr, "zeb_wl_token: no token\n");
        return 1;
    }
    printf("%s\n", s.token);
    xdg_activation_token_v1_destroy(token);
    xdg_activation_v1_destroy(s.activation);
    wl_registry_destroy(registry);
    wl_display_disconnect(display);
    return 0;
}
