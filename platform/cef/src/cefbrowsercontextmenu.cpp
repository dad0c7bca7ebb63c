/*
 * Turns the engine's standard menu into a model of ids and labels, lets the client's handler edit
 * it, then shows what is left. A chosen id goes to the handler first, and to the engine's own
 * QAction only if the handler declines it. The standard QMenu holds those actions, so it has to
 * outlive the menu on screen although it is not popped up itself. Whatever outlasts show() keeps
 * counted references to the browser and the handler.
 */
#include "cefbrowsercontextmenu.h"

#include "cefbrowserimpl.h"
#include "cefcontextmenuparamsimpl.h"
#include "cefmenumodelimpl.h"
#include "cefqtstring.h"
#include "cefruntimepage.h"
#include "cefruntimeview.h"

#include <QMenu>
#include <functional>
#include <map>
#include <utility>

using cefqt::qstr;
using cefqt::str;

namespace {

// Given to a handler that shows the menu itself, to answer with the chosen command id. Until it is
// answered or cancelled, the stored function keeps the browser and the handler alive.
class RunMenuCallback final : public CefRunContextMenuCallback {
public:
    explicit RunMenuCallback(std::function<void(int)> run)
        : m_run(std::move(run)) {}
    void Continue(int command_id, cef_event_flags_t) override {
        // The function is emptied before it runs, so a second Continue, even from inside the
        // first, does nothing. The same holds after Cancel.
        if (m_run)
            std::exchange(m_run, nullptr)(command_id);
    }
    void Cancel() override { m_run = nullptr; }
    std::function<void(int)> m_run;
    IMPLEMENT_REFCOUNTING(RunMenuCallback);
};

// The command id of one of the engine's entries; 0 for those CEF has no id for.
int knownCommandId(QWebEnginePage* page, const QAction* action) {
    // SavePage gets 26499, one below the range that numbers the unlisted entries, so the two
    // cannot clash.
    const std::pair<QWebEnginePage::WebAction, int> known[] = {
        {QWebEnginePage::Back, MENU_ID_BACK},
        {QWebEnginePage::Forward, MENU_ID_FORWARD},
        {QWebEnginePage::Reload, MENU_ID_RELOAD},
        {QWebEnginePage::Stop, MENU_ID_STOPLOAD},
        {QWebEnginePage::Undo, MENU_ID_UNDO},
        {QWebEnginePage::Redo, MENU_ID_REDO},
        {QWebEnginePage::Cut, MENU_ID_CUT},
        {QWebEnginePage::Copy, MENU_ID_COPY},
        {QWebEnginePage::Paste, MENU_ID_PASTE},
        {QWebEnginePage::SelectAll, MENU_ID_SELECT_ALL},
        {QWebEnginePage::CopyImageToClipboard, MENU_ID_COPY_IMAGE},
        {QWebEnginePage::ViewSource, MENU_ID_VIEW_SOURCE},
        {QWebEnginePage::SavePage, MENU_ID_USER_FIRST - 1},
    };
    int id = 0;
    for (const auto& k : known) {
        // The page keeps one QAction per web action, so comparing pointers finds the entry
        // whatever language its text is in.
        if (page->action(k.first) == action)
            id = k.second;
    }
    return id;
}

} // namespace

void CefBrowserContextMenu::show(const QPoint& globalPos) {
    CefRuntimeView* view = m_browser.view();
    CefRuntimePage* page = m_browser.page();
    if (!view || !page)
        return;
    QMenu* standard = view->createStandardContextMenu();
    std::map<int, QAction*> actions;
    CefRefPtr<CefMenuModelImpl> model = new CefMenuModelImpl;
    int nextUserId = MENU_ID_USER_FIRST;
    for (QAction* action : standard->actions()) {
        if (action->isSeparator()) {
            model->AddSeparator();
            continue;
        }
        int id = knownCommandId(page, action);
        // Unlisted entries are numbered in menu order: the first gets 26500, the next 26501.
        if (id == 0)
            id = nextUserId++;
        // Qt marks the shortcut letter with an ampersand; the model takes plain text, so "&Back"
        // becomes "Back".
        model->AddItem(id, str(action->text().remove(QLatin1Char('&'))));
        model->SetEnabled(id, action->isEnabled());
        actions[id] = action;
    }

    CefRefPtr<CefContextMenuHandler> h = m_browser.GetClient()->GetContextMenuHandler();
    CefRefPtr<CefContextMenuParams> params =
        new CefContextMenuParamsImpl(view->lastContextMenuRequest(), view->mapFromGlobal(globalPos));
    if (h)
        h->OnBeforeContextMenu(&m_browser, m_browser.GetMainFrame(), params, model.get());
    // A handler suppresses the menu by emptying the model. No other object has taken charge of the
    // standard menu yet, so it is deleted here.
    if (model->GetCount() == 0) {
        delete standard;
        return;
    }
    CefRefPtr<CefBrowserImpl> self(&m_browser);
    auto run = [self, h, params, actions](int id) {
        if (h && h->OnContextMenuCommand(self.get(), self->GetMainFrame(), params, id, EVENTFLAG_NONE))
            return;
        auto it = actions.find(id);
        if (it != actions.end() && it->second)
            it->second->trigger();
    };
    if (h && h->RunContextMenu(&m_browser, m_browser.GetMainFrame(), params, model.get(),
                               new RunMenuCallback(run))) {
        // The client shows the menu itself; the engine's actions stay alive until the next menu.
        standard->setParent(view);
        return;
    }
    auto* menu = new QMenu(view);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // The engine's menu holds the actions that the entries run: it goes with the shown menu. It
    // stays a hidden pop-up; as a child widget of the shown menu it would be painted over it.
    QObject::connect(menu, &QObject::destroyed, standard, &QObject::deleteLater);
    for (const CefMenuModelImpl::Item& item : model->items()) {
        if (item.type == MENUITEMTYPE_SEPARATOR) {
            menu->addSeparator();
            continue;
        }
        QAction* a = menu->addAction(qstr(item.label));
        a->setEnabled(item.enabled);
        // Copied by value because popup() returns at once: the model is released when show() ends,
        // before the user picks an entry.
        const int id = item.commandId;
        QObject::connect(a, &QAction::triggered, menu, [run, id]() { run(id); });
    }
    QObject::connect(menu, &QMenu::aboutToHide, menu, [self, h]() {
        if (h)
            h->OnContextMenuDismissed(self.get(), self->GetMainFrame());
    });
    menu->popup(globalPos);
}
