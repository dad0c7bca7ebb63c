#include "cefrouterbridge.h"

#include "cefbrowserimpl.h"
#include "cefprocessmessageimpl.h"
#include "cefqtstring.h"

#include <QFile>
#include <QRegularExpression>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>

namespace {

const char kMarker[] = "__zebCefRouter";

bool isIdentifier(const QString& name) {
    static const QRegularExpression re(QStringLiteral("^[A-Za-z_$][A-Za-z0-9_$]*$"));
    return re.match(name).hasMatch();
}

QString webChannelLibrary() {
    QFile file(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

} // namespace

CefRouterBridge::CefRouterBridge(CefBrowserImpl* browser, QWebEnginePage* page,
                                 const CefMessageRouterConfig& config)
    : QObject(page)
    , m_browser(browser)
    , m_page(page)
    , m_queryName(cefqt::qstr(config.js_query_function))
    , m_cancelName(cefqt::qstr(config.js_cancel_function))
    , m_messageName(m_queryName + QStringLiteral("Msg")) {}

QString CefRouterBridge::frameScript(const QString& queryName, const QString& cancelName) {
    // Runs in the main world of every frame. Requests go to the top window, which
    // learns the sender's origin from the engine; only answers posted by the top
    // window are taken.
    return QStringLiteral(R"JS((function() {
  var marker = '%1', queryName = '%2', cancelName = '%3';
  if (Object.prototype.hasOwnProperty.call(window, queryName)) return;
  var topWindow = window.top, isTop = window === topWindow, pending = {}, nextId = 1;
  function send(message) {
    message[marker] = message.kind;
    if (!isTop) {
      message.url = String(location.href);
      message.name = String(window.name);
    }
    // The top frame reaches its isolated world with a synchronous event; subframes
    // post to the top window, which learns their origin from the engine.
    if (isTop)
      window.dispatchEvent(new CustomEvent(marker + 'Request', { detail: JSON.stringify(message) }));
    else
      try { topWindow.postMessage(message, '*'); } catch (e) {}
  }
  function answer(d) {
    var p = pending[d.id];
    if (!p) return;
    if (d.final) delete pending[d.id];
    try {
      if (d.success) { if (typeof p.onSuccess === 'function') p.onSuccess(d.text); }
      else if (typeof p.onFailure === 'function') p.onFailure(d.code, d.text);
    } catch (e) { setTimeout(function() { throw e; }); }
  }
  window[queryName] = function(query) {
    if (!query || typeof query !== 'object' || typeof query.request !== 'string')
      throw new TypeError(queryName + ' expects an object with a string member "request"');
    var id = nextId++;
    pending[id] = { onSuccess: query.onSuccess, onFailure: query.onFailure };
    send({ kind: 'query', id: id, request: query.request, persistent: !!query.persistent });
    return id;
  };
  window[cancelName] = function(id) {
    if (!pending[id]) return;
    delete pending[id];
    send({ kind: 'cancel', id: id });
  };
  if (isTop) {
    window.addEventListener(marker + 'Reply', function(event) {
      if (typeof event.detail === 'string') answer(JSON.parse(event.detail));
    });
  } else {
    window.addEventListener('message', function(event) {
      var d = event.data;
      if (event.source === topWindow && d && typeof d === 'object' && d[marker] === 'reply') answer(d);
    });
    window.addEventListener('load', function() { send({ kind: 'load' }); });
  }
})();)JS")
        .arg(QLatin1String(kMarker), queryName, cancelName);
}

