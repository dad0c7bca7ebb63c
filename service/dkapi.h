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

/** A string member; ids may also come as numbers (whole, in range). Empty when missing or unusable. */
QString text(const QJsonObject& object, const QString& key);

/** value as a 64-bit integer when it is a whole number in range; false otherwise (out unchanged). */
bool toInt64(double value, qint64& out);

/** Answers a failed write: 507 when the disk is full, else 500, both "unKnownError". */
void storeFailed(DkServiceContext& ctx, DkHttpResponse& response, const QJsonObject& data = QJsonObject());

/** The user id of the request's session, 0 when it has none (response then holds 401). */
qint64 sessionUser(DkServiceContext& ctx, const DkHttpRequest& request, DkHttpResponse& response);

/** False for text with a lone surrogate (it would be stored as "?"). */
bool isWellFormed(const QString& text);
/** The first count UTF-16 units of text, one fewer where that would split a surrogate pair. */
QString leftChars(const QString& text, int count);
bool isValidFileName(const QString& name);
bool isValidIdentity(const QString& identity);
QString kindOfName(const QString& name);
QByteArray mimeOfName(const QString& name);

} // namespace DkApi
