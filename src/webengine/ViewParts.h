#pragma once
// The GTK and WebKit half of a view: a WebKit view inside an offscreen GTK window that draws into this
// process's memory. One spare is kept ready on the engine thread, its page already made in the web process,
// so that a new view shows its first page without waiting for that set-up. Engine thread only.
typedef struct _GtkWidget GtkWidget;
typedef struct _WebKitWebView WebKitWebView;

namespace webengine {

struct ViewParts {
    GtkWidget* offscreen = nullptr;
    WebKitWebView* web = nullptr;
};

// Parts of the given size: the spare when it is ready, else new ones. They share the web process of
// `related` (or of the spare, when `related` is null and a spare exists).
ViewParts TakeViewParts(int width, int height, WebKitWebView* related);
// Sizes the offscreen window (and so the page) to width x height.
void SizeViewParts(const ViewParts& parts, int width, int height);
// Starts making a spare of width x height, when there is none, once no new view has been asked for a moment.
// It shares the web process of the view `liveWeb` returns then (null: none lives).
void KeepSpareReady(int width, int height, WebKitWebView* (*liveWeb)());
// Destroys the spare; at exit.
void ReleaseSpare();

} // namespace webengine
