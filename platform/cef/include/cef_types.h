#pragma once

#include "cef_string.h"

#include <QtGlobal>
#include <cstdint>
#include <ctime>

using int32 = std::int32_t;
using uint32 = std::uint32_t;
using int64 = std::int64_t;
using uint64 = std::uint64_t;
using char16 = char16_t;

/** A native window handle: Qt's WId; QWidget::find() turns it into the widget. */
using CefWindowHandle = quintptr;
/** The native event behind a callback: here the QEvent* that the engine's widget received. */
using CefEventHandle = void*;

enum cef_thread_id_t {
    TID_UI,
    TID_DB,
    TID_FILE,
    TID_FILE_USER_BLOCKING,
    TID_PROCESS_LAUNCHER,
    TID_CACHE,
    TID_IO,
    TID_RENDERER,
};
using CefThreadId = cef_thread_id_t;

enum cef_process_id_t {
    PID_BROWSER,
    PID_RENDERER,
};
using CefProcessId = cef_process_id_t;

enum cef_state_t {
    STATE_DEFAULT = 0,
    STATE_ENABLED,
    STATE_DISABLED,
};

enum cef_log_severity_t {
    LOGSEVERITY_DEFAULT,
    LOGSEVERITY_VERBOSE,
    LOGSEVERITY_INFO,
    LOGSEVERITY_WARNING,
    LOGSEVERITY_ERROR,
    LOGSEVERITY_DISABLE = 99,
};

/** How a navigation came about: a source value in the low byte plus qualifier flags. */
enum cef_transition_type_t : uint32 {
    TT_LINK = 0,
    TT_EXPLICIT = 1,
    TT_AUTO_SUBFRAME = 3,
    TT_MANUAL_SUBFRAME = 4,
    TT_FORM_SUBMIT = 7,
    TT_RELOAD = 8,
    TT_SOURCE_MASK = 0xFF,
    TT_BLOCKED_FLAG = 0x00800000,
    TT_FORWARD_BACK_FLAG = 0x01000000,
    TT_CHAIN_START_FLAG = 0x10000000,
    TT_CHAIN_END_FLAG = 0x20000000,
    TT_CLIENT_REDIRECT_FLAG = 0x40000000,
    TT_SERVER_REDIRECT_FLAG = 0x80000000,
    TT_IS_REDIRECT_MASK = 0xC0000000,
    TT_QUALIFIER_MASK = 0xFFFFFF00,
};

enum cef_resource_type_t {
    RT_MAIN_FRAME = 0,
    RT_SUB_FRAME,
    RT_STYLESHEET,
    RT_SCRIPT,
    RT_IMAGE,
    RT_FONT_RESOURCE,
    RT_SUB_RESOURCE,
    RT_OBJECT,
    RT_MEDIA,
    RT_WORKER,
    RT_SHARED_WORKER,
    RT_PREFETCH,
    RT_FAVICON,
    RT_XHR,
    RT_PING,
    RT_SERVICE_WORKER,
};

