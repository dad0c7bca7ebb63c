#pragma once

#include "dkhttprequest.h"
#include "dkhttpresponse.h"

#include <QJsonObject>
#include <QString>

class DkServiceContext;

/** Small helpers shared by the handlers. */
namespace DkApi {

qint64 now();
QString randomToken(int bytes = 32);
QString hashToken(const QString& token);
QString hashSecret(const QString& secret, const QString& salt);

/** Reads the JSON object body; on failure the response holds the error and false is returned. */
bool readJson(DkHttpRequest& request, DkHttpResponse& response, QJsonObject& out);

/** A string member; ids may also come as numbers. Empty when missing. */
QString text(const QJsonObject& object, const QString& key);

/** The user id of the request's session, 0 when it has none (response then holds 401). */
qint64 sessionUser(DkServiceContext& ctx, const DkHttpRequest& request, DkHttpResponse& response);

bool isValidFileName(const QString& name);
bool isValidIdentity(const QString& identity);
QString kindOfName(const QString& name);
QByteArray mimeOfName(const QString& name);

} // namespace DkApi
