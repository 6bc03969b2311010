// The main dialog's server lists: taking each list message's fresh parse, the tree of groups and servers
// with its fold group, expansion and preselection, the combo box that replaces the tree in skins without one,
// and the selected server the start and repair buttons act on.
#include "core/settings/UpdateSetting.h"
#include "core/text/Logger.h"
#include "core/text/TextConv.h"
#include "platform/msg/MessageBox.h"
#include "windows/OrvanceDlg.h"
#include "windows/VerifyRecord.h"
#include "windows/WebLogin.h"
#include "windows/WindowIds.h"
#include "windows/WindowSeams.h"

#include <cstdlib>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace {

// Deeper group nesting than this is not shown; the parser already stops far earlier, this only guards the walk.
constexpr size_t kMaxShownGroupDepth = 64;

// The value becomes the server item's data. Group items keep a pointer to their colours in the
// same slot, so code that reads item data must first know which kind of item it has.
DWORD_PTR MarkOf(const LoginSvrInfo& server) {
    if (server.flag == "new")
        return 1;
    if (server.flag == "hot")
        return 2;
    return 0;
}

// A server with an empty id or the id "0" still appears in the tree, but FindServerIndexByItem
// answers -1 for its item, so it gives no tip and cannot be picked there.
bool Startable(const LoginSvrInfo& server) {
    return !server.id.empty() && server.id != "0";
}

} // namespace

// m_InListHandler marks the outermost call, and only that call empties the queue. If a message box
// inside HandleServerList lets another list in, the nested call queues it and returns; the outer
// loop then takes the queued lists in arrival order, including those that arrive while it runs.
void COrvanceDlg::OnServerListLoaded(std::unique_ptr<ParsedServerList> list, LPARAM source) {
    if (m_InListHandler) {
        // A box or dialog of the handler under way dispatches messages: the list waits until it has returned.
        m_DeferredLists.emplace_back(std::move(list), source);
        return;
    }
    m_InListHandler = true;
    HandleServerList(std::move(list), source);
    while (!m_DeferredLists.empty()) {
        auto next = std::move(m_DeferredLists.front());
        m_DeferredLists.pop_front();
        HandleServerList(std::move(next.first), next.second);
    }
    m_InListHandler = false;
}

void COrvanceDlg::HandleServerList(std::unique_ptr<ParsedServerList> list, LPARAM source) {
    // The engine parsed the list where it loaded it; a message without one counts as an empty, failed list.
    const bool good = list && list->wellFormed;
    const bool complete = good && list->complete;
    // m_List is replaced for each handled message, a failed one too, and is not null afterwards.
    // The shown tree keeps its own reference in m_TreeList and is not disturbed by this.
    m_List = list && list->data ? std::shared_ptr<ServerListData>(std::move(list->data))
                                : std::make_shared<ServerListData>();
    // Only source 1 needs the password and rebuilds the tree and the combo box; other sources
    // update just the site addresses and the window sizes. A refused password empties the tree,
    // while a list that merely failed leaves the earlier tree in place.
    if (source == 1 && !CheckLauncherPassword()) {
        ClearTree();
        ShowListFailure();
        return;
    }
    if (good && complete) {
        if (source == 1) {
            LoadServerListTree();
            FillServerCombo();
        }
        CopySiteUrls();
        FillWindowSizeList();
        return;
    }
    ShowListFailure();
}

bool COrvanceDlg::CheckLauncherPassword() {
    return ::CheckLauncherPassword(this);
}

void COrvanceDlg::ShowListFailure() {
    // CopySiteUrls runs only for a complete list, so the contact address shown here cannot come
    // from the list that has just failed.
    const std::wstring text = L"该游戏区服列表加载失败，请选择其他区服开始游戏或者联系QQ客服：" +
                              Gb18030ToWide(m_ContactUsUrl) + L" 进行处理。";
    MessageBox(m_hWnd, text, L"", MB_OK);
}

