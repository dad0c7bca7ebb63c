#pragma once

#include "cef_context_menu_handler.h"

#include <QPoint>
#include <QWebEngineContextMenuRequest>

/** A snapshot of the engine's context-menu request. */
class CefContextMenuParamsImpl final : public CefContextMenuParams {
public:
    CefContextMenuParamsImpl(const QWebEngineContextMenuRequest* request, const QPoint& position)
        : m_position(position) {
        if (!request)
            return;
        m_linkUrl = request->linkUrl().toString();
        m_unfilteredLinkUrl = request->linkUrl().toString();
        m_sourceUrl = request->mediaUrl().toString();
        m_selection = request->selectedText();
        m_editable = request->isContentEditable();
        m_image = request->mediaType() == QWebEngineContextMenuRequest::MediaTypeImage;
        uint32 flags = CM_TYPEFLAG_PAGE;
        if (!m_linkUrl.isEmpty())
            flags |= CM_TYPEFLAG_LINK;
        if (request->mediaType() != QWebEngineContextMenuRequest::MediaTypeNone)
            flags |= CM_TYPEFLAG_MEDIA;
        if (!m_selection.isEmpty())
            flags |= CM_TYPEFLAG_SELECTION;
        if (m_editable)
            flags |= CM_TYPEFLAG_EDITABLE;
        m_flags = static_cast<TypeFlags>(flags);
    }

    int GetXCoord() override { return m_position.x(); }
    int GetYCoord() override { return m_position.y(); }
    TypeFlags GetTypeFlags() override { return m_flags; }
    CefString GetLinkUrl() override { return m_linkUrl.toStdU16String(); }
    CefString GetUnfilteredLinkUrl() override { return m_unfilteredLinkUrl.toStdU16String(); }
    CefString GetSourceUrl() override { return m_sourceUrl.toStdU16String(); }
    bool HasImageContents() override { return m_image; }
    CefString GetPageUrl() override { return CefString(); }
    CefString GetFrameUrl() override { return CefString(); }
    CefString GetSelectionText() override { return m_selection.toStdU16String(); }
    bool IsEditable() override { return m_editable; }

private:
    QPoint m_position;
    TypeFlags m_flags = CM_TYPEFLAG_PAGE;
    QString m_linkUrl;
    QString m_unfilteredLinkUrl;
    QString m_sourceUrl;
    QString m_selection;
    bool m_editable = false;
    bool m_image = false;
    IMPLEMENT_REFCOUNTING(CefContextMenuParamsImpl);
};