/** Network error codes (negative); the engine's own values pass through unchanged. */
enum cef_errorcode_t : int {
    ERR_NONE = 0,
    ERR_FAILED = -2,
    ERR_ABORTED = -3,
    ERR_INVALID_ARGUMENT = -4,
    ERR_INVALID_HANDLE = -5,
    ERR_FILE_NOT_FOUND = -6,
    ERR_TIMED_OUT = -7,
    ERR_FILE_TOO_BIG = -8,
    ERR_UNEXPECTED = -9,
    ERR_ACCESS_DENIED = -10,
    ERR_NOT_IMPLEMENTED = -11,
    ERR_CONNECTION_CLOSED = -100,
    ERR_CONNECTION_RESET = -101,
    ERR_CONNECTION_REFUSED = -102,
    ERR_CONNECTION_ABORTED = -103,
    ERR_CONNECTION_FAILED = -104,
    ERR_NAME_NOT_RESOLVED = -105,
    ERR_INTERNET_DISCONNECTED = -106,
    ERR_SSL_PROTOCOL_ERROR = -107,
    ERR_ADDRESS_INVALID = -108,
    ERR_ADDRESS_UNREACHABLE = -109,
    ERR_SSL_CLIENT_AUTH_CERT_NEEDED = -110,
    ERR_TUNNEL_CONNECTION_FAILED = -111,
    ERR_NO_SSL_VERSIONS_ENABLED = -112,
    ERR_SSL_VERSION_OR_CIPHER_MISMATCH = -113,
    ERR_SSL_RENEGOTIATION_REQUESTED = -114,
    ERR_PROXY_AUTH_UNSUPPORTED = -115,
    ERR_PROXY_AUTH_REQUESTED = -127,
    ERR_PROXY_CONNECTION_FAILED = -130,
    ERR_CERT_COMMON_NAME_INVALID = -200,
    ERR_CERT_DATE_INVALID = -201,
    ERR_CERT_AUTHORITY_INVALID = -202,
    ERR_CERT_CONTAINS_ERRORS = -203,
    ERR_CERT_NO_REVOCATION_MECHANISM = -204,
    ERR_CERT_UNABLE_TO_CHECK_REVOCATION = -205,
    ERR_CERT_REVOKED = -206,
    ERR_CERT_INVALID = -207,
    ERR_CERT_END = -208,
    ERR_INVALID_URL = -300,
    ERR_DISALLOWED_URL_SCHEME = -301,
    ERR_UNKNOWN_URL_SCHEME = -302,
    ERR_TOO_MANY_REDIRECTS = -310,
    ERR_UNSAFE_REDIRECT = -311,
    ERR_UNSAFE_PORT = -312,
    ERR_INVALID_RESPONSE = -320,
    ERR_INVALID_CHUNKED_ENCODING = -321,
    ERR_METHOD_NOT_SUPPORTED = -322,
    ERR_UNEXPECTED_PROXY_AUTH = -323,
    ERR_EMPTY_RESPONSE = -324,
    ERR_RESPONSE_HEADERS_TOO_BIG = -325,
    ERR_CACHE_MISS = -400,
    ERR_INSECURE_RESPONSE = -501,
};

enum cef_return_value_t {
    RV_CANCEL = 0,
    RV_CONTINUE,
    RV_CONTINUE_ASYNC,
};

enum cef_urlrequest_status_t {
    UR_UNKNOWN = 0,
    UR_SUCCESS,
    UR_IO_PENDING,
    UR_CANCELED,
    UR_FAILED,
};

enum cef_termination_status_t {
    TS_ABNORMAL_TERMINATION,
    TS_PROCESS_WAS_KILLED,
    TS_PROCESS_CRASHED,
};

enum cef_window_open_disposition_t {
    WOD_UNKNOWN,
    WOD_SUPPRESS_OPEN,
    WOD_CURRENT_TAB,
    WOD_SINGLETON_TAB,
    WOD_NEW_FOREGROUND_TAB,
    WOD_NEW_BACKGROUND_TAB,
    WOD_NEW_POPUP,
    WOD_NEW_WINDOW,
    WOD_SAVE_TO_DISK,
    WOD_OFF_THE_RECORD,
    WOD_IGNORE_ACTION,
};

/**
 * How much of a hidden browser is kept: ACTIVE runs as usual; FROZEN keeps the page in
 * memory but runs none of its script, timers or network work; DISCARDED drops the page's
 * document and renderer, keeping only its address and history, and loads it again when
 * the browser becomes ACTIVE.
 */
enum cef_lifecycle_state_t {
    LIFECYCLE_STATE_ACTIVE = 0,
    LIFECYCLE_STATE_FROZEN,
    LIFECYCLE_STATE_DISCARDED,
};