void COrvanceDlg::ClearTree() {
    if (m_TreeSvrList.m_hWnd)
        m_TreeSvrList.DeleteAllItems();
    m_TreeSvrList.m_hFoldItem = nullptr;
    m_TreeSvrList.m_bShowAll = false;
    m_TreeSvrList.m_FoldList.clear();
    m_TreeSvrList.m_fnInsertChild = nullptr;
    if (m_CbxSvrList.m_hWnd)
        m_CbxSvrList.ResetContent();
    m_ItemIndex.clear();
    // The list is released last, because the item data and the fold list point into it.
    m_TreeList.reset();
}

HTREEITEM COrvanceDlg::InsertGroupItem(SvrGroupNode& group) {
    HTREEITEM item = nullptr;
    // The root is of another type than the groups, so it becomes null before the downcast. Its
    // children, and a group whose parent got no item, are inserted at the top level.
    const auto* parent =
        static_cast<const SvrGroupNode*>(group.parent != &m_TreeList->m_GroupRoot ? group.parent : nullptr);
    if (parent && parent->treeItem)
        item = m_TreeSvrList.InsertItem(group.name, parent->treeItem);
    else
        item = m_TreeSvrList.InsertItem(group.name, TVI_ROOT);
    group.treeItem = item;
    m_TreeSvrList.SetItemData(item, reinterpret_cast<DWORD_PTR>(group.colors ? group.colors->data() : nullptr));
    return item;
}

void COrvanceDlg::InsertGroupItems() {
    // Each group before its children, siblings in order; a group met twice (links that form a cycle) or
    // nested deeper than the bound is not inserted again, so a broken tree neither loops nor exhausts the stack.
    std::unordered_set<const SvrGroupNode*> seen;
    std::vector<std::pair<SvrGroupNode*, size_t>> pending;
    std::vector<SvrGroupNode*> tops;
    for (SvrGroupNode* top = m_TreeList->m_GroupRoot.firstChild; top && seen.insert(top).second; top = top->nextSibling)
        tops.push_back(top);
    // The stack is popped from its end, so siblings go in reversed. With top groups A and B and
    // children A1 and A2 of A, it holds B, A; popping A pushes A2, A1, and the items appear as A,
    // A1, A2, B.
    for (auto it = tops.rbegin(); it != tops.rend(); ++it)
        pending.emplace_back(*it, 0);
    // The set has so far only guarded against a cycle among the top groups. Unless it is emptied,
    // the walk would take each of them for already visited and insert nothing.
    seen.clear();
    while (!pending.empty()) {
        auto [group, depth] = pending.back();
        pending.pop_back();
        if (!seen.insert(group).second || !InsertGroupItemVisitor(group, depth))
            continue;
        std::vector<SvrGroupNode*> children;
        std::unordered_set<const SvrGroupNode*> siblings;
        for (SvrGroupNode* child = group->firstChild; child && siblings.insert(child).second;
             child = child->nextSibling)
            children.push_back(child);
        for (auto it = children.rbegin(); it != children.rend(); ++it)
            pending.emplace_back(*it, depth + 1);
    }
}

bool COrvanceDlg::InsertGroupItemVisitor(SvrGroupNode* group, size_t depth) {
    if (!group)
        return false;
    // Depths 0 to 63 are shown. The false result also keeps the caller from walking the children,
    // so the whole branch is cut off with one log line.
    if (depth >= kMaxShownGroupDepth) {
        LogLine(L"服务器分组嵌套过深，未显示: " + group->name);
        return false;
    }
    InsertGroupItem(*group);
    return true;
}

void COrvanceDlg::InsertServerItem(CGdipTreeCtrl& tree, HTREEITEM parent, LoginSvrInfo* server) {
    if (!server)
        return;
    const HTREEITEM item = tree.InsertItem(Gb18030ToWide(server->name), parent);
    server->treeItem = item;
    tree.SetItemData(item, MarkOf(*server));
}

