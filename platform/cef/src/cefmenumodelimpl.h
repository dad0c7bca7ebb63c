#pragma once

#include "cef_menu_model.h"

#include <vector>

/** The entries of one context menu (UI thread only). */
class CefMenuModelImpl final : public CefMenuModel {
public:
    struct Item {
        int commandId = 0;
        CefString label;
        MenuItemType type = MENUITEMTYPE_COMMAND;
        bool enabled = true;
    };

    bool Clear() override {
        m_items.clear();
        return true;
    }
    int GetCount() override { return static_cast<int>(m_items.size()); }
    bool AddSeparator() override {
        m_items.push_back({-1, CefString(), MENUITEMTYPE_SEPARATOR, true});
        return true;
    }
    bool AddItem(int command_id, const CefString& label) override {
        m_items.push_back({command_id, label, MENUITEMTYPE_COMMAND, true});
        return true;
    }
    bool InsertItemAt(int index, int command_id, const CefString& label) override {
        if (index < 0 || index > GetCount())
            return false;
        m_items.insert(m_items.begin() + index, {command_id, label, MENUITEMTYPE_COMMAND, true});
        return true;
    }
    bool Remove(int command_id) override { return RemoveAt(GetIndexOf(command_id)); }
    bool RemoveAt(int index) override {
        if (index < 0 || index >= GetCount())
            return false;
        m_items.erase(m_items.begin() + index);
        return true;
    }
    int GetIndexOf(int command_id) override {
        for (int i = 0; i < GetCount(); ++i) {
            if (m_items[i].type != MENUITEMTYPE_SEPARATOR && m_items[i].commandId == command_id)
                return i;
        }
        return -1;
    }
    int GetCommandIdAt(int index) override { return valid(index) ? m_items[index].commandId : -1; }
    CefString GetLabel(int command_id) override { return GetLabelAt(GetIndexOf(command_id)); }
    CefString GetLabelAt(int index) override { return valid(index) ? m_items[index].label : CefString(); }
    MenuItemType GetType(int command_id) override { return GetTypeAt(GetIndexOf(command_id)); }
    MenuItemType GetTypeAt(int index) override {
        return valid(index) ? m_items[index].type : MENUITEMTYPE_NONE;
    }
    bool IsEnabled(int command_id) override {
        const int index = GetIndexOf(command_id);
        return valid(index) && m_items[index].enabled;
    }
    bool SetEnabled(int command_id, bool enabled) override {
        const int index = GetIndexOf(command_id);
        if (!valid(index))
            return false;
        m_items[index].enabled = enabled;
        return true;
    }

    const std::vector<Item>& items() const { return m_items; }

private:
    bool valid(int index) const { return index >= 0 && index < static_cast<int>(m_items.size()); }

    std::vector<Item> m_items;
    IMPLEMENT_REFCOUNTING(CefMenuModelImpl);
};