enum cef_drag_operations_mask_t : uint32 {
    DRAG_OPERATION_NONE = 0,
    DRAG_OPERATION_COPY = 1,
    DRAG_OPERATION_LINK = 2,
    DRAG_OPERATION_GENERIC = 4,
    DRAG_OPERATION_PRIVATE = 8,
    DRAG_OPERATION_MOVE = 16,
    DRAG_OPERATION_DELETE = 32,
    DRAG_OPERATION_EVERY = 0xFFFFFFFF,
};

enum cef_navigation_type_t {
    NAVIGATION_LINK_CLICKED = 0,
    NAVIGATION_FORM_SUBMITTED,
    NAVIGATION_BACK_FORWARD,
    NAVIGATION_RELOAD,
    NAVIGATION_FORM_RESUBMITTED,
    NAVIGATION_OTHER,
};

enum cef_key_event_type_t {
    KEYEVENT_RAWKEYDOWN = 0,
    KEYEVENT_KEYDOWN,
    KEYEVENT_KEYUP,
    KEYEVENT_CHAR,
};

enum cef_event_flags_t : uint32 {
    EVENTFLAG_NONE = 0,
    EVENTFLAG_CAPS_LOCK_ON = 1 << 0,
    EVENTFLAG_SHIFT_DOWN = 1 << 1,
    EVENTFLAG_CONTROL_DOWN = 1 << 2,
    EVENTFLAG_ALT_DOWN = 1 << 3,
    EVENTFLAG_LEFT_MOUSE_BUTTON = 1 << 4,
    EVENTFLAG_MIDDLE_MOUSE_BUTTON = 1 << 5,
    EVENTFLAG_RIGHT_MOUSE_BUTTON = 1 << 6,
    EVENTFLAG_COMMAND_DOWN = 1 << 7,
    EVENTFLAG_NUM_LOCK_ON = 1 << 8,
    EVENTFLAG_IS_KEY_PAD = 1 << 9,
    EVENTFLAG_IS_LEFT = 1 << 10,
    EVENTFLAG_IS_RIGHT = 1 << 11,
};

enum cef_menu_item_type_t {
    MENUITEMTYPE_NONE,
    MENUITEMTYPE_COMMAND,
    MENUITEMTYPE_CHECK,
    MENUITEMTYPE_RADIO,
    MENUITEMTYPE_SEPARATOR,
    MENUITEMTYPE_SUBMENU,
};

/** Command ids of the engine's standard context-menu entries. */
enum cef_menu_id_t {
    MENU_ID_BACK = 100,
    MENU_ID_FORWARD = 101,
    MENU_ID_RELOAD = 102,
    MENU_ID_RELOAD_NOCACHE = 103,
    MENU_ID_STOPLOAD = 104,
    MENU_ID_UNDO = 110,
    MENU_ID_REDO = 111,
    MENU_ID_CUT = 112,
    MENU_ID_COPY = 113,
    MENU_ID_PASTE = 114,
    MENU_ID_DELETE = 115,
    MENU_ID_SELECT_ALL = 116,
    MENU_ID_FIND = 130,
    MENU_ID_PRINT = 131,
    MENU_ID_VIEW_SOURCE = 132,
    // The runtime's own: the engine's command that copies the image under the pointer.
    MENU_ID_COPY_IMAGE = 140,
    MENU_ID_USER_FIRST = 26500,
    MENU_ID_USER_LAST = 28500,
};

enum cef_context_menu_type_flags_t : uint32 {
    CM_TYPEFLAG_NONE = 0,
    CM_TYPEFLAG_PAGE = 1 << 0,
    CM_TYPEFLAG_FRAME = 1 << 1,
    CM_TYPEFLAG_LINK = 1 << 2,
    CM_TYPEFLAG_MEDIA = 1 << 3,
    CM_TYPEFLAG_SELECTION = 1 << 4,
    CM_TYPEFLAG_EDITABLE = 1 << 5,
};

enum cef_value_type_t {
    VTYPE_INVALID = 0,
    VTYPE_NULL,
    VTYPE_BOOL,
    VTYPE_INT,
    VTYPE_DOUBLE,
    VTYPE_STRING,
    VTYPE_BINARY,
    VTYPE_DICTIONARY,
    VTYPE_LIST,
};

