#include "dkcefproxy.h"

#include "dkchecknetwork.h"
#include "dkfolders.h"
#include "dkhttpurl.h"
#include "dklogqueue.h"
#include "dknetwork.h"
#include "dkquery.h"
#include "dkscript.h"
#include "dksettings.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QVariant>

namespace DkCef {

namespace {

// A string member, or a number or boolean member turned into text.
QString text(const QJsonObject& object, const char* key) {
    const QJsonValue value = object.value(QLatin1String(key));
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Double:
    case QJsonValue::Bool:
        return value.toVariant().toString();
    default:
        return QString();
    }
}

// Only a string member counts.
QString string(const QJsonObject& object, const char* key) {
    return object.value(QLatin1String(key)).toString();
}

QJsonObject params(const QJsonObject& request) {
    return request.value(QLatin1String("params")).toObject();
}

QJsonArray files(const QJsonObject& request) {
    return request.value(QLatin1String("files")).toArray();
}

QString indented(const QJsonObject& object) {
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Indented));
}

QJsonObject downloadRecord(const QJsonObject& item) {
    QJsonObject record{
        {QStringLiteral("fileId"), text(item, "id")},
        {QStringLiteral("groupId"), text(item, "groupid")},
        {QStringLiteral("fileName"), string(item, "fname")},
        {QStringLiteral("fileSize"), item.value(QLatin1String("fsize")).toInt()},
        {QStringLiteral("from"), indented(item)},
        {QStringLiteral("ftype"), text(item, "ftype")},
    };
    if (item.contains(QLatin1String("historyid")))
        record.insert(QStringLiteral("historyId"), text(item, "historyid"));
    return record;
}

void logRefusal(const QString& method, const QString& why) {
    DkLogQueue::write(QStringLiteral("cefQuery %1 refused: %2").arg(method, why));
}

} // namespace

DkCefProxy::DkCefProxy(QObject* parent)
    : QObject(parent) {}

const QMap<QString, DkCefProxy::Method>& DkCefProxy::methods() {
    static const QMap<QString, Method> table{
        {QStringLiteral("common.event.addEventListener"), &DkCefProxy::addEventListener},
        {QStringLiteral("common.event.removeEventListener"), &DkCefProxy::removeEventListener},
        {QStringLiteral("getFunctionList"), &DkCefProxy::getFunctionList},
        {QStringLiteral("verifyCallback"), &DkCefProxy::verifyCallback},
        {QStringLiteral("doubleCheckCallback"), &DkCefProxy::doubleCheckCallback},
        {QStringLiteral("backToZebAccountLogin"), &DkCefProxy::backToZebAccountLogin},
        {QStringLiteral("backToNativeLogin"), &DkCefProxy::backToZebAccountLogin},
        {QStringLiteral("jsGotoUrl"), &DkCefProxy::jsGotoUrl},
        {QStringLiteral("loadBigWebviewUrl"), &DkCefProxy::loadBigWebviewUrl},
        {QStringLiteral("loadTinyWebviewUrl"), &DkCefProxy::loadTinyWebviewUrl},
        {QStringLiteral("loginCallback"), &DkCefProxy::loginCallback},
        {QStringLiteral("lumoLogin"), &DkCefProxy::lumoLogin},
        {QStringLiteral("jsLoadedFinished"), &DkCefProxy::jsLoadedFinished},
        {QStringLiteral("openFile"), &DkCefProxy::openFile},
        {QStringLiteral("openFolder"), &DkCefProxy::openFolder},
        {QStringLiteral("openProcessOnFile"), &DkCefProxy::openFile},
        {QStringLiteral("callFileDownload"), &DkCefProxy::callFileDownload},
        {QStringLiteral("fileDownloadListener"), &DkCefProxy::fileDownloadListener},
        {QStringLiteral("cancelFileDownload"), &DkCefProxy::cancelFileDownload},
        {QStringLiteral("cancelFileUpload"), &DkCefProxy::cancelFileUpload},
        {QStringLiteral("callFileUploader"), &DkCefProxy::callFileUploader},
        {QStringLiteral("fileUploadListener"), &DkCefProxy::fileUploadListener},
        {QStringLiteral("uploadFileDrag"), &DkCefProxy::uploadFileDrag},
        {QStringLiteral("networkStateChanged"), &DkCefProxy::networkStateChanged},
        {QStringLiteral("identityFinish"), &DkCefProxy::identityFinish},
        {QStringLiteral("openPayment"), &DkCefProxy::openPayment},
        {QStringLiteral("closeWindow"), &DkCefProxy::closeWindow},
        {QStringLiteral("updateVipInfo"), &DkCefProxy::closeWindow},
        {QStringLiteral("lumoOpenVipAutoLoginUrl"), &DkCefProxy::lumoOpenVipAutoLoginUrl},
    };
    return table;
}

