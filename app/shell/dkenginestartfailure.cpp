#include "dkenginestartfailure.h"

#include "dklog.h"
#include "dkmessagebox.h"

#include <QFileInfo>
#include <cstdio>

QString DkEngineStartFailure::message(const QString& reason, const QString& logFolder) {
    // Two lines fit the box: the reason, then the log folder.
    return QStringLiteral("浏览器组件无法启动：%1。\n").arg(reason) +
           DkMessageBox::fittedPath(QStringLiteral("日志："), logFolder);
}

int DkEngineStartFailure::report(const QString& reason) {
    const QString logFile = DkAllCommon::getLogFilePath();
    const QString logFolder = QFileInfo(logFile).path() + QLatin1Char('/');
    DkAllCommon::writeLog(QStringLiteral("the browser engine did not start (") + reason +
                          QStringLiteral("); the client ends"));
    std::fprintf(stderr, "zebdocs: the browser engine did not start: %s (log: %s)\n",
                 reason.toUtf8().constData(), logFile.toUtf8().constData());
    DkMessageBox::inform(QStringLiteral("Corvane文档"), message(reason, logFolder));
    return exitCode;
}