struct CefRect {
    CefRect() = default;
    CefRect(int x_, int y_, int width_, int height_)
        : x(x_)
        , y(y_)
        , width(width_)
        , height(height_) {}
    bool IsEmpty() const { return width <= 0 || height <= 0; }
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

struct CefPoint {
    CefPoint() = default;
    CefPoint(int x_, int y_)
        : x(x_)
        , y(y_) {}
    int x = 0;
    int y = 0;
};

struct CefSize {
    CefSize() = default;
    CefSize(int width_, int height_)
        : width(width_)
        , height(height_) {}
    int width = 0;
    int height = 0;
};

/** A calendar time in UTC. All fields zero is "no time". */
struct CefTime {
    int year = 0;
    int month = 0;
    int day_of_week = 0;
    int day_of_month = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int millisecond = 0;

    bool IsNull() const {
        return year == 0 && month == 0 && day_of_month == 0 && hour == 0 && minute == 0 && second == 0 &&
               millisecond == 0;
    }
    void SetTimeT(std::time_t t) {
        std::tm tm{};
        gmtime_r(&t, &tm);
        year = tm.tm_year + 1900;
        month = tm.tm_mon + 1;
        day_of_week = tm.tm_wday;
        day_of_month = tm.tm_mday;
        hour = tm.tm_hour;
        minute = tm.tm_min;
        second = tm.tm_sec;
        millisecond = 0;
    }
    std::time_t GetTimeT() const {
        if (IsNull())
            return 0;
        std::tm tm{};
        tm.tm_year = year - 1900;
        tm.tm_mon = month - 1;
        tm.tm_mday = day_of_month;
        tm.tm_hour = hour;
        tm.tm_min = minute;
        tm.tm_sec = second;
        return timegm(&tm);
    }
};

/** A key event as the keyboard handler sees it; windows_key_code holds a Windows virtual-key code. */
struct CefKeyEvent {
    cef_key_event_type_t type = KEYEVENT_RAWKEYDOWN;
    /** EVENTFLAG_* bits: the modifier state as the system reports it for this event. */
    uint32 modifiers = 0;
    int windows_key_code = 0;
    /** The platform's native key code (the X11 key code on xcb; 0 for synthetic events). */
    int native_key_code = 0;
    int is_system_key = 0;
    char16 character = 0;
    char16 unmodified_character = 0;
    int focus_on_editable_field = 0;
};

/** Window features a page asked for when it opened a pop-up. */
struct CefPopupFeatures {
    int x = 0;
    int xSet = 0;
    int y = 0;
    int ySet = 0;
    int width = 0;
    int widthSet = 0;
    int height = 0;
    int heightSet = 0;
    int menuBarVisible = 1;
    int statusBarVisible = 1;
    int toolBarVisible = 1;
    int locationBarVisible = 1;
    int scrollbarsVisible = 1;
    int resizable = 1;
    int fullscreen = 0;
    int dialog = 0;
};

struct CefDraggableRegion {
    CefRect bounds;
    int draggable = 0;
};

/**
 * The process's command line. With argc 0 the runtime reads the command line of the
 * running process itself (/proc/self/cmdline).
 */
struct CefMainArgs {
    CefMainArgs() = default;
    CefMainArgs(int argc_, char** argv_)
        : argc(argc_)
        , argv(argv_) {}
    int argc = 0;
    char** argv = nullptr;
};

/** Runtime settings; string fields are set through `CefString(&settings.field) = ...`. */
struct CefSettings {
    std::size_t size = sizeof(CefSettings);
    int single_process = 0;
    /** Ignored: the engine's sandbox stays on unless the process runs as root. */
    int no_sandbox = 0;
    /**
     * The program the engine starts for its helper processes; it must call
     * CefExecuteProcess first. Empty: the engine's own helper program.
     */
    cef_string_t browser_subprocess_path;
    /** Ignored: the engine runs on the UI thread, the QApplication's. */
    int multi_threaded_message_loop = 0;
    int windowless_rendering_enabled = 0;
    int command_line_args_disabled = 0;
    /** Folder of the profile's cache and persistent storage; empty keeps everything in memory. */
    cef_string_t cache_path;
    cef_string_t user_data_path;
    int persist_session_cookies = 0;
    int persist_user_preferences = 0;
    /** Full user-agent string of every request; empty keeps the engine's own. */
    cef_string_t user_agent;
    cef_string_t product_version;
    /** UI locale (for example "zh-CN"): the engine's language, and navigator.language. */
    cef_string_t locale;
    cef_string_t log_file;
    cef_log_severity_t log_severity = LOGSEVERITY_DEFAULT;
    cef_string_t javascript_flags;
    cef_string_t resources_dir_path;
    cef_string_t locales_dir_path;
    int pack_loading_disabled = 0;
    int remote_debugging_port = 0;
    int uncaught_exception_stack_size = 0;
    int context_safety_implementation = 0;
    int ignore_certificate_errors = 0;
    uint32 background_color = 0;
    /** The Accept-Language header; empty uses locale. */
    cef_string_t accept_language_list;
};

/** Per-browser settings; every STATE_DEFAULT keeps the engine's default. */
struct CefBrowserSettings {
    std::size_t size = sizeof(CefBrowserSettings);
    cef_string_t standard_font_family;
    cef_string_t default_encoding;
    int default_font_size = 0;
    cef_state_t javascript = STATE_DEFAULT;
    cef_state_t javascript_open_windows = STATE_DEFAULT;
    cef_state_t javascript_close_windows = STATE_DEFAULT;
    cef_state_t javascript_access_clipboard = STATE_DEFAULT;
    cef_state_t javascript_dom_paste = STATE_DEFAULT;
    cef_state_t plugins = STATE_DEFAULT;
    cef_state_t local_storage = STATE_DEFAULT;
    cef_state_t image_loading = STATE_DEFAULT;
    cef_state_t webgl = STATE_DEFAULT;
    cef_state_t web_security = STATE_DEFAULT;
    uint32 background_color = 0;
    cef_string_t accept_language_list;
};

/**
 * Where a browser window goes. parent_window names the host widget by its WId; the
 * browser becomes a child widget of it at (x, y) with width by height. With no parent
 * the browser is a top-level window titled window_name.
 */
struct CefWindowInfo {
    cef_string_t window_name;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    int hidden = 0;
    CefWindowHandle parent_window = 0;
    /** Filled in by the runtime: the browser's own window. */
    CefWindowHandle window = 0;
    int windowless_rendering_enabled = 0;
    int transparent_painting_enabled = 0;

    void SetAsChild(CefWindowHandle parent, const CefRect& windowRect) {
        parent_window = parent;
        popup = 0;
        x = windowRect.x;
        y = windowRect.y;
        width = windowRect.width;
        height = windowRect.height;
    }
    /** A top-level window (parent only for stacking), with the given title. */
    void SetAsPopup(CefWindowHandle parent, const CefString& windowName) {
        parent_window = parent;
        popup = 1;
        CefString(&this->window_name) = windowName;
    }
    void SetAsWindowless(CefWindowHandle parent, bool transparent) {
        parent_window = parent;
        windowless_rendering_enabled = 1;
        transparent_painting_enabled = transparent ? 1 : 0;
    }

    /** Set by SetAsPopup: a top-level window even when parent_window is set. */
    int popup = 0;
};

/** One cookie. An all-zero expiry with has_expires set makes a session cookie. */
struct CefCookie {
    cef_string_t name;
    cef_string_t value;
    /** Empty: a host-only cookie of the URL it is set for. A leading dot covers sub-domains. */
    cef_string_t domain;
    cef_string_t path;
    int secure = 0;
    int httponly = 0;
    CefTime creation;
    CefTime last_access;
    int has_expires = 0;
    CefTime expires;
};
