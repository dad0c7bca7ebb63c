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

} // namespace

bool ensurePreferences()
{
    QMutexLocker locker(&s_mutex);
    if (s_filePath.isEmpty()) {
        try {
            s_filePath = getPrefFolder() + QStringLiteral("preference.json");
        } catch (const std::exception& e) {
            qWarning() << "preferences unavailable:" << e.what();
            return false;
        }
    }
    return QFile::exists(s_filePath) ? loadPreferences() : savePreferences();
}

bool loadPreferences()
{
    QMutexLocker locker(&s_mutex);
    if (!s_preferences.isEmpty())
        return true;
    QFile file(s_filePath);
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning("Couldn't open file.");
        return false;
    }
    s_preferences = QJsonDocument::fromJson(file.readAll()).object();
    return true;
}

bool savePreferences()
{
    QMutexLocker locker(&s_mutex);
    QSaveFile file(s_filePath);
    if (!file.open(QIODevice::WriteOnly)) {
        qWarning("Couldn't save file.");
        return false;
    }
    file.write(QJsonDocument(s_preferences).toJson());
    if (!file.commit()) {
        qWarning("Couldn't save file.");
        return false;
    }
    return true;
}

QByteArray getPreference(const char* key, const char* defaultValue)
{
    QMutexLocker locker(&s_mutex);
    if (!ensurePreferences())
        return QByteArray(defaultValue);
    const QJsonValue value = s_preferences.value(QString::fromLatin1(key));
    if (!value.isString())
        return QByteArray(defaultValue);
    return value.toString().toUtf8();
}

void setPreference(const char* key, const char* value)
{
    QMutexLocker locker(&s_mutex);
    if (!ensurePreferences())
        return;
    s_preferences.insert(QString::fromLatin1(key), QString::fromUtf8(value));
    savePreferences();
}

} // namespace DkAllCommon
