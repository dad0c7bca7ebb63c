#include "dkcefapp.h"

#include "dkrenderprocesshandler.h"

namespace DkCef {

DkCefApp::DkCefApp() = default;
DkCefApp::~DkCefApp() = default;

CefRefPtr<CefRenderProcessHandler> DkCefApp::GetRenderProcessHandler()
{
    if (!m_renderProcessHandler)
        m_renderProcessHandler = new DkRenderProcessHandler;
    return m_renderProcessHandler.get();
}

} // namespace DkCef
