#pragma once

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QList>
#include <QPointer>
#include <QString>
#include <QTest>
#include <QTimer>
#include <QVariant>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QWidget>
#include <functional>

/**
 * Drives the engine's pages from outside the product, the way a user (or a remote
 * debugger) would: the browser widgets are found below the product's widgets and script
 * runs in their pages.
 */
namespace WebviewPages {

constexpr int EngineTimeout = 30000;

/** The first browser widget below ancestor, or null. */
inline QWebEngineView* browserIn(QWidget* ancestor) {
    return ancestor ? ancestor->findChild<QWebEngineView*>() : nullptr;
}

/** Runs js in view's page and waits for its value (invalid after the time-out). */
inline QVariant run(QWebEngineView* view, const QString& js, int timeoutMs = EngineTimeout) {
    if (!view)
        return {};
    auto result = std::make_shared<QVariant>();
    auto done = std::make_shared<bool>(false);
    view->page()->runJavaScript(js, [result, done](const QVariant& value) {
        *result = value;
        *done = true;
    });
    // A page that never answers gives an invalid value, which every caller treats as "no".
    if (!QTest::qWaitFor([&] { return *done; }, timeoutMs))
        return {};
    return *result;
}

/** Waits until js gives true in view's page. */
inline bool waitFor(QWebEngineView* view, const QString& js, int timeoutMs = EngineTimeout) {
    return QTest::qWaitFor([&] { return run(view, js, 5000).toBool(); }, timeoutMs);
}

/** Script that clicks the element of the home page's file list named fname (its name or an action). */
inline QString clickInRow(const QString& fname, const QString& what) {
    return QStringLiteral("(function(){var rows=document.querySelectorAll('#rows tr');"
                          "for(var i=0;i<rows.length;i++){var n=rows[i].querySelector('td.name span[title]');"
                          "if(!n||n.title!==%1)continue;"
                          "if(%2==='name'){n.click();return true;}"
                          "if(%2==='check'){var "
                          "b=rows[i].querySelector('input[type=checkbox]');b.click();return b.checked;}"
                          "var bs=rows[i].querySelectorAll('button');for(var j=0;j<bs.length;j++)"
                          "if(bs[j].textContent===%2){bs[j].click();return true;}}return false;})()")
        .arg(QStringLiteral("'") + fname + QStringLiteral("'"),
             QStringLiteral("'") + what + QStringLiteral("'"));
}

/**
 * Answers the next modal dialog that choose() picks from the application's modal widgets:
 * the answer function gets it and closes it. Runs from the event loop of the dialog itself.
 */
inline void answerModal(std::function<bool(QWidget*)> answer) {
    auto* timer = new QTimer;
    timer->setInterval(50);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, answer] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal)
            return;
        // The answer may wait for the page inside the dialog: no second round meanwhile.
        timer->stop();
        if (answer(modal))
            timer->deleteLater();
        else
            timer->start();
    });
    timer->start();
}

/** Answers the next file dialog with path (a folder for folder dialogs, else a file). */
inline void answerFileDialog(const QString& path) {
    answerModal([path](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        if (!dialog)
            return false;
        // As a user types it: the whole path in the name field.
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        if (!name)
            return false;
        name->setText(path);
        QMetaObject::invokeMethod(dialog, "accept");
        return true;
    });
}

} // namespace WebviewPages