void COrvanceDlg::LoadServerListTree() {
    m_TreeSvrList.m_pfnToolTip = &COrvanceDlg::GetServerTipText;
    m_TreeSvrList.m_ToolTipUser = reinterpret_cast<uintptr_t>(this);
    // The tree shows the new list from here on; the list it showed before stays alive until its items are gone.
    std::shared_ptr<ServerListData> previous = std::move(m_TreeList);
    m_TreeSvrList.DeleteAllItems();
    m_TreeSvrList.m_hFoldItem = nullptr;
    m_TreeSvrList.m_FoldList.clear();
    m_ItemIndex.clear();
    m_TreeList = m_List;
    previous.reset();

    m_TreeSvrList.SendMessage(WM_SETREDRAW, FALSE);
    InsertGroupItems();
    // m_ListIndex is the list asked for, m_CurList the one shown. They differ when list 1 is asked
    // for but empty: list 0 is shown then, so every lookup by server index has to go through
    // m_CurList.
    m_CurList = m_ListIndex;
    if (m_CurList == 1 && m_TreeList->m_ServerLists[1].empty())
        m_CurList = 0;

    std::unordered_map<int32_t, SvrGroupNode*> groupsById;
    for (SvrGroupNode& group : m_TreeList->m_GroupList)
        groupsById.emplace(group.id, &group);
    SvrGroupNode* foldGroup = nullptr;
    std::vector<LoginSvrInfo*> foldList;
    std::vector<LoginSvrInfo>& servers = m_TreeList->m_ServerLists[static_cast<size_t>(m_CurList)];
    for (size_t i = 0; i < servers.size(); ++i) {
        LoginSvrInfo& server = servers[i];
        // atoi reads an empty or non-numeric groupid as 0, which puts the server into the fold
        // group if there is one. A server whose group is unknown or got no item is left out of the
        // tree.
        const auto found = groupsById.find(static_cast<int32_t>(std::atoi(server.groupid.c_str())));
        if (found == groupsById.end() || !found->second->treeItem)
            continue;
        SvrGroupNode* group = found->second;
        // Group 0 shows only its first server at once. With servers a, b and c, all three enter
        // the fold list but only a gets an item here; the others get theirs when the tree control
        // calls m_fnInsertChild.
        if (group->id == 0) {
            foldList.push_back(&server);
            foldGroup = group;
            if (foldList.size() > 1)
                continue;
        }
        InsertServerItem(m_TreeSvrList, group->treeItem, &server);
        if (Startable(server))
            m_ItemIndex.emplace(server.treeItem, static_cast<int>(i));
    }
    m_TreeSvrList.m_hFoldItem = foldGroup ? foldGroup->treeItem : nullptr;
    m_TreeSvrList.m_bShowAll = false;
    // Servers inserted later need the same index entry as those above. The index is the pointer's
    // distance from the start of the list, so the range check comes first. insert_or_assign
    // overwrites an entry left behind under a reused item handle.
    m_TreeSvrList.m_fnInsertChild = [this](CGdipTreeCtrl& tree, HTREEITEM parent, LoginSvrInfo* server) {
        InsertServerItem(tree, parent, server);
        if (server && m_TreeList && Startable(*server)) {
            const std::vector<LoginSvrInfo>& list = m_TreeList->m_ServerLists[static_cast<size_t>(m_CurList)];
            if (!list.empty() && server >= list.data() && server < list.data() + list.size())
                m_ItemIndex.insert_or_assign(server->treeItem, static_cast<int>(server - list.data()));
        }
    };
    m_TreeSvrList.m_FoldList = std::move(foldList);

    HTREEITEM chosen = nullptr;
    std::unordered_map<HTREEITEM, const SvrGroupNode*> groupsByItem;
    for (const SvrGroupNode& group : m_TreeList->m_GroupList)
        if (group.treeItem)
            groupsByItem.emplace(group.treeItem, &group);
    for (HTREEITEM root = m_TreeSvrList.GetRootItem(); root; root = m_TreeSvrList.GetNextSiblingItem(root)) {
        const auto found = groupsByItem.find(root);
        if (found == groupsByItem.end())
            continue;
        const bool expand = found->second->expand != 0 || found->second->id == 0;
        m_TreeSvrList.Expand(root, expand ? TVE_EXPAND : TVE_COLLAPSE);
        if (chosen || !expand)
            continue;
        for (HTREEITEM item = m_TreeSvrList.GetChildItem(root); item; item = m_TreeSvrList.GetNextVisibleItem(item))
            if (FindServerIndexByItem(item) >= 0)
                chosen = item;
    }
    if (chosen)
        m_TreeSvrList.SelectItem(chosen);
    m_TreeSvrList.SendMessage(WM_SETREDRAW, TRUE);
    if (HTREEITEM first = m_TreeSvrList.GetRootItem())
        m_TreeSvrList.EnsureVisibleNoFlicker(first);
}

