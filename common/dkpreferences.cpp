#include "dkpreferences.h"

#include "dkfolders.h"

#include <QDebug>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRecursiveMutex>
#include <QSaveFile>
#include <exception>

namespace DkAllCommon {

namespace {

QRecursiveMutex s_mutex;
QJsonObject s_preferences;
QString s_filePath;
bool s_ready = false;  // the file was tried; from then on memory holds the preferences
bool s_warned = false; // a failure to write was told

// A data folder that cannot be written fails every set: one warning, not one per set.
void warnOnce(const QString& why) {
    if (s_warned)
        return;
    s_warned = true;
    if (DkAllCommon::dataFolderUnwritable())
        return;
    qWarning().noquote() << "preferences are kept in memory for this run only:" << why;
}

} // namespace

bool ensurePreferences() {
    QMutexLocker locker(&s_mutex);
    if (s_ready)
        return true;
    s_ready = true;
    try {
        s_filePath = getPrefFolder() + QStringLiteral("preference.json");
    } catch (const std::exception& e) {
        warnOnce(QString::fromLocal8Bit(e.what()));
        return true;
    }
    if (QFile::exists(s_filePath))
        loadPreferences();
    else
        savePreferences();
    return true;
}

bool loadPreferences() {
    QMutexLocker locker(&s_mutex);
    if (!s_preferences.isEmpty())
        return true;
    QFile file(s_filePath);
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning().noquote() << "preferences: cannot read" << s_filePath << file.errorString();
        return false;
    }
    s_preferences = QJsonDocument::fromJson(file.readAll()).object();
    return true;
}

bool savePreferences() {
    QMutexLocker locker(&s_mutex);
    if (s_filePath.isEmpty())
        return false;
    QSaveFile file(s_filePath);
    if (!file.open(QIODevice::WriteOnly)) {
        warnOnce(s_filePath + QStringLiteral(": ") + file.errorString());
        return false;
    }
    file.write(QJsonDocument(s_preferences).toJson());
    if (!file.commit()) {
        warnOnce(s_filePath + QStringLiteral(": ") + file.errorString());
        return false;
    }
    return true;
}

QByteArray getPreference(const char* key, const char* defaultValue) {
    QMutexLocker locker(&s_mutex);
    ensurePreferences();
    const QJsonValue value = s_preferences.value(QString::fromLatin1(key));
    if (!value.isString())
        return QByteArray(defaultValue);
    return value.toString().toUtf8();
}

void setPreference(const char* key, const char* value) {
    QMutexLocker locker(&s_mutex);
    ensurePreferences();
    s_preferences.insert(QString::fromLatin1(key), QString::fromUtf8(value));
    savePreferences();
}

} // namespace DkAllCommon
