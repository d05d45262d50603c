// Loaded into the test program's web processes (never the program users run): each page's main frame learns the
// id of the process that runs it, so that a test can end the app page's own process as a crash would, and not
// the preview's.
#include <unistd.h>

#include <webkit2/webkit-web-extension.h>

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension*) {
    g_signal_connect(webkit_script_world_get_default(), "window-object-cleared",
                     G_CALLBACK(+[](WebKitScriptWorld* world, WebKitWebPage*, WebKitFrame* frame, gpointer) {
                         if (!webkit_frame_is_main_frame(frame)) return;
                         g_autoptr(JSCContext) js = webkit_frame_get_js_context_for_script_world(frame, world);
                         g_autoptr(JSCValue) id = jsc_value_new_number(js, static_cast<double>(getpid()));
                         jsc_context_set_value(js, "__quillpaneTestWebProcess", id);
                     }),
                     nullptr);
}
