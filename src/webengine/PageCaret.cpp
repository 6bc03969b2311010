/*
 * Turns WebKit's input method hook into a plain callback with the caret's rectangle.
 * FollowPageCaret creates a context, stores the callback in it and attaches it to the view; WebKit
 * then calls the methods that ClassInit put in the class. The callback sits on the heap because
 * GObject allocates the context as raw memory and runs no C++ constructor or destructor.
 */
#include "webengine/PageCaret.h"

#include <webkit2/webkit2.h>

namespace webengine {
namespace {

struct CaretContext {
    // Has to stay the first member: GObject casts treat the address of the object and of its
    // parent part as one.
    WebKitInputMethodContext parent;
    std::function<void(int, int, int, int)>* caretMoved;
};

struct CaretContextClass {
    WebKitInputMethodContextClass parent;
};

GType CaretContextType();

CaretContext* AsCaretContext(WebKitInputMethodContext* context) {
    return G_TYPE_CHECK_INSTANCE_CAST(context, CaretContextType(), CaretContext);
}

void NotifyCursorArea(WebKitInputMethodContext* context, int x, int y, int width, int height) {
    // Null until FollowPageCaret sets it, since GObject zeroes a new instance.
    if (auto* caretMoved = AsCaretContext(context)->caretMoved)
        (*caretMoved)(x, y, width, height);
}

// Keys the launcher passes on are characters already picked, or editing keys: the page takes them as they are.
gboolean FilterKeyEvent(WebKitInputMethodContext*, GdkEventKey*) {
    return FALSE;
}

// No text being composed here: the launcher's input method composes it.
void GetPreedit(WebKitInputMethodContext*, gchar** text, GList** underlines, guint* cursorOffset) {
    if (text)
        *text = g_strdup("");
    if (underlines)
        *underlines = nullptr;
    if (cursorOffset)
        *cursorOffset = 0;
}

void Finalize(GObject* object) {
    auto* context = reinterpret_cast<CaretContext*>(object);
    delete context->caretMoved;
    context->caretMoved = nullptr;
    // Chains up last, as the parent frees the instance. Peeking from the object's own class finds
    // the parent only while no type derives from this one; with a subclass it would lead back
    // here.
    G_OBJECT_CLASS(g_type_class_peek_parent(G_OBJECT_GET_CLASS(object)))->finalize(object);
}

void ClassInit(gpointer klass, gpointer) {
    G_OBJECT_CLASS(klass)->finalize = Finalize;
    auto* methods = WEBKIT_INPUT_METHOD_CONTEXT_CLASS(klass);
    methods->notify_cursor_area = NotifyCursorArea;
    methods->filter_key_event = FilterKeyEvent;
    methods->get_preedit = GetPreedit;
}

GType CaretContextType() {
    static const GType type = g_type_register_static_simple(WEBKIT_TYPE_INPUT_METHOD_CONTEXT,
                                                            "LauncherPageCaretContext", sizeof(CaretContextClass),
                                                            ClassInit, sizeof(CaretContext), nullptr, GTypeFlags(0));
    return type;
}

} // namespace

void FollowPageCaret(WebKitWebView* web, std::function<void(int, int, int, int)> caretMoved) {
    auto* context = static_cast<CaretContext*>(g_object_new(CaretContextType(), nullptr));
    context->caretMoved = new std::function<void(int, int, int, int)>(std::move(caretMoved));
    webkit_web_view_set_input_method_context(web, WEBKIT_INPUT_METHOD_CONTEXT(context));
    // The view holds its own reference by now, so the context lives as long as the view keeps it.
    g_object_unref(context);
}

} // namespace webengine
