/* For running hello_xr on Xvfb, which has no XFree86-VidMode extension: hello_xr's window code asks that
 * extension for the display's modes and crashes when it is missing. Preloaded into hello_xr only, this
 * answers with the one mode the screen has and accepts switching to it. */
#include <X11/Xlib.h>
#include <X11/extensions/xf86vmode.h>
#include <stdlib.h>

__attribute__((visibility("default"))) Bool XF86VidModeGetAllModeLines(Display* display, int screen, int* count,
                                                                       XF86VidModeModeInfo*** modes) {
    XF86VidModeModeInfo** list = calloc(1, sizeof *list + sizeof **list);
    if (!list) return False;
    list[0] = (XF86VidModeModeInfo*)(list + 1);
    list[0]->hdisplay = (unsigned short)DisplayWidth(display, screen);
    list[0]->vdisplay = (unsigned short)DisplayHeight(display, screen);
    list[0]->htotal = list[0]->hdisplay;
    list[0]->vtotal = list[0]->vdisplay;
    list[0]->dotclock = 60u * list[0]->htotal * list[0]->vtotal / 1000u;
    *count = 1;
    *modes = list;
    return True;
}

__attribute__((visibility("default"))) Bool XF86VidModeSwitchToMode(Display* display, int screen,
                                                                    XF86VidModeModeInfo* mode) {
    (void)display, (void)screen, (void)mode;
    return True;
}

__attribute__((visibility("default"))) Bool XF86VidModeSetViewPort(Display* display, int screen, int x, int y) {
    (void)display, (void)screen, (void)x, (void)y;
    return True;
}
