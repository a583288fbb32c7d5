/* A Weston module for the tests: the headless backend has no input devices, so this adds a seat
 * with a keyboard, presses and releases keys on it as told, and notes each repaint of an output.
 *
 *   VANDREL_SEAT_CONTROL  a named pipe; each line "key CODE 1" presses and "key CODE 0" releases
 *                         the Linux key CODE (as in <linux/input-event-codes.h>)
 *   VANDREL_SEAT_LOG      a file that gets "ready" once the seat is there, then "frame NS" with
 *                         the monotonic time of every repaint
 */

#include <fcntl.h>
#include <libweston/libweston.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>
#include <wayland-server.h>

/* Exported by libweston 10 for its backends; their header is not installed. */
void weston_seat_init(struct weston_seat *seat, struct weston_compositor *ec,
                      const char *seat_name);
int weston_seat_init_keyboard(struct weston_seat *seat, struct xkb_keymap *keymap);
void notify_key(struct weston_seat *seat, const struct timespec *time, uint32_t key,
                enum wl_keyboard_key_state state, enum weston_key_state_update update_state);

struct test_seat {
    struct weston_seat seat;
    int control;
    FILE *log;
    char line[256];
    size_t used;
    struct wl_listener output_created;
};

static struct test_seat test;

static void run_command(const char *command) {
    unsigned code = 0;
    int down = 0;
    if (sscanf(command, "key %u %d", &code, &down) == 2) {
        struct timespec now;
        weston_compositor_get_time(&now);
        notify_key(&test.seat, &now, code,
                   down ? WL_KEYBOARD_KEY_STATE_PRESSED : WL_KEYBOARD_KEY_STATE_RELEASED,
                   STATE_UPDATE_AUTOMATIC);
    }
}

static int control_readable(int fd, uint32_t mask, void *data) {
    (void)mask;
    (void)data;
    ssize_t got;
    while ((got = read(fd, test.line + test.used, sizeof test.line - 1 - test.used)) > 0) {
        test.used += (size_t)got;
        char *end;
        while ((end = memchr(test.line, '\n', test.used)) != NULL) {
            *end = '\0';
            run_command(test.line);
            test.used -= (size_t)(end + 1 - test.line);
            memmove(test.line, end + 1, test.used);
        }
        if (test.used == sizeof test.line - 1) {
            test.used = 0; /* a line too long to be a command */
        }
    }
    return 0;
}

static void output_repainted(struct wl_listener *listener, void *data) {
    (void)listener;
    (void)data;
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    fprintf(test.log, "frame %lld\n", (long long)now.tv_sec * 1000000000LL + now.tv_nsec);
    fflush(test.log);
}

static void watch_output(struct weston_output *output) {
    struct wl_listener *listener = calloc(1, sizeof *listener);
    if (listener != NULL) {
        listener->notify = output_repainted;
        wl_signal_add(&output->frame_signal, listener);
    }
}

static void output_created(struct wl_listener *listener, void *data) {
    (void)listener;
    watch_output(data);
}

WL_EXPORT int wet_module_init(struct weston_compositor *compositor, int *argc, char *argv[]) {
    (void)argc;
    (void)argv;
    const char *control = getenv("VANDREL_SEAT_CONTROL");
    const char *log = getenv("VANDREL_SEAT_LOG");
    if (control == NULL || log == NULL) {
        weston_log("test seat: VANDREL_SEAT_CONTROL and VANDREL_SEAT_LOG must be set\n");
        return -1;
    }
    /* Read and write, so that the pipe never reads as closed between two writers. */
    test.control = open(control, O_RDWR | O_NONBLOCK | O_CLOEXEC);
    test.log = fopen(log, "we");
    if (test.control < 0 || test.log == NULL) {
        weston_log("test seat: cannot open %s or %s\n", control, log);
        return -1;
    }
    weston_seat_init(&test.seat, compositor, "default");
    if (weston_seat_init_keyboard(&test.seat, NULL) < 0) {
        weston_log("test seat: no keyboard\n");
        return -1;
    }
    wl_event_loop_add_fd(wl_display_get_event_loop(compositor->wl_display), test.control,
                         WL_EVENT_READABLE, control_readable, NULL);
    struct weston_output *output;
    wl_list_for_each(output, &compositor->output_list, link) {
        watch_output(output);
    }
    test.output_created.notify = output_created;
    wl_signal_add(&compositor->output_created_signal, &test.output_created);
    fprintf(test.log, "ready\n");
    fflush(test.log);
    return 0;
}