QString CefRouterBridge::relayScript() {
    // Runs in the top frame's isolated world, out of reach of page scripts.
    return QStringLiteral(R"JS((function() {
  var marker = '%1', bridge = null, queue = [], keys = new WeakMap(), frames = {}, nextKey = 2;
  var topOrigin = location.origin;
  function keyOf(w) {
    if (!w) return 0;
    if (w === window) return 1;
    var k = keys.get(w);
    if (!k) { k = nextKey++; keys.set(w, k); }
    return k;
  }
  new QWebChannel(qt.webChannelTransport, function(channel) {
    bridge = channel.objects.zebCefRouter;
    bridge.reply.connect(deliver);
    var q = queue; queue = null;
    q.forEach(function(call) { call(); });
  });
  function deliver(key, id, success, code, text, final) {
      var answer = { id: id, success: success, code: code, text: text, final: final };
      answer[marker] = 'reply';
      if (key === 1) {
        window.dispatchEvent(new CustomEvent(marker + 'Reply', { detail: JSON.stringify(answer) }));
        return;
      }
      var f = frames[key];
      if (!f) return;
      try { f.source.postMessage(answer, f.origin === 'null' ? '*' : f.origin); } catch (e) {}
  }
  function forward(d, key, origin, isTop, parentKey) {
    var kind = d[marker];
    if (kind !== 'query' && kind !== 'cancel' && kind !== 'load') return;
    var url = String(d.url), name = String(d.name);
    var call = function() {
      if (kind === 'query' && isTop)
        bridge.topQuery(d.id | 0, String(d.request), !!d.persistent, function(answers) {
          (answers || []).forEach(function(a) { deliver(1, d.id | 0, a[0], a[1], a[2], a[3]); });
        });
      else if (kind === 'query')
        bridge.query(key, origin, isTop, url, name, parentKey, d.id | 0, String(d.request), !!d.persistent,
                     function(answers) {
                       (answers || []).forEach(function(a) { deliver(key, d.id | 0, a[0], a[1], a[2], a[3]); });
                     });
      else if (kind === 'cancel')
        bridge.cancel(key, d.id | 0);
      else
        bridge.frameLoaded(key, origin, isTop, url, name, parentKey);
    };
    if (bridge) call(); else queue.push(call);
  }
  // A link to a local file that the user clicks in the top frame: the engine refuses
  // such a navigation from a web page without a word, so it is handed to the client's
  // navigation policy instead. Only a real click (isTrusted) counts.
  window.addEventListener('click', function(event) {
    if (!event.isTrusted || event.button !== 0 || !event.target || !event.target.closest) return;
    var link = event.target.closest('a[href]');
    if (!link || !/^(file|media):/i.test(String(link.href))) return;
    event.preventDefault();
    var href = String(link.href);
    var call = function() { bridge.localFileLink(href); };
    if (bridge) call(); else queue.push(call);
  }, true);
  // The top frame's own requests (its URL comes from the engine, not from here).
  window.addEventListener(marker + 'Request', function(event) {
    if (typeof event.detail !== 'string') return;
    var d;
    try { d = JSON.parse(event.detail); } catch (e) { return; }
    if (d && typeof d === 'object') forward(d, 1, topOrigin, true, 0);
  });
  // Subframes' requests, with the origin the engine gives their messages.
  window.addEventListener('message', function(event) {
    var d = event.data, source = event.source;
    if (!source || source === window || !d || typeof d !== 'object') return;
    var key = keyOf(source);
    frames[key] = { source: source, origin: event.origin };
    forward(d, key, event.origin, false, keyOf(source.parent));
  });
})();)JS")
        .arg(QLatin1String(kMarker));
}

bool CefRouterBridge::install() {
    if (m_installed)
        return true;
    if (!isIdentifier(m_queryName) || !isIdentifier(m_cancelName) || m_queryName == m_cancelName) {
        qWarning("cef: message router names must be plain script identifiers; router not installed");
        return false;
    }
    const QString library = webChannelLibrary();
    if (library.isEmpty()) {
        qWarning("cef: the web channel script is missing; message router not installed");
        return false;
    }
    m_channel = new QWebChannel(this);
    m_channel->registerObject(QStringLiteral("zebCefRouter"), this);
    m_page->setWebChannel(m_channel, QWebEngineScript::ApplicationWorld);

    QWebEngineScript frames;
    frames.setName(QStringLiteral("zeb-cef-router-frames"));
    frames.setWorldId(QWebEngineScript::MainWorld);
    frames.setInjectionPoint(QWebEngineScript::DocumentCreation);
    frames.setRunsOnSubFrames(true);
    frames.setSourceCode(frameScript(m_queryName, m_cancelName));

    QWebEngineScript relay;
    relay.setName(QStringLiteral("zeb-cef-router-relay"));
    relay.setWorldId(QWebEngineScript::ApplicationWorld);
    relay.setInjectionPoint(QWebEngineScript::DocumentCreation);
    relay.setRunsOnSubFrames(false);
    relay.setSourceCode(library + QLatin1Char('\n') + relayScript());

    m_page->scripts().insert(relay);
    m_page->scripts().insert(frames);
    m_installed = true;
    return true;
}

