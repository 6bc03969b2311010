/*
 * Checks the table of interface texts, which is loaded from an XML resource and addressed by
 * position. Loading appends to the table it is given, and lookups go through one global table.
 * Sampled positions are compared because a text added or lost in the middle would shift all later
 * ones.
 */
#include "core/settings/TextTable.h"
#include "core/files/ResourceBytes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(TextTable, EmbeddedTableHoldsEveryTextAtItsIndex) {
    std::vector<std::wstring> table;
    ASSERT_TRUE(LoadLangTexts(table, LoadResourceBytes(L"MultiLanguages.xml", L"XML")));
    ASSERT_EQ(table.size(), 86u);
    struct Case {
        size_t index;
        const wchar_t* text;
    };
    for (const Case& c : std::vector<Case>{
             {0, L"桌面分辨率"},
             {3, L"错误"},
             {4, L"提示"},
             {6, L"读取附加数据失败!"},
             {20, L"请先选择一个服务器再点击[开始游戏]按钮!"},
             {33, L"用户名长度为4~26个字符!"},
             {55, L"用户名只能为英文, 数字, 下划线或.,@组成"},
             {66, L"删除VKR.exe失败, 请确定退出所有游戏, 再点确定."},
             {71, L"霁垣"},
             {76, L"安装到: "},
             {77, L"请选择保存目录: "},
             {78, L"正在加载: "},
             {80, L"[复制]"},
             {84, L"下载OEMServerList"},
             {85, L"名称:"},
         }) {
        EXPECT_EQ(table[c.index], c.text) << c.index;
    }
}

TEST(TextTable, GlobalTableAnswersEmptyOutsideItsRange) {
    // The global table is shared by the whole test program. Loading appends, so filling it a
    // second time would double it and index 86 would no longer be empty.
    if (GetTextTable().empty()) {
        ASSERT_TRUE(LoadLangTexts(GetTextTable(), LoadResourceBytes(L"MultiLanguages.xml", L"XML")));
    }
    EXPECT_STREQ(GetLangText(71), L"霁垣");
    // One past the last text, then a negative index: both give an empty string, not a null
    // pointer.
    EXPECT_STREQ(GetLangText(86), L"");
    EXPECT_STREQ(GetLangText(-1), L"");
}

TEST(TextTable, ElementsWithoutTextAddNothingAndLaterTextsMoveDown) {
    std::vector<std::wstring> table{L"kept"};
    // Only the children of Content count, whatever their name, so Note adds a text too. The
    // comment, the empty element and the one holding just a nested element take no position, which
    // puts the second text at index 2.
    ASSERT_TRUE(LoadLangTexts(table, "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Other><Text>no</Text></Other>"
                                     "<Content><!-- c --><Text>\xE4\xB8\x80</Text><Text></Text><Text><b>x</b></Text>"
                                     "<Note>\xE4\xBA\x8C</Note></Content>"));
    EXPECT_EQ(table, (std::vector<std::wstring>{L"kept", L"一", L"二"}));
}

TEST(TextTable, UnusableDocumentsAddNothing) {
    // A Content element without any text counts as a failure, like broken XML, another root
    // element or a resource that does not exist.
    for (const std::string& text :
         std::vector<std::string>{"", "not xml", "<Content>", "<Content></Content>", "<Other><Text>a</Text></Other>",
                                  LoadResourceBytes(L"NoSuchTable.xml", L"XML")}) {
        std::vector<std::wstring> table;
        EXPECT_FALSE(LoadLangTexts(table, text)) << text;
        EXPECT_TRUE(table.empty()) << text;
    }
}

} // namespace
