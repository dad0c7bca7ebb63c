#pragma once

#include "dkcefexport.h"

#include <QString>
#include <memory>

class IDkProxyAuthenticator;

namespace DkCef {

class ICefZEBCloud;

/**
 * The browser runtime as the application sees it; one object per process, owned by
 * the library. init() is called once in every process before anything else: 0 or
 * more means this process was a browser sub-process that has finished (the value is
 * its exit code), -1 means the browser runtime runs in this, the browser process.
 */
class DKCEF_EXPORT ICef {
public:
    ICef() = default;
    ICef(const ICef&) = default;
    ICef& operator=(const ICef&) = default;
    virtual ~ICef() = default;

    virtual int init() = 0;
    virtual void shutdown() = 0;
    virtual std::shared_ptr<ICefZEBCloud> createBrowser() = 0;
    virtual void setSessionCookie(const QString& sid) = 0;
    /** Who answers the proxies' requests for credentials of the pages; null (the default): they are refused.
     */
    virtual void setProxyAuthenticator(IDkProxyAuthenticator* authenticator) { (void)authenticator; }
};

} // namespace DkCef

/** The library's one factory, looked up by name: returns the process-wide ICef. */
extern "C" DKCEF_EXPORT DkCef::ICef* getDkCef();
