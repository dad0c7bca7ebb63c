#pragma once

#include <QDialog>
#include <QString>
#include <memory>

class DkShadowBorder;
class QPushButton;

namespace DkCef {
class ICefZEBCloud;
}

/**
 * The modal payment window: a frameless dialog with a browser of its own. execUrl()
 * shows it with a page and returns the result: 1 when the page or the close button
 * closed it, 0 for Escape. The close button is shown while the first page loads and
 * after any failed load; a page that loaded correctly brings its own close control.
 * Without a browser runtime the dialog still opens, empty, and closes the same ways.
 */
class DkPopupWebDialog final : public QDialog {
    Q_OBJECT

public:
    explicit DkPopupWebDialog(QWidget* parent);
    ~DkPopupWebDialog() override;

    int execUrl(const QString& url);
    bool closeButtonShown() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private slots:
    void receCloseWindow();
    void receOpenWebPayment(const QString& url);
    void receBrowserLoadEnd();
    void receBrowserLoadError(int errorCode, const QString& msg);

private:
    bool m_browserCreated = false;
    std::shared_ptr<DkCef::ICefZEBCloud> m_cloud;
    DkShadowBorder* m_shadow = nullptr;
    QPushButton* m_closeButton = nullptr;
    bool m_loadError = false;
};
