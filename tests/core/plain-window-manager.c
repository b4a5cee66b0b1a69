/* A window manager of the plainest kind, for tests: it maps the windows it is asked to map and carries out
 * their moves, resizes and stacking requests as asked, draws no frames, and keeps no window above another.
 * It says so as EWMH window managers do: its own window on the root window, and the few names it supports,
 * among which no "above" state; with --names-above it names that state too, as a window manager that does
 * keep windows above would, for a test that ends it and finds the names it leaves behind. It answers a
 * request for a window's frame (none) so that a test can tell it has handled everything asked before. It
 * prints "ready" once it manages the display, and ends with the display's connection. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <xcb/xcb.h>

static xcb_atom_t atom(xcb_connection_t* connection, const char* name) {
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, (uint16_t)strlen(name), name), NULL);
    xcb_atom_t value = reply ? reply->atom : XCB_ATOM_NONE;
    free(reply);
    return value;
}

int main(int argc, char* argv[]) {
    xcb_connection_t* connection = xcb_connect(NULL, NULL);
    if (xcb_connection_has_error(connection)) {
        fprintf(stderr, "plain-window-manager: no display\n");
        return 1;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    const uint32_t redirect = XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_generic_error_t* error = xcb_request_check(
        connection, xcb_change_window_attributes_checked(connection, root, XCB_CW_EVENT_MASK, &redirect));
    if (error) {
        fprintf(stderr, "plain-window-manager: another window manager holds the display\n");
        return 1;
    }
    const xcb_atom_t check = atom(connection, "_NET_SUPPORTING_WM_CHECK");
    const xcb_atom_t frameRequest = atom(connection, "_NET_REQUEST_FRAME_EXTENTS");
    const xcb_atom_t frame = atom(connection, "_NET_FRAME_EXTENTS");
    const xcb_atom_t name = atom(connection, "_NET_WM_NAME");
    const xcb_atom_t supported[] = {atom(connection, "_NET_SUPPORTED"),
                                    check,
                                    name,
                                    frameRequest,
                                    frame,
                                    atom(connection, "_NET_WM_STATE"),
                                    atom(connection, "_NET_WM_STATE_ABOVE")};
    const int namesAbove = argc > 1 && strcmp(argv[1], "--names-above") == 0;
    const xcb_window_t own = xcb_generate_id(connection);
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, own, root, -1, -1, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, NULL);
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, own, check, XCB_ATOM_WINDOW, 32, 1, &own);
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, own, name, atom(connection, "UTF8_STRING"), 8,
                        (uint32_t)strlen("plain-window-manager"), "plain-window-manager");
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, root, check, XCB_ATOM_WINDOW, 32, 1, &own);
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, root, supported[0], XCB_ATOM_ATOM, 32,
                        sizeof supported / sizeof supported[0] - (namesAbove ? 0 : 1), supported);
    /* Everything above reached the display before anyone hears it is ready. */
    free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), NULL));
    printf("ready\n");
    fflush(stdout);

    xcb_generic_event_t* event;
    while ((event = xcb_wait_for_event(connection))) {
        switch (event->response_type & 0x7f) {
        case XCB_MAP_REQUEST:
            xcb_map_window(connection, ((xcb_map_request_event_t*)event)->window);
            break;
        case XCB_CONFIGURE_REQUEST: {
            const xcb_configure_request_event_t* request = (xcb_configure_request_event_t*)event;
            /* The values in the order of their bits in the mask, as the request carries them. */
            const uint32_t all[] = {(uint32_t)request->x, (uint32_t)request->y,  request->width,
                                    request->height,      request->border_width, request->sibling,
                                    request->stack_mode};
            const uint16_t bits[] = {XCB_CONFIG_WINDOW_X,
                                     XCB_CONFIG_WINDOW_Y,
                                     XCB_CONFIG_WINDOW_WIDTH,
                                     XCB_CONFIG_WINDOW_HEIGHT,
                                     XCB_CONFIG_WINDOW_BORDER_WIDTH,
                                     XCB_CONFIG_WINDOW_SIBLING,
                                     XCB_CONFIG_WINDOW_STACK_MODE};
            uint32_t values[7];
            unsigned count = 0;
            for (unsigned i = 0; i < 7; ++i) {
                if (request->value_mask & bits[i])
                    values[count++] = all[i];
            }
            xcb_configure_window(connection, request->window, request->value_mask & 0x7f, values);
            break;
        }
        case XCB_CLIENT_MESSAGE: {
            const xcb_client_message_event_t* message = (xcb_client_message_event_t*)event;
            if (message->type == frameRequest) {
                const uint32_t none[4] = {0, 0, 0, 0};
                xcb_change_property(connection, XCB_PROP_MODE_REPLACE, message->window, frame,
                                    XCB_ATOM_CARDINAL, 32, 4, none);
            }
            break;
        }
        default:
            break;
        }
        free(event);
        xcb_flush(connection);
    }
    return 0;
}
