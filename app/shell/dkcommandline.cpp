#include "dkcommandline.h"

#include "dklog.h"
#include "dkpreferences.h"

#include <QDebug>
#include <QRegularExpression>

namespace DkCommandLine {

QString cefPathValue(const QString& argument) {
    if (!argument.startsWith(QLatin1String("/cefPath=")))
        return QString();
    QString value = argument.split(QLatin1Char('=')).value(1);
    if (value.isEmpty())
        return QString();
    static const QRegularExpression quoted(QRegularExpression::anchoredPattern(QStringLiteral("\".*\"")));
    if (quoted.match(value).hasMatch())
        value = value.split(QLatin1Char('"')).value(1);
    return value;
}

void parse(const QStringList& arguments) {
    for (const QString& argument : arguments) {
        const QString value = cefPathValue(argument);
        if (value.isNull())
            continue;
        DkAllCommon::setPreference("cefDir", value.toUtf8().constData());
        qDebug() << "parse cef dir:" << value;
        DkAllCommon::writeLog(QStringLiteral("parse cef dir:") + value);
    }
}

} // namespace DkCommandLine
