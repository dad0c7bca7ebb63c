/*
 * Prints a page through the print dialog or straight into a PDF file; both calls return before the
 * work is done. The dialog route passes one printer from the dialog to the view and keeps
 * m_printing set until the dialog is refused or the view reports the end. The PDF route waits for
 * the page's finished signal and passes the result to the callback.
 */
#include "cefbrowserprinting.h"

#include "cefbrowserimpl.h"
#include "cefqtstring.h"
#include "cefruntimepage.h"
#include "cefruntimeview.h"

#include <QPageLayout>
#include <QPageSize>
#include <QPrintDialog>
#include <QPrinter>
#include <memory>

using cefqt::str;

void CefBrowserPrinting::print() {
    CefRuntimeView* view = m_browser.view();
    if (!view || m_printing)
        return;
    // Shared by both callbacks because the dialog and the view hold only a raw pointer, and
    // printing goes on after the dialog has closed.
    auto printer = std::make_shared<QPrinter>(QPrinter::HighResolution);
    auto* dialog = new QPrintDialog(printer.get(), view->window());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    m_printing = true;
    CefRefPtr<CefBrowserImpl> self(&m_browser);
    QObject::connect(dialog, &QDialog::finished, view, [this, self, printer](int result) {
        CefRuntimeView* view = m_browser.view();
        if (result != QDialog::Accepted || !view) {
            m_printing = false;
            return;
        }
        // The slot needs its own connection to remove itself after one signal; left connected, it
        // would run again for each later print.
        auto done = std::make_shared<QMetaObject::Connection>();
        *done =
            QObject::connect(view, &QWebEngineView::printFinished, view, [this, self, printer, done](bool) {
                QObject::disconnect(*done);
                m_printing = false;
            });
        view->print(printer.get());
    });
    dialog->open();
}

void CefBrowserPrinting::printToPdf(const QString& file, const CefPdfPrintSettings& settings,
                                    CefRefPtr<CefPdfPrintCallback> callback) {
    CefRuntimePage* page = m_browser.page();
    // The sizes are thousandths of a millimetre: 210000 by 297000 gives 210 by 297 mm. Unless both
    // are positive, A4 is used.
    const QPageSize size =
        settings.page_width > 0 && settings.page_height > 0
            ? QPageSize(QSizeF(settings.page_width / 1000.0, settings.page_height / 1000.0),
                        QPageSize::Millimeter)
            : QPageSize(QPageSize::A4);
    const QPageLayout layout(size, settings.landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                             QMarginsF(10, 10, 10, 10), QPageLayout::Millimeter);
    auto done = std::make_shared<QMetaObject::Connection>();
    CefRefPtr<CefBrowserImpl> self(&m_browser);
    *done = QObject::connect(page, &QWebEnginePage::pdfPrintingFinished, page,
                             [self, file, callback, done](const QString& written, bool ok) {
                                 // The signal belongs to the page, not to one job, so with two PDF
                                 // jobs under way each slot hears both and goes by the file name.
                                 if (written != file)
                                     return;
                                 QObject::disconnect(*done);
                                 if (callback)
                                     callback->OnPdfPrintFinished(str(written), ok);
                             });
    page->printToPdf(file, layout);
}
