/*
 * Writes a browser's settings into the engine's settings object in two passes, the fixed values
 * first and the client's choices second, so that a choice wins where both set the same attribute.
 */
#include "cefbrowsersettings.h"

#include "cefqtstring.h"

#include <QString>
#include <QWebEngineSettings>

namespace cefbrowsersettings {

namespace {

// STATE_DEFAULT writes nothing, so the attribute keeps its present value; STATE_DISABLED writes
// false.
void applyState(QWebEngineSettings* s, QWebEngineSettings::WebAttribute attribute, cef_state_t state) {
    if (state != STATE_DEFAULT)
        s->setAttribute(attribute, state == STATE_ENABLED);
}

} // namespace

void apply(QWebEngineSettings* s, const CefBrowserSettings& settings) {
    s->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, true);
    s->setAttribute(QWebEngineSettings::FullScreenSupportEnabled, true);
    s->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
    s->setUnknownUrlSchemePolicy(QWebEngineSettings::DisallowUnknownUrlSchemes);
    applyState(s, QWebEngineSettings::JavascriptEnabled, settings.javascript);
    // Has to follow the fixed value set above: STATE_DISABLED here turns window opening off again,
    // which the opposite order would undo.
    applyState(s, QWebEngineSettings::JavascriptCanOpenWindows, settings.javascript_open_windows);
    applyState(s, QWebEngineSettings::JavascriptCanAccessClipboard, settings.javascript_access_clipboard);
    applyState(s, QWebEngineSettings::JavascriptCanPaste, settings.javascript_dom_paste);
    applyState(s, QWebEngineSettings::LocalStorageEnabled, settings.local_storage);
    applyState(s, QWebEngineSettings::AutoLoadImages, settings.image_loading);
    applyState(s, QWebEngineSettings::WebGLEnabled, settings.webgl);
    applyState(s, QWebEngineSettings::PluginsEnabled, settings.plugins);
    // A size of zero or less and an empty encoding count as not set and leave the engine's values
    // alone.
    if (settings.default_font_size > 0)
        s->setFontSize(QWebEngineSettings::DefaultFontSize, settings.default_font_size);
    if (!settings.default_encoding.str.empty())
        s->setDefaultTextEncoding(cefqt::qstr(settings.default_encoding));
}

} // namespace cefbrowsersettings
