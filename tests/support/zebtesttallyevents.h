#pragma once

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QStandardPaths>
#include <QString>

/** A usage event as the client spooled it: its name and its key-value pairs. */
struct ZebTallyEvent {
    QString name;
    QMap<QString, QString> pairs;
};

/** The usage events this process's user has spooled so far whose names start with prefix, oldest first. */
inline QList<ZebTallyEvent> zebTallyEvents(const QString& prefix) {
    QList<ZebTallyEvent> events;
    QFile file(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
               QStringLiteral("/ZEBDocs/tally/events.jsonl"));
    if (!file.open(QIODevice::ReadOnly))
        return events;
    for (const QByteArray& line : file.readAll().split('\n')) {
        const QJsonObject object = QJsonDocument::fromJson(line).object();
        const QString name = object.value(QLatin1String("name")).toString();
        if (!name.startsWith(prefix))
            continue;
        ZebTallyEvent event{name, {}};
        for (const QJsonValue& pair : object.value(QLatin1String("pairs")).toArray())
            event.pairs.insert(pair.toArray().at(0).toString(), pair.toArray().at(1).toString());
        events << event;
    }
    return events;
}
