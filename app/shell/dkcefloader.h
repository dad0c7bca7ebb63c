#pragma once

#include <QLibrary>
#include <QString>

namespace DkCef {
class ICef;
}

/**
 * Binds the browser-host library at run time and gives every caller the same ICef.
 * A missing library or factory leaves cef() null; init() then returns 0 and does
 * nothing, which start-up takes as "nothing more to run in this process".
 */
class DkCefLoader final {
public:
    static DkCefLoader& instance();

    /** Binds the library at libraryPath ("DkCef" beside the executable for instance()). */
    explicit DkCefLoader(const QString& libraryPath);
    ~DkCefLoader();
    DkCefLoader(const DkCefLoader&) = delete;
    DkCefLoader& operator=(const DkCefLoader&) = delete;

    DkCef::ICef* cef() const { return m_cef; }

    /** Starts the runtime once: the result of ICef::init, or 0 when there is nothing to start. */
    int init();
    /** After init() in the browser process: empty when the runtime runs, else a short reason. */
    QString startError() const;
    void uninit();

private:
    QLibrary m_library;
    DkCef::ICef* m_cef = nullptr;
    const char* (*m_startError)() = nullptr;
    bool m_started = false;
};
