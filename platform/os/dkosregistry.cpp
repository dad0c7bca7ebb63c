#include "dkosregistry.h"

#include <QSettings>

namespace DkOs {

namespace {

QString keyOf(const QString& name) {
    return QStringLiteral("Common/") + name;
}

} // namespace

QString readRegistryValue(const QString& name) {
    QSettings settings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Corvane"),
                       QStringLiteral("ZEBDocs"));
    settings.sync(); // picks up what other processes wrote since this process last read
    const QVariant value = settings.value(keyOf(name));
    return value.canConvert<QString>() ? value.toString() : QString();
}

bool writeRegistryValue(const QString& name, const QString& value) {
    QSettings settings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Corvane"),
                       QStringLiteral("ZEBDocs"));
    settings.setValue(keyOf(name), value);
    settings.sync();
    return settings.status() == QSettings::NoError;
}

bool removeRegistryValue(const QString& name) {
    QSettings settings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Corvane"),
                       QStringLiteral("ZEBDocs"));
    settings.remove(keyOf(name));
    settings.sync();
    return settings.status() == QSettings::NoError;
}

} // namespace DkOs