void DkCefProxy::OnJSQuery(const QString& message) {
    dispatchQuery(message);
}

void DkCefProxy::dispatchQuery(const QString& request) {
    const DkQuery query = DkQuery::parse(request);
    DkLogQueue::write(query.logSummary());
    if (query.isValid())
        dispatch(query);
}

void DkCefProxy::dispatch(const DkQuery& query) {
    const auto it = methods().constFind(query.method());
    if (it != methods().constEnd())
        (this->*it.value())(query.object());
}

void DkCefProxy::pushEvent(const QString& name, const QString& result) {
    const auto it = m_listeners.constFind(name);
    if (it != m_listeners.constEnd() && !it->callback.isEmpty())
        emit sendCallbackToJSRaw(it->callback, result, it->base64);
}

void DkCefProxy::dragFilesEntered(const QStringList& paths) {
    const QJsonObject event{{QStringLiteral("files"), QJsonArray::fromStringList(paths)}};
    pushEvent(QStringLiteral("ondragenter"),
              QString::fromUtf8(QJsonDocument(event).toJson(QJsonDocument::Compact)));
}

void DkCefProxy::receVipUpgrade() {
    pushEvent(QStringLiteral("vipUpgradeListener"), QString());
}

void DkCefProxy::addEventListener(const QJsonObject& request) {
    const QJsonObject p = params(request);
    const QString callback = string(p, "callbackName");
    if (!callback.isEmpty() && !DkScript::isCallbackName(callback)) {
        logRefusal(QStringLiteral("common.event.addEventListener"),
                   QStringLiteral("callback is no plain name"));
        return;
    }
    m_listeners.insert(string(p, "eventName"),
                       Listener{callback, p.value(QLatin1String("isResultBase64")).toBool(false)});
}

void DkCefProxy::removeEventListener(const QJsonObject& request) {
    m_listeners.remove(string(params(request), "eventName"));
}

void DkCefProxy::getFunctionList(const QJsonObject& request) {
    static const char* const names[] = {"verifyCallback",    "doubleCheckCallback", "backToZebAccountLogin",
                                        "backToNativeLogin", "jsGotoUrl",           "loadBigWebviewUrl",
                                        "loadTinyWebviewUrl"};
    QJsonArray list;
    for (const char* name : names)
        list.append(QJsonObject{{QStringLiteral("function"), QLatin1String(name)}});
    const QString js = DkScript::plainCall(
        text(request, "callback"), QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Indented)));
    if (js.isEmpty()) {
        logRefusal(QStringLiteral("getFunctionList"), QStringLiteral("callback is no plain name"));
        return;
    }
    emit sendExecuteJavaScript(js);
}

void DkCefProxy::verifyCallback(const QJsonObject& request) {
    emit sendVerifyCallback(string(request, "ssid"));
}

void DkCefProxy::doubleCheckCallback(const QJsonObject& request) {
    emit sendTwiceVerifyCallback(string(request, "ssid"));
}

void DkCefProxy::backToZebAccountLogin(const QJsonObject&) {
    emit sendBackToZebAccountLogin();
}

void DkCefProxy::jsGotoUrl(const QJsonObject& request) {
    const QUrl url(string(request, "url"), QUrl::StrictMode);
    if (!DkAllCommon::isHttpUrl(url)) {
        logRefusal(QStringLiteral("jsGotoUrl"), QStringLiteral("not an http(s) URL"));
        return;
    }
    m_desktop.openUrl(url);
}

void DkCefProxy::loadBigWebviewUrl(const QJsonObject& request) {
    emit sendLoadBigWebviewUrl(text(request, "url"));
}

void DkCefProxy::loadTinyWebviewUrl(const QJsonObject& request) {
    emit sendLoadTinyWebviewUrl(text(request, "url"));
}

void DkCefProxy::loginCallback(const QJsonObject& request) {
    emit sendLoginCallback(text(request, "randCode"));
}

