#pragma once

#include "cef_drag_data.h"

#include <QFileInfo>
#include <QMimeData>
#include <QUrl>

/** A read-only snapshot of the data of a drag entering a browser. */
class CefDragDataImpl final : public CefDragData {
public:
    explicit CefDragDataImpl(const QMimeData* data) {
        if (!data)
            return;
        for (const QUrl& url : data->urls()) {
            if (url.isLocalFile())
                m_files.push_back(url.toLocalFile());
            else if (m_link.isEmpty())
                m_link = url.toString();
        }
        m_text = data->text();
        m_html = data->html();
    }

    bool IsReadOnly() override { return true; }
    bool IsLink() override { return !m_link.isEmpty(); }
    bool IsFragment() override { return m_files.isEmpty() && (!m_text.isEmpty() || !m_html.isEmpty()); }
    bool IsFile() override { return !m_files.isEmpty(); }
    CefString GetLinkURL() override { return m_link.toStdU16String(); }
    CefString GetLinkTitle() override { return CefString(); }
    CefString GetFragmentText() override { return m_text.toStdU16String(); }
    CefString GetFragmentHtml() override { return m_html.toStdU16String(); }
    CefString GetFileName() override {
        return m_files.isEmpty() ? CefString()
                                 : CefString(QFileInfo(m_files.first()).fileName().toStdU16String());
    }
    bool GetFileNames(std::vector<CefString>& names) override {
        for (const QString& file : m_files)
            names.push_back(file.toStdU16String());
        return !m_files.isEmpty();
    }

private:
    QStringList m_files;
    QString m_link;
    QString m_text;
    QString m_html;
    IMPLEMENT_REFCOUNTING(CefDragDataImpl);
};