QVariantList CefRouterBridge::query(int frameKey, const QString& origin, bool isTop, const QString& url,
                                    const QString& name, int parentKey, int requestId, const QString& request,
                                    bool persistent) {
    if (!m_browser || frameKey <= 0)
        return {};
    CefRefPtr<CefFrameImpl> frame =
        m_browser->frames().fromPage(frameKey, origin, isTop, url, name, parentKey);
    CefRefPtr<CefProcessMessage> message = new CefProcessMessageImpl(m_messageName.toStdU16String());
    CefRefPtr<CefListValue> args = message->GetArgumentList();
    args->SetString(0, "query");
    args->SetInt(1, static_cast<int>(frame->GetIdentifier()));
    args->SetInt(2, requestId);
    args->SetString(3, request.toStdU16String());
    args->SetBool(4, persistent);
    ++m_pending;
    m_syncFrameKey = static_cast<int>(frame->GetIdentifier());
    m_syncRequestId = requestId;
    m_syncAnswers.clear();
    sendToBrowserSide(message);
    m_syncFrameKey = 0;
    return std::exchange(m_syncAnswers, {});
}

QVariantList CefRouterBridge::topQuery(int requestId, const QString& request, bool persistent) {
    return query(1, QString(), true, QString(), QString(), 0, requestId, request, persistent);
}

void CefRouterBridge::cancel(int frameKey, int requestId) {
    if (!m_browser || frameKey <= 0)
        return;
    CefRefPtr<CefProcessMessage> message = new CefProcessMessageImpl(m_messageName.toStdU16String());
    CefRefPtr<CefListValue> args = message->GetArgumentList();
    args->SetString(0, "cancel");
    args->SetInt(1, frameKey);
    args->SetInt(2, requestId);
    if (m_pending > 0)
        --m_pending;
    sendToBrowserSide(message);
}

void CefRouterBridge::frameLoaded(int frameKey, const QString& origin, bool isTop, const QString& url,
                                  const QString& name, int parentKey) {
    if (!m_browser || isTop || frameKey <= 1)
        return;
    m_browser->navigation().onSubframeLoaded(
        m_browser->frames().fromPage(frameKey, origin, isTop, url, name, parentKey));
}

void CefRouterBridge::localFileLink(const QString& url) {
    if (m_browser)
        m_browser->navigation().onLocalFileLink(url);
}

void CefRouterBridge::sendToBrowserSide(CefRefPtr<CefProcessMessage> message) {
    // Already off the engine's call stack (a web channel message): delivered at once.
    CefRefPtr<CefClient> client = m_browser->GetClient();
    if (client)
        client->OnProcessMessageReceived(m_browser, PID_RENDERER, message);
}

void CefRouterBridge::deliverReply(int frameKey, int requestId, bool success, int errorCode,
                                   const QString& text, bool final) {
    if (final && m_pending > 0)
        --m_pending;
    if (frameKey == m_syncFrameKey && requestId == m_syncRequestId) {
        m_syncAnswers.append(QVariant(QVariantList{success, errorCode, text, final}));
        return;
    }
    emit reply(frameKey, requestId, success, errorCode, text, final);
}

void CefRouterBridge::browserClosing() {
    m_browser = nullptr;
}
