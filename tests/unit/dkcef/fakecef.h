#pragma once

// Hand-made runtime objects for driving DkHandler and DkCefZEBCloud without an engine.
#include "cef_browser.h"
#include "cef_drag_data.h"
#include "cef_menu_model.h"
#include "cef_process_message.h"
#include "cef_request.h"

#include <QList>
#include <QString>
#include <vector>

class FakeFrame final : public CefFrame {
public:
    FakeFrame(const QString& url, bool main)
        : m_url(url)
        , m_main(main) {}

    struct Call {
        QString text;
        QString url;
    };
    QList<Call> loadedStrings;
    QStringList loadedUrls;
    QList<Call> scripts;

    bool IsValid() override { return true; }
    void Undo() override {}
    void Redo() override {}
    void Cut() override {}
    void Copy() override {}
    void Paste() override {}
    void Delete() override {}
    void SelectAll() override {}
    void ViewSource() override {}
    void LoadURL(const CefString& url) override { loadedUrls << QString::fromStdU16String(url.ToString16()); }
    void LoadString(const CefString& text, const CefString& url) override {
        loadedStrings << Call{QString::fromStdU16String(text.ToString16()),
                              QString::fromStdU16String(url.ToString16())};
    }
    void ExecuteJavaScript(const CefString& code, const CefString& url, int) override {
        scripts << Call{QString::fromStdU16String(code.ToString16()),
                        QString::fromStdU16String(url.ToString16())};
    }
    bool IsMain() override { return m_main; }
    bool IsFocused() override { return false; }
    CefString GetName() override { return CefString(); }
    int64 GetIdentifier() override { return m_main ? 1 : 2; }
    CefRefPtr<CefFrame> GetParent() override { return nullptr; }
    CefString GetURL() override { return CefString(m_url.toStdU16String()); }
    CefRefPtr<CefBrowser> GetBrowser() override { return nullptr; }

    QString m_url;

private:
    bool m_main = false;

    IMPLEMENT_REFCOUNTING(FakeFrame);
};

class FakeHost final : public CefBrowserHost {
public:
    int focusCalls = 0;
    int moveResizeCalls = 0;
    CefWindowHandle window = 0;
    QStringList devToolsWindows;

    CefRefPtr<CefBrowser> GetBrowser() override { return nullptr; }
    void CloseBrowser(bool) override {}
    void SetFocus(bool focus) override { focusCalls += focus ? 1 : 0; }
    void SetWindowVisibility(bool) override {}
    CefWindowHandle GetWindowHandle() override { return window; }
    CefWindowHandle GetOpenerWindowHandle() override { return 0; }
    CefRefPtr<CefClient> GetClient() override { return nullptr; }
    CefRefPtr<CefRequestContext> GetRequestContext() override { return nullptr; }
    double GetZoomLevel() override { return 0; }
    void SetZoomLevel(double) override {}
    void Find(const CefString&, bool, bool, bool) override {}
    void StopFinding(bool) override {}
    void StartDownload(const CefString&) override {}
    void Print() override {}
    void PrintToPDF(const CefString&, const CefPdfPrintSettings&, CefRefPtr<CefPdfPrintCallback>) override {}
    void ShowDevTools(const CefWindowInfo& info, CefRefPtr<CefClient> client, const CefBrowserSettings&,
                      const CefPoint&) override {
        if (client && info.popup)
            devToolsWindows << QString::fromStdU16String(info.window_name.str);
    }
    void CloseDevTools() override {}
    void NotifyMoveOrResizeStarted() override { ++moveResizeCalls; }
    void WasResized() override {}
    void WasHidden(bool value) override { hidden = value; }
    bool SetLifecycleState(cef_lifecycle_state_t value) override {
        if (value != LIFECYCLE_STATE_ACTIVE && !hidden)
            return false;
        state = value;
        return true;
    }
    cef_lifecycle_state_t GetLifecycleState() override { return state; }
    cef_lifecycle_state_t GetRecommendedLifecycleState() override { return recommended; }
    void ExitFullscreen(bool) override { ++fullScreenExits; }

    bool hidden = false;
    cef_lifecycle_state_t state = LIFECYCLE_STATE_ACTIVE;
    cef_lifecycle_state_t recommended = LIFECYCLE_STATE_DISCARDED;
    int fullScreenExits = 0;

private:
    IMPLEMENT_REFCOUNTING(FakeHost);
};

class FakeBrowser final : public CefBrowser {
public:
    FakeBrowser(int id, const QString& url)
        : mainFrame(new FakeFrame(url, true))
        , host(new FakeHost)
        , m_id(id) {}

