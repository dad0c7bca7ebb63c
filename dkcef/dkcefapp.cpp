#include "dkcefapp.h"

#include "dkcefstring.h"
#include "dklog.h"
#include "dknetworkproxy.h"
#include "dkrenderprocesshandler.h"

namespace DkCef {

DkCefApp::DkCefApp() = default;
DkCefApp::~DkCefApp() = default;

CefRefPtr<CefRenderProcessHandler> DkCefApp::GetRenderProcessHandler() {
    if (!m_renderProcessHandler)
        m_renderProcessHandler = new DkRenderProcessHandler;
    return m_renderProcessHandler.get();
}

void DkCefApp::OnBeforeCommandLineProcessing(const CefString&, CefRefPtr<CefCommandLine> command_line) {
    const QStringList switches = DkNetworkProxy::engineSwitches();
    DkAllCommon::writeLog(switches.isEmpty() ? QStringLiteral("network: the desktop's proxy setting")
                                             : QStringLiteral("network: ") + switches.join(QLatin1Char(' ')));
    for (const QString& word : switches) {
        const QString nameAndValue = word.mid(2); // without "--"
        command_line->AppendSwitchWithValue(toCefString(nameAndValue.section(QLatin1Char('='), 0, 0)),
                                            toCefString(nameAndValue.section(QLatin1Char('='), 1)));
    }
}

} // namespace DkCef
