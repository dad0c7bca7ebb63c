#include "dkenginestartfailure.h"

#include "dkdisplayscale.h"
#include "dklog.h"
#include "dkmessagebox.h"

#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QFontMetrics>
#include <QPixmap>
#include <cstdio>

QString DkEngineStartFailure::message(const QString& reason, const QString& logFolder) {
    // Two lines fit the box: the reason, then the log folder (the home folder as "~",
    // a longer path shortened in the middle).
    QString shown = QDir::toNativeSeparators(logFolder);
    const QString home = QDir::toNativeSeparators(QDir::homePath());
    if (!home.isEmpty() && shown.startsWith(home + QDir::separator()))
        shown = QLatin1Char('~') + shown.mid(home.size());
    QFont font(QStringLiteral("Microsoft YaHei"));
    font.setPixelSize(DkAllCommon::dpiScaled(14));
    const QString label = QStringLiteral("日志：");
    const QFontMetrics metrics(font);
    shown = metrics.elidedText(shown, Qt::ElideMiddle,
                               DkAllCommon::dpiScaled(290) - metrics.horizontalAdvance(label));
    return QStringLiteral("浏览器组件无法启动：%1。\n%2%3").arg(reason, label, shown);
}

int DkEngineStartFailure::report(const QString& reason) {
    const QString logFile = DkAllCommon::getLogFilePath();
    const QString logFolder = QFileInfo(logFile).path() + QLatin1Char('/');
    DkAllCommon::writeLog(QStringLiteral("the browser engine did not start (") + reason +
                          QStringLiteral("); the client ends"));
    std::fprintf(stderr, "zebdocs: the browser engine did not start: %s (log: %s)\n",
                 reason.toUtf8().constData(), logFile.toUtf8().constData());
    DkMessageBox box;
    box.setMessage(QStringLiteral("Corvane文档"), message(reason, logFolder), QPixmap(), true, true,
                   QStringLiteral("确定"), QString());
    box.setWindowTitle(QStringLiteral("Corvane文档"));
    box.exec();
    return exitCode;
}
