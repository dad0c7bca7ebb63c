#pragma once

#include <QString>

/** Tokens, hashes and the rules for names that the handlers share. */
namespace DkApi {

qint64 now();
QString randomToken(int bytes = 32);
QString hashToken(const QString& token);
QString hashSecret(const QString& secret, const QString& salt);

/** False for text with a lone surrogate (it would be stored as "?"). */
bool isWellFormed(const QString& text);
/** The first count UTF-16 units of text, one fewer where that would split a surrogate pair. */
QString leftChars(const QString& text, int count);
bool isValidFileName(const QString& name);
bool isValidIdentity(const QString& identity);
QString kindOfName(const QString& name);
QByteArray mimeOfName(const QString& name);

} // namespace DkApi
