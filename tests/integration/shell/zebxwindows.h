#pragma once

// Windows of other processes on the test's X display (Xvfb with openbox), seen and
// driven with xdotool and xprop as a user would: found by class, clicked by position.
#include <QDir>
#include <QFile>
#include <QPoint>
#include <QProcess>
#include <QRect>
#include <QRegularExpression>
#include <QStringList>
#include <QTest>

namespace ZebX {

inline QString output(const QString& program, const QStringList& args) {
    QProcess process;
    process.start(program, args);
    if (!process.waitForFinished(30000))
        return QString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

inline bool windowManagerRunning() {
    return output(QStringLiteral("xprop"),
                  {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")})
        .contains(QStringLiteral("window id"));
}

/** The visible windows whose WM_CLASS is className. */
inline QStringList windowsOfClass(const QString& className) {
    return output(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                              QStringLiteral("--class"), className})
        .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

/** Waits up to timeoutMs for one visible window of className; empty when none came. */
inline QString waitForWindow(const QString& className, int timeoutMs = 60000) {
    QString id;
    static_cast<void>(QTest::qWaitFor(
        [&] {
            const QStringList ids = windowsOfClass(className);
            id = ids.isEmpty() ? QString() : ids.first();
            return !id.isEmpty();
        },
        timeoutMs));
    return id;
}

/** _NET_WM_NAME of the window, as the task bar shows it. */
inline QString title(const QString& id) {
    const QString text =
        output(QStringLiteral("xprop"), {QStringLiteral("-id"), id, QStringLiteral("_NET_WM_NAME")});
    const QRegularExpressionMatch match = QRegularExpression(QStringLiteral("= \"(.*)\"")).match(text);
    return match.hasMatch() ? match.captured(1) : QString();
}

inline QRect geometry(const QString& id) {
    const QString text = output(QStringLiteral("xdotool"),
                                {QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), id});
    auto value = [&](const char* key) {
        const QRegularExpressionMatch m =
            QRegularExpression(QLatin1String(key) + QStringLiteral("=(-?\\d+)")).match(text);
        return m.hasMatch() ? m.captured(1).toInt() : -1;
    };
    return QRect(value("X"), value("Y"), value("WIDTH"), value("HEIGHT"));
}

inline qint64 windowPid(const QString& id) {
    return output(QStringLiteral("xdotool"), {QStringLiteral("getwindowpid"), id}).trimmed().toLongLong();
}

/** Moves the pointer to p (screen coordinates) and clicks the left button there. */
inline bool clickAt(const QPoint& p) {
    return QProcess::execute(QStringLiteral("xdotool"),
                             {QStringLiteral("mousemove"), QString::number(p.x()), QString::number(p.y()),
                              QStringLiteral("click"), QStringLiteral("1")}) == 0;
}

/**
 * The point of a message box (laid out for 400 x 170 at 96 dpi) given in its own 96-dpi
 * coordinates, scaled by the box's actual width.
 */
inline QPoint inMessageBox(const QRect& box, double x, double y) {
    const double scale = box.width() / 400.0;
    return QPoint(box.x() + int(x * scale), box.y() + int(y * scale));
}
// The two buttons of the box: accept at (240, 135, 70, 25), reject at (320, 135, 70, 25);
// with one button, it sits where the reject button is.
inline QPoint acceptButton(const QRect& box) {
    return inMessageBox(box, 275, 147);
}
inline QPoint rejectButton(const QRect& box) {
    return inMessageBox(box, 355, 147);
}

/** True once the process has ended (a zombie that nobody reaped counts as ended). */
inline bool processGone(qint64 pid) {
    if (pid <= 0)
        return false;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray text = stat.readAll();
    const qsizetype end = text.lastIndexOf(')');
    return end < 0 || text.mid(end + 2, 1) == "Z";
}

/** A screenshot of the whole display, for a person to look at when a case fails. */
inline void screenshot(const QString& path) {
    QProcess::execute(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), path});
}

} // namespace ZebX
