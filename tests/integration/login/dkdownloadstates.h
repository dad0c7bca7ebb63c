#pragma once

#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QString>

/** A download record as the pages hand it to DkCore. */
inline QString dkDownloadRecord(const QString& fileId, const QString& fileName, qint64 size) {
    const QJsonObject object{{QStringLiteral("fileId"), fileId},
                             {QStringLiteral("groupId"), QStringLiteral("1")},
                             {QStringLiteral("fileName"), fileName},
                             {QStringLiteral("fileSize"), size},
                             {QStringLiteral("from"), QStringLiteral("{}")},
                             {QStringLiteral("ftype"), QStringLiteral("file")}};
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

/** The final state ("done", "failed", "canceled") of fileId's download among spy's states, or empty. */
inline QJsonObject dkFinalDownloadState(QSignalSpy& spy, const QString& fileId) {
    for (;;) {
        while (!spy.isEmpty()) {
            const QJsonObject state = spy.takeFirst().at(0).toJsonObject();
            const QString name = state.value(QLatin1String("state")).toString();
            if (state.value(QLatin1String("fileId")).toString() == fileId &&
                (name == QLatin1String("done") || name == QLatin1String("failed") ||
                 name == QLatin1String("canceled")))
                return state;
        }
        if (!spy.wait(30000))
            return {};
    }
}