void DkCefProxy::lumoLogin(const QJsonObject&) {
    emit sendLumoLogout();
}

void DkCefProxy::jsLoadedFinished(const QJsonObject&) {
    emit sendJsLoadedFinished();
}

void DkCefProxy::openFile(const QJsonObject& request) {
    emit sendOpenFile(text(request, "url"), string(request, "fileName"));
}

void DkCefProxy::openFolder(const QJsonObject& request) {
    const QString dir = string(request, "dir");
    if (dir.isEmpty())
        return;
    const QString folder = DkAllCommon::toNativeDirPath(dir);
    const QString fileName = string(request, "fname");
    if (!fileName.isEmpty() && QFileInfo::exists(folder + fileName)) {
        m_desktop.showFileInFolder(folder + fileName);
        return;
    }
    if (!QFileInfo(folder).isDir()) {
        logRefusal(QStringLiteral("openFolder"), QStringLiteral("no such folder"));
        return;
    }
    m_desktop.openUrl(QUrl::fromLocalFile(folder));
}

void DkCefProxy::callFileDownload(const QJsonObject& request) {
    QStringList records;
    for (const QJsonValue& element : files(request)) {
        const QJsonObject item = element.toObject();
        const QString type = text(item, "ftype");
        if (type == QLatin1String("file") || type == QLatin1String("sharefile"))
            records << indented(downloadRecord(item));
    }
    if (!records.isEmpty())
        emit sendDownloadFiles(records);
}

void DkCefProxy::fileDownloadListener(const QJsonObject& request) {
    emit sendRegistDownloadListener(string(request, "callback"));
}

void DkCefProxy::cancelFileDownload(const QJsonObject& request) {
    QStringList records;
    for (const QJsonValue& element : files(request)) {
        const QJsonObject item = element.toObject();
        records << indented(QJsonObject{{QStringLiteral("fileId"), text(item, "id")},
                                        {QStringLiteral("folder"), string(item, "saveDir")}});
    }
    if (!records.isEmpty())
        emit sendCancelFileDownload(records);
}

void DkCefProxy::cancelFileUpload(const QJsonObject& request) {
    const QString path = string(request, "path");
    if (!path.isEmpty())
        emit sendCancelFileUpload(path);
}

void DkCefProxy::callFileUploader(const QJsonObject& request) {
    const bool isDir = request.value(QLatin1String("isDir")).toBool(false);
    const QString path = m_desktop.choosePath(isDir);
    if (!path.isEmpty())
        emit sendUploadFile(text(request, "groupid"), text(request, "parentid"), QString(), path, isDir);
}

void DkCefProxy::fileUploadListener(const QJsonObject& request) {
    emit sendRegistUploadListener(string(request, "callback"));
}

void DkCefProxy::uploadFileDrag(const QJsonObject& request) {
    const QString groupId = text(request, "groupid");
    const QString parentId = text(request, "parentid");
    for (const QJsonValue& element : files(request)) {
        const QString path = element.toString();
        const QFileInfo info(path);
        if (!path.isEmpty() && info.exists())
            emit sendUploadFile(groupId, parentId, QString(), path, info.isDir());
    }
}

void DkCefProxy::networkStateChanged(const QJsonObject& request) {
    const QString callback = string(request, "callback");
    if (!DkScript::isCallbackName(callback)) {
        logRefusal(QStringLiteral("networkStateChanged"), QStringLiteral("callback is no plain name"));
        return;
    }
    auto* probe = new DkCheckNetwork(DkNetwork::instance()->get(DkAllCommon::probeUrl()), callback);
    connect(probe, &DkCheckNetwork::sendExecuteJavaScript, this, &DkCefProxy::sendExecuteJavaScript);
}

void DkCefProxy::identityFinish(const QJsonObject&) {
    emit sendIdentityFinish();
}

void DkCefProxy::openPayment(const QJsonObject& request) {
    emit sendOpenPayment(string(request, "csource"));
}

void DkCefProxy::closeWindow(const QJsonObject&) {
    emit sendCloseWindow();
}

void DkCefProxy::lumoOpenVipAutoLoginUrl(const QJsonObject& request) {
    const QString url = string(params(request), "url");
    if (!url.isEmpty())
        emit sendOpenWebPayment(url);
}

} // namespace DkCef
