#include "webengine/ViewParts.h"

#include "webengine/WebContext.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>

namespace webengine {
namespace {

// How long the engine must go without a new view before it makes the spare: views made in a burst (a window
// with several, or one right after another) would otherwise compete with the spare for the one web process.
constexpr guint kSpareDelayMs = 1000;

// The offscreen window's pixels in this process's memory. GDK would otherwise make the surface like its
// parent's, the root window's: a pixmap on the X server, so that WebKit's every paint and every copy of the
// frame would be a round trip through the X server.
cairo_surface_t* OnCreateSurface(GdkWindow* window, gint width, gint height, gpointer) {
    const int scale = std::max(1, gdk_window_get_scale_factor(window));
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width * scale, height * scale);
    cairo_surface_set_device_scale(surface, scale, scale);
    return surface;
}

ViewParts MakeViewParts(int width, int height, WebKitWebView* related) {
    WebKitUserContentManager* content = webkit_user_content_manager_new();
    WebKitSettings* settings = NewViewSettings();
    GObject* web = related ? G_OBJECT(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", related,
                                                   "user-content-manager", content, "settings", settings, nullptr))
                           : G_OBJECT(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", SharedWebContext(),
                                                   "user-content-manager", content, "settings", settings, nullptr));
    g_object_unref(settings);
    g_object_unref(content);
    ViewParts parts{gtk_offscreen_window_new(), WEBKIT_WEB_VIEW(web)};
    // The window draws no background of its own (the theme's light grey): until WebKit has drawn the view, its
    // pixels stay transparent and the launcher's window shows what lies behind the view.
    gtk_widget_set_app_paintable(parts.offscreen, TRUE);
    SizeViewParts(parts, width, height);
    gtk_container_add(GTK_CONTAINER(parts.offscreen), GTK_WIDGET(parts.web));
    gtk_widget_realize(parts.offscreen);
    g_signal_connect(gtk_widget_get_window(parts.offscreen), "create-surface", G_CALLBACK(OnCreateSurface),
                     nullptr);
    gtk_widget_show_all(parts.offscreen);
    return parts;
}

struct Spare {
    ViewParts parts;
    bool ready = false; // its blank page has loaded
    bool dead = false;  // its web process ended: its page is gone
    guint pending = 0;  // the timeout that will make it
    int width = 0;
    int height = 0;
    WebKitWebView* (*liveWeb)() = nullptr;
};

Spare& TheSpare() {
    static Spare spare;
    return spare;
}

void OnSpareLoaded(WebKitWebView*, WebKitLoadEvent event, gpointer) {
    if (event == WEBKIT_LOAD_FINISHED)
        TheSpare().ready = true;
}

void OnSpareProcessEnded(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer) {
    TheSpare().dead = true;
}

// A spare whose web process ended is destroyed (outside its own signal) and made again when next wanted.
void DropDeadSpare() {
    Spare& spare = TheSpare();
    if (!spare.dead)
        return;
    gtk_widget_destroy(spare.parts.offscreen);
    spare.parts = {};
    spare.ready = false;
    spare.dead = false;
}

gboolean MakeSpare(gpointer) {
    Spare& spare = TheSpare();
    spare.pending = 0;
    spare.ready = false;
    spare.parts = MakeViewParts(spare.width, spare.height, spare.liveWeb());
    g_signal_connect(spare.parts.web, "load-changed", G_CALLBACK(OnSpareLoaded), nullptr);
    g_signal_connect(spare.parts.web, "web-process-terminated", G_CALLBACK(OnSpareProcessEnded), nullptr);
    // Loading a blank page makes the page in the web process and draws it once.
    webkit_web_view_load_uri(spare.parts.web, "about:blank");
    return G_SOURCE_REMOVE;
}

} // namespace

void SizeViewParts(const ViewParts& parts, int width, int height) {
    // An offscreen window keeps its default size unless that changes too.
    gtk_window_set_default_size(GTK_WINDOW(parts.offscreen), width, height);
    gtk_widget_set_size_request(parts.offscreen, width, height);
    gtk_window_resize(GTK_WINDOW(parts.offscreen), width, height);
}

ViewParts TakeViewParts(int width, int height, WebKitWebView* related) {
    DropDeadSpare();
    Spare& spare = TheSpare();
    // A spare not begun yet waits until this view has drawn (it asks again then).
    if (spare.pending) {
        g_source_remove(spare.pending);
        spare.pending = 0;
    }
    if (!spare.parts.web || !spare.ready)
        return MakeViewParts(width, height, related ? related : spare.parts.web);
    ViewParts parts = spare.parts;
    spare.parts = {};
    spare.ready = false;
    g_signal_handlers_disconnect_by_func(parts.web, reinterpret_cast<gpointer>(OnSpareLoaded), nullptr);
    g_signal_handlers_disconnect_by_func(parts.web, reinterpret_cast<gpointer>(OnSpareProcessEnded), nullptr);
    SizeViewParts(parts, width, height);
    return parts;
}

void KeepSpareReady(int width, int height, WebKitWebView* (*liveWeb)()) {
    Spare& spare = TheSpare();
    DropDeadSpare();
    if (spare.parts.web || spare.pending)
        return;
    // Made at the size of the view asked for last: the launcher's windows make views of few sizes.
    spare.width = width;
    spare.height = height;
    spare.liveWeb = liveWeb;
    spare.pending = g_timeout_add_full(G_PRIORITY_LOW, kSpareDelayMs, MakeSpare, nullptr, nullptr);
}

void ReleaseSpare() {
    Spare& spare = TheSpare();
    if (spare.pending)
        g_source_remove(spare.pending);
    if (spare.parts.offscreen)
        gtk_widget_destroy(spare.parts.offscreen);
    spare = {};
}

} // namespace webengine