    CefRefPtr<CefBrowserHost> GetHost() override { return host.get(); }
    bool CanGoBack() override { return false; }
    void GoBack() override {}
    bool CanGoForward() override { return false; }
    void GoForward() override {}
    bool IsLoading() override { return false; }
    void Reload() override {}
    void ReloadIgnoreCache() override {}
    void StopLoad() override {}
    int GetIdentifier() override { return m_id; }
    bool IsSame(CefRefPtr<CefBrowser> that) override { return that && that->GetIdentifier() == m_id; }
    bool IsPopup() override { return false; }
    bool HasDocument() override { return true; }
    CefRefPtr<CefFrame> GetMainFrame() override { return mainFrame.get(); }
    CefRefPtr<CefFrame> GetFocusedFrame() override { return mainFrame.get(); }
    CefRefPtr<CefFrame> GetFrame(int64) override { return mainFrame.get(); }
    CefRefPtr<CefFrame> GetFrame(const CefString&) override { return mainFrame.get(); }
    std::size_t GetFrameCount() override { return 1; }
    void GetFrameIdentifiers(std::vector<int64>& ids) override { ids = {1}; }
    void GetFrameNames(std::vector<CefString>& names) override { names.clear(); }
    bool SendProcessMessage(CefProcessId, CefRefPtr<CefProcessMessage>) override { return false; }

    CefRefPtr<FakeFrame> mainFrame;
    CefRefPtr<FakeHost> host;

private:
    int m_id = 0;

    IMPLEMENT_REFCOUNTING(FakeBrowser);
};

class FakeRequest final : public CefRequest {
public:
    FakeRequest(const QString& url, uint32 transition)
        : m_url(url)
        , m_transition(transition) {}

    bool IsReadOnly() override { return true; }
    CefString GetURL() override { return CefString(m_url.toStdU16String()); }
    void SetURL(const CefString&) override {}
    CefString GetMethod() override { return CefString("GET"); }
    void SetMethod(const CefString&) override {}
    void GetHeaderMap(HeaderMap&) override {}
    void SetHeaderMap(const HeaderMap&) override {}
    CefString GetFirstPartyForCookies() override { return CefString(); }
    void SetFirstPartyForCookies(const CefString&) override {}
    ResourceType GetResourceType() override { return RT_MAIN_FRAME; }
    TransitionType GetTransitionType() override { return static_cast<TransitionType>(m_transition); }
    uint64 GetIdentifier() override { return 1; }

private:
    QString m_url;
    uint32 m_transition = 0;

    IMPLEMENT_REFCOUNTING(FakeRequest);
};

class FakeDragData final : public CefDragData {
public:
    explicit FakeDragData(const QStringList& files)
        : m_files(files) {}

    bool IsReadOnly() override { return true; }
    bool IsLink() override { return false; }
    bool IsFragment() override { return m_files.isEmpty(); }
    bool IsFile() override { return !m_files.isEmpty(); }
    CefString GetLinkURL() override { return CefString(); }
    CefString GetLinkTitle() override { return CefString(); }
    CefString GetFragmentText() override { return CefString("dragged text"); }
    CefString GetFragmentHtml() override { return CefString(); }
    CefString GetFileName() override { return CefString(); }
    bool GetFileNames(std::vector<CefString>& names) override {
        for (const QString& f : m_files)
            names.push_back(CefString(f.toStdU16String()));
        return !m_files.isEmpty();
    }

private:
    QStringList m_files;

    IMPLEMENT_REFCOUNTING(FakeDragData);
};

class FakeMenuModel final : public CefMenuModel {
public:
    int items = 3;

    bool Clear() override {
        items = 0;
        return true;
    }
    int GetCount() override { return items; }
    bool AddSeparator() override { return false; }
    bool AddItem(int, const CefString&) override { return false; }
    bool InsertItemAt(int, int, const CefString&) override { return false; }
    bool Remove(int) override { return false; }
    bool RemoveAt(int) override { return false; }
    int GetIndexOf(int) override { return -1; }
    int GetCommandIdAt(int) override { return 0; }
    CefString GetLabel(int) override { return CefString(); }
    CefString GetLabelAt(int) override { return CefString(); }
    MenuItemType GetType(int) override { return MENUITEMTYPE_COMMAND; }
    MenuItemType GetTypeAt(int) override { return MENUITEMTYPE_COMMAND; }
    bool IsEnabled(int) override { return true; }
    bool SetEnabled(int, bool) override { return false; }

private:
    IMPLEMENT_REFCOUNTING(FakeMenuModel);
};