int COrvanceDlg::FindServerIndexByItem(HTREEITEM item) const {
    if (!item || !m_TreeList)
        return -1;
    const std::vector<LoginSvrInfo>& list = m_TreeList->m_ServerLists[static_cast<size_t>(m_CurList)];
    // The index kept at insertion answers at once; an entry that no longer matches (the item was deleted
    // and its handle reused) falls back to the search.
    if (const auto found = m_ItemIndex.find(item); found != m_ItemIndex.end()) {
        const auto index = static_cast<size_t>(found->second);
        if (index < list.size() && list[index].treeItem == item && Startable(list[index]))
            return found->second;
    }
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].treeItem == item && Startable(list[i]))
            return static_cast<int>(i);
    return -1;
}

// The tree control reaches this through the plain function pointer set in LoadServerListTree, with
// the dialog passed as `user`. The tip shows clientname, whereas the item itself shows name.
std::wstring COrvanceDlg::GetServerTipText(CGdipTreeCtrl& tree, HTREEITEM item, uintptr_t user) {
    auto* dialog = reinterpret_cast<COrvanceDlg*>(user);
    if (!dialog || !item || &tree != &dialog->m_TreeSvrList)
        return {};
    const int index = dialog->FindServerIndexByItem(item);
    if (index < 0)
        return {};
    return Gb18030ToWide(
        dialog->m_TreeList->m_ServerLists[static_cast<size_t>(dialog->m_CurList)][static_cast<size_t>(index)]
            .clientname);
}

void COrvanceDlg::FillServerCombo() {
    m_CbxSvrList.ResetContent();
    if (!m_TreeList)
        return;
    // Each server gets an entry, in list order, because GetSelectedServer takes the combo box
    // position as the server index.
    for (const LoginSvrInfo& server : m_TreeList->m_ServerLists[static_cast<size_t>(m_CurList)]) {
        const int index = m_CbxSvrList.AddString(Gb18030ToWide(server.clientname));
        m_CbxSvrList.SendMessage(CB_SETITEMHEIGHT, static_cast<WPARAM>(index), 20);
    }
    // With an empty list there is nothing to select, the current selection stays negative and
    // GetSelectedServer returns no server.
    m_CbxSvrList.SetCurSel(0);
}

void COrvanceDlg::CopySiteUrls() {
    const LauncherConfig& config = m_List->m_LauncherConfig;
    m_IntroUrl = config.introurl;
    m_GameWebsite = config.mainurl;
    m_PayMoneyUrl = config.paymoney;
    m_ContactUsUrl = config.contactus;
    m_RegisterUrl = config.register_;
    m_FindPswdUrl = config.findpasswd;
    m_ChgePswdUrl = config.changepasswd;
    m_WndPayMoneyUrl = config.wndpaymoney;
    m_WndContactUsUrl = config.wndcontactus;
    m_WndRegisterUrl = config.wndregister;
    m_WndChgePswdUrl = config.wndchangepasswd;
    m_WndFindPswdUrl = config.wndfindpasswd;
    m_NeedIDNO = config.needidno;
    m_UseWndRegister = config.usewndregister;
    AllowOperatorPageHosts(config);
    PostMessage(wnd::kMsgIntroPage, wnd::kIntroPageShow);
}

std::optional<int> COrvanceDlg::GetSelectedServer() {
    if (!m_TreeList)
        return std::nullopt;
    const size_t count = m_TreeList->m_ServerLists[static_cast<size_t>(m_CurList)].size();
    // A tree of zero width means the skin has none, and the combo box decides instead. Either way
    // the result is an index into the list that m_CurList names.
    if (m_TreeSvrList.GetWidth() != 0) {
        const int index = FindServerIndexByItem(m_TreeSvrList.GetSelectedItem());
        if (index < 0 || static_cast<size_t>(index) >= count)
            return std::nullopt;
        return index;
    }
    const int selected = m_CbxSvrList.GetCurSel();
    if (selected < 0 || static_cast<size_t>(selected) >= count)
        return std::nullopt;
    return selected;
}
