#pragma once

#include "idktabwindow.h"

#include <QPointer>
#include <QWidget>

/** A tab without a browser: records what the window and the strip ask of it. */
class FakeTabWindow : public QWidget, public IDkTabWindow {
    Q_OBJECT
    Q_INTERFACES(IDkTabWindow)

public:
    /** kind: by default what a page's open gives, from the title's suffix or the URL. */
    FakeTabWindow(const QString& url, int mode, const QString& title = QString(), int kind = -1)
        : m_url(url)
        , m_mode(mode)
        , m_title(title)
        , m_kind(kind < 0 ? tabKindOf(title, url) : DkTabKind(kind)) {}
    ~FakeTabWindow() override { ++destroyed; }

    QString title() override { return m_title; }
    QString iconPath() override { return m_iconPath; }
    bool isLoading() override { return m_loading; }
    int mode() override { return m_mode; }
    QString url() override { return m_url; }
    void reload() override { ++reloads; }
    void loadPage() override { ++loads; }
    void notifyMoveOrResizeStarted() override { ++moveNotices; }
    DkTabKind kind() override { return m_kind; }

    void setTitle(const QString& title) { m_title = title; }
    void setIconPath(const QString& path) { m_iconPath = path; }
    void setLoading(bool loading) { m_loading = loading; }

    int reloads = 0;
    int loads = 0;
    int moveNotices = 0;
    static inline int destroyed = 0;

private:
    QString m_url;
    int m_mode = 1;
    QString m_title;
    QString m_iconPath;
    bool m_loading = false;
    DkTabKind m_kind = TabHome;
};
