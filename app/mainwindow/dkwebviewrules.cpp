#include "dkwebviewrules.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QUrlQuery>

namespace DkWebviewRules {

int tabModeFor(const QString& name) {
    return name.isEmpty() ? PageTabMode : DocumentTabMode;
}

bool isExternalUrl(const QString& url) {
    return url.startsWith(QLatin1String("File:")) || url.startsWith(QLatin1String("Media:")) ||
           url.startsWith(QLatin1String("mailto:"));
}

QUrl externalDesktopUrl(const QString& url) {
    if (url.startsWith(QLatin1String("mailto:"))) {
        const QUrl mail(url, QUrl::StrictMode);
        return mail.isValid() ? mail : QUrl();
    }
    if (!isExternalUrl(url))
        return QUrl();
    // "File:/home/u/a.docx", "File:///home/u/a.docx" or "Media:/home/u/clip.mp4".
    const QString rest = url.mid(url.indexOf(u':') + 1);
    QString path = rest;
    if (rest.startsWith(QLatin1String("//"))) {
        const QUrl asUrl(QStringLiteral("file:") + rest);
        if (!asUrl.isValid() || !asUrl.isLocalFile() || !asUrl.host().isEmpty())
            return QUrl();
        path = asUrl.toLocalFile();
    }
    if (path.isEmpty() || !QFileInfo(path).isAbsolute())
        return QUrl();
    return QUrl::fromLocalFile(path);
}

QString tabTitleFor(const QString& name, DkTabKind kind) {
    if (isDocumentKind(kind) && !name.isEmpty())
        return QFileInfo(name).completeBaseName();
    return name;
}

QString tabTitle(const QString& title, const QString& pageTitle) {
    if (!title.isEmpty())
        return title;
    if (!pageTitle.isEmpty())
        return pageTitle;
    return loadingTitle();
}

QString loadingTitle() {
    return QCoreApplication::translate("DkWebviewTab", "正在加载");
}

bool usesPageIcon(int mode, DkTabKind kind) {
    return mode == PageTabMode && !isDocumentKind(kind);
}

QString paymentUrl(const QString& paymentOrigin, const QString& csource) {
    return paymentOrigin + QStringLiteral("/vcl_svr/static/zebpay?csource=") +
           QString::fromLatin1(QUrl::toPercentEncoding(csource));
}

QPoint paymentDialogPos(const QPoint& viewGlobalPos, const QSize& view, const QSize& dialog) {
    return QPoint(viewGlobalPos.x() + (view.width() - dialog.width()) / 2,
                  viewGlobalPos.y() + (view.height() - dialog.height()) / 3);
}

int tabShortcutAction(int vkType) {
    switch (vkType) {
    case 1: // F5
        return 0;
    case 5: // Ctrl+R
        return 1;
    case 2: // Ctrl+W
        return 2;
    case 4: // Ctrl+Tab
        return 3;
    case 3: // Ctrl+Shift+Tab
        return 4;
    default:
        return -1;
    }
}

} // namespace DkWebviewRules
