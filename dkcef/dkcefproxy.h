#pragma once

#include "dkdesktopactions.h"

#include <QJsonObject>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>

namespace DkCef {

class DkQuery;

/**
 * The page bridge of one browser: turns page requests ("cefQuery") into signals for
 * the host view or into desktop actions, and raises named events towards the page
 * through the listeners the page registered. Requests are expected from trusted frames
 * only; the client handler filters by origin before they get here.
 */
class DkCefProxy final : public QObject {
    Q_OBJECT

public:
    explicit DkCefProxy(QObject* parent = nullptr);

    /** Parses request and runs its method; malformed requests and unknown methods do nothing. */
    void dispatchQuery(const QString& request);
    /** Runs the method of an already parsed, valid request. */
    void dispatch(const DkQuery& query);

    /** Raises name towards the page when a listener for it is registered. */
    void pushEvent(const QString& name, const QString& result);
    /** Raises "ondragenter" with {"files": paths}. */
    void dragFilesEntered(const QStringList& paths);

    void setDesktopActions(const DkDesktopActions& actions) { m_desktop = actions; }

signals:
    void sendCallbackToJSRaw(const QString& callback, const QString& result, bool bBase64);
    void sendExecuteJavaScript(const QString& js);
    void sendVerifyCallback(const QString& ssid);
    void sendTwiceVerifyCallback(const QString& ssid);
    void sendBackToZebAccountLogin();
    void sendLoadBigWebviewUrl(const QString& url);
    void sendLoadTinyWebviewUrl(const QString& url);
    void sendLoginCallback(const QString& randCode);
    void sendJsLoadedFinished();
    void sendOpenFile(const QString& fileId, const QString& fileName);
    void sendRegistDownloadListener(const QString& cefFileDownload);
    void sendDownloadFiles(const QStringList& fileInfos);
    void sendCancelFileDownload(const QStringList& fileInfos);
    void sendRegistUploadListener(const QString& cefFileUpload);
    /** The page's "cancelFileUpload": the uploads of path (as the upload state names it) stop. */
    void sendCancelFileUpload(const QString& path);
    void sendUploadFile(const QString& groupId, const QString& parentId, const QString& fileId,
                        const QString& path, bool isDir);
    void sendIdentityFinish();
    void sendLumoLogout();
    void sendOpenPayment(const QString& csource);
    void sendOpenWebPayment(const QString& url);
    void sendCloseWindow();

public slots:
    void OnJSQuery(const QString& message);
    void receVipUpgrade();

private:
    struct Listener {
        QString callback;
        bool base64 = false;
    };
    using Method = void (DkCefProxy::*)(const QJsonObject&);
    static const QMap<QString, Method>& methods();

    void addEventListener(const QJsonObject& request);
    void removeEventListener(const QJsonObject& request);
    void getFunctionList(const QJsonObject& request);
    void verifyCallback(const QJsonObject& request);
    void doubleCheckCallback(const QJsonObject& request);
    void backToZebAccountLogin(const QJsonObject& request);
    void jsGotoUrl(const QJsonObject& request);
    void loadBigWebviewUrl(const QJsonObject& request);
    void loadTinyWebviewUrl(const QJsonObject& request);
    void loginCallback(const QJsonObject& request);
    void lumoLogin(const QJsonObject& request);
    void jsLoadedFinished(const QJsonObject& request);
    void openFile(const QJsonObject& request);
    void openFolder(const QJsonObject& request);
    void callFileDownload(const QJsonObject& request);
    void fileDownloadListener(const QJsonObject& request);
    void cancelFileDownload(const QJsonObject& request);
    void cancelFileUpload(const QJsonObject& request);
    void callFileUploader(const QJsonObject& request);
    void fileUploadListener(const QJsonObject& request);
    void uploadFileDrag(const QJsonObject& request);
    void networkStateChanged(const QJsonObject& request);
    void identityFinish(const QJsonObject& request);
    void openPayment(const QJsonObject& request);
    void closeWindow(const QJsonObject& request);
    void lumoOpenVipAutoLoginUrl(const QJsonObject& request);

    QMap<QString, Listener> m_listeners;
    DkDesktopActions m_desktop = DkDesktopActions::system();
};

} // namespace DkCef
