#pragma once

#include <QMap>
#include <QWidget>

class DkHLine;
class DkLoginTypeItem;
class DkLoginContentTab;
class QHBoxLayout;
class QStackedWidget;
class QVBoxLayout;

/**
 * The login-type bar above the stack of login pages. WeChat is selected and its page
 * starts loading at construction. A click on a type, even the selected one, restarts
 * that type's page and blanks the others.
 */
class DkLoginContentView final : public QWidget {
    Q_OBJECT

public:
    explicit DkLoginContentView(QWidget* parent);

    QStackedWidget* pages() const { return m_pages; }
    /** The items left to right: WeChat, DingTalk, QQ, phone. */
    QList<DkLoginTypeItem*> items() const;
    /** The stack's size where the window has room for it. */
    static QSize fullPageSize();
    DkLoginContentTab* pageOf(DkLoginTypeItem* item) const { return m_pageOfItem.value(item); }
    DkLoginContentTab* currentPage() const;
    /** Where the window has less room than the pages' full size: the stack and the line above
     *  it become percent of their full width and height, each page zoomed to match. */
    void zoomPages(int percent);
    /** The widest page's view: the QQ page's is wider than the stack. */
    int widestPageWidth() const;

public slots:
    void onClicked();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void select(DkLoginTypeItem* clicked);

    QVBoxLayout* m_mainLayout = nullptr;
    QHBoxLayout* m_typeBar = nullptr;
    DkLoginTypeItem* m_weChatItem = nullptr;
    DkLoginTypeItem* m_qqItem = nullptr;
    DkLoginTypeItem* m_phoneItem = nullptr;
    DkLoginTypeItem* m_dingItem = nullptr;
    DkHLine* m_separator = nullptr;
    QStackedWidget* m_pages = nullptr;
    QMap<DkLoginTypeItem*, DkLoginContentTab*> m_pageOfItem;
};
