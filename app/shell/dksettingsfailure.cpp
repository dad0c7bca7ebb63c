/*
 * Reports an unusable settings file in the log, on standard error and in a message box, then
 * returns the exit status for the caller to end with.
 */
#include "dksettingsfailure.h"

#include "dklog.h"
#include "dkmessagebox.h"

#include <cstdio>

QString DkSettingsFailure::message(const QString& file, const QString& problem) {
    return DkMessageBox::fittedPath(QStringLiteral("设置文件无法使用："), file) + QLatin1Char('\n') +
           DkMessageBox::fittedLine(problem + QStringLiteral("。"));
}

int DkSettingsFailure::report(const QString& file, const QString& problem) {
    DkAllCommon::writeLog(
        QStringLiteral("the settings file %1 cannot be used: %2; the client ends").arg(file, problem));
    std::fprintf(stderr, "zebdocs: the settings file %s cannot be used: %s\n", file.toUtf8().constData(),
                 problem.toUtf8().constData());
    // The box blocks until it is closed, so the log and standard error get their lines first.
    DkMessageBox::inform(QStringLiteral("Corvane文档"), message(file, problem));
    return exitCode;
}
