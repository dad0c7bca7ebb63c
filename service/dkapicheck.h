#pragma once

#include "dkhttprequest.h"
#include "dkhttpresponse.h"

#include <QJsonObject>
#include <QString>
#include <initializer_list>

class DkServiceContext;

/**
 * What every API route checks of a request, and the error answers it gives: the method, the
 * JSON body and its members, ids, the session. Each check answers its refusal in the response
 * and returns false; a route then returns at once.
 */
namespace DkApiCheck {

/**
 * True for a method in methods, and for HEAD where GET is one (answered as GET without a body);
 * otherwise 405 with an Allow header naming them.
 */
bool method(const DkHttpRequest& request, DkHttpResponse& response,
            std::initializer_list<const char*> methods);

/** Reads the JSON object body: 413 past 64 KiB, 400 for a cut body, no object or a lone surrogate. */
bool readJson(DkHttpRequest& request, DkHttpResponse& response, QJsonObject& out);

/** A string member; ids may also come as numbers (whole, in range). Empty when missing or unusable. */
QString text(const QJsonObject& object, const QString& key);
/** The member key, which must not be empty; otherwise 400 "<key> missing". */
bool requireText(const QJsonObject& object, const char* key, DkHttpResponse& response, QString& out);
/** The member "identity", which must be text that is a well-formed identity; otherwise 400. */
bool readIdentity(const QJsonObject& object, DkHttpResponse& response, QString& out);
/** text as an id: 1 to 18 decimal digits and nothing else. */
bool toId(const QString& text, qint64& out);
/**
 * The id member key, as digits or as a whole number from 0; otherwise 400 (missing, null, a
 * negative or broken number, other text, another type).
 */
bool readId(const QJsonObject& object, const char* key, DkHttpResponse& response, qint64& out);
/** The query item key as an id; false when it is missing or no id (nothing is answered). */
bool queryId(const DkHttpRequest& request, const QString& key, qint64& out);
/** The query item key as a number; false when it is missing or no number (nothing is answered). */
bool queryNumber(const DkHttpRequest& request, const QString& key, qint64& out);

/** value as a 64-bit integer when it is a whole number in range; false otherwise (out unchanged). */
bool toInt64(double value, qint64& out);

/** The session id the request carries (X-Zeb-Session, else the zeb_sid cookie), or empty. */
QString sessionId(const DkHttpRequest& request);
/** The user id of the request's session, 0 when it has none (response then holds 401). */
qint64 sessionUser(DkServiceContext& ctx, const DkHttpRequest& request, DkHttpResponse& response);
/** Reads the JSON object body, then the session's user: its id, or 0 with the refusal answered. */
qint64 readSignedInJson(DkServiceContext& ctx, DkHttpRequest& request, DkHttpResponse& response,
                        QJsonObject& body);

/** Answers a failed write: 507 when the disk is full, else 500, both "unKnownError". */
void storeFailed(DkServiceContext& ctx, DkHttpResponse& response, const QJsonObject& data = QJsonObject());
/** Answers a request over one of the rate limits: 429 "apiRateLimitExceede". */
void rateLimited(DkHttpResponse& response);

} // namespace DkApiCheck
