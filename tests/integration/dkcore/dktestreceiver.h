#pragma once

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QObject>
#include <QThread>

/** The transfer receiver as the tab web view is: DkCore reaches its slots by name. */
class DkTestReceiver final : public QObject {
    Q_OBJECT
public:
    bool calledOffGuiThread = false;

public slots:
    void recePushDownloadState(QString json) { push(json, true); }
    void recePushUploadState(QString json) { push(json, false); }

signals:
    void download(const QJsonObject& state);
    void upload(const QJsonObject& state);

private:
    void push(const QString& json, bool isDownload) {
        if (QThread::currentThread() != QCoreApplication::instance()->thread())
            calledOffGuiThread = true;
        const QJsonObject state = QJsonDocument::fromJson(json.toUtf8()).object();
        if (isDownload)
            emit download(state);
        else
            emit upload(state);
    }
};
