#pragma once

#include <QJsonObject>
#include <QString>

namespace DkCef {

/**
 * One page request of the bridge, taken apart without acting on it.
 *
 * A request text is a prefix, "(" and a payload: a JSON object written out, or a
 * quoted string holding the object as JSON text or as Base64 of that text. parse()
 * depends on nothing but the text, so a request can be checked (and fuzzed) alone.
 */
class DkQuery final {
public:
    /** Splits request into its method and object, or tells why it must be ignored. */
    static DkQuery parse(const QString& request);

    bool isValid() const { return m_reason.isEmpty(); }
    /** Why the request is ignored; empty for a valid request. */
    QString reason() const { return m_reason; }
    QString method() const { return m_method; }
    QJsonObject object() const { return m_object; }

    /** A log line for the request that carries the method and the sizes, never a value. */
    QString logSummary() const;

private:
    static DkQuery ignored(const QString& reason, qsizetype size);

    QString m_method;
    QJsonObject m_object;
    QString m_reason;
    qsizetype m_size = 0;
};

} // namespace DkCef
