/* The floor of bench_mainwindow: a plain Xlib + cairo program that maps a window of the main window's size
 * (920 x 600), draws the same background image once it is exposed, waits until the X server has it and ends.
 * Usage: bench_mainwindow_floor IMAGE.png */
#include <X11/Xlib.h>
#include <cairo-xlib.h>
#include <cairo.h>
#include <stdio.h>

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: bench_mainwindow_floor IMAGE.png\n");
        return 2;
    }
    Display* display = XOpenDisplay(NULL);
    if (!display)
        return 1;
    cairo_surface_t* image = cairo_image_surface_create_from_png(argv[1]);
    const int width = cairo_image_surface_get_width(image), height = cairo_image_surface_get_height(image);
    const int screen = DefaultScreen(display);
    XSetWindowAttributes attributes = {0};
    attributes.override_redirect = True;
    attributes.event_mask = ExposureMask;
    const Window window = XCreateWindow(display, RootWindow(display, screen), 180, 100, (unsigned)width,
                                        (unsigned)height, 0, CopyFromParent, InputOutput, CopyFromParent,
                                        CWOverrideRedirect | CWEventMask, &attributes);
    XMapWindow(display, window);
    XEvent event;
    do
        XNextEvent(display, &event);
    while (event.type != Expose);
    cairo_surface_t* target = cairo_xlib_surface_create(display, window, DefaultVisual(display, screen), width, height);
    cairo_t* cr = cairo_create(target);
    cairo_set_source_surface(cr, image, 0, 0);
    cairo_paint(cr);
    cairo_surface_flush(target);
    XSync(display, False);
    cairo_destroy(cr);
    cairo_surface_destroy(target);
    cairo_surface_destroy(image);
    XCloseDisplay(display);
    return 0;
}
