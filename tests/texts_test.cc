// Every text the program writes, checked byte for byte against glibc's CP950
// encoder, so that a typo in a hand-escaped byte cannot hide.

#include <gtest/gtest.h>

#include <string_view>

#include "app/menu_texts.h"
#include "records/record_texts.h"
#include "storage/file_texts.h"
#include "tests/support/big5.h"

namespace {

// Pairs a constant as the program holds it with the same text in readable form. Both members are
// views, so what they point to must outlive the table.
struct TextCase {
  std::string_view bytes;
  std::string_view chinese;  // UTF-8
};

// A constant without a row here goes unchecked by the loop below, so a new text needs its own row.
// Spaces, line feeds and the mix of half-width and full-width punctuation count: the comma in the
// retry prompt is ASCII, its colon full-width. Texts that enclose a file name or a number are
// split into a start and an end, each with its own row.
const TextCase kTexts[] = {
    {menu_texts::kSeparator, "---"},
    {menu_texts::kChooseFunction, "請選擇下列功能："},
    {menu_texts::kTopItemOpen, "1：輸入資料庫檔案名稱\n"},
    {menu_texts::kTopItemQuit, "2：結束操作\n"},
    {menu_texts::kFileHeadingStart, "<"},
    {menu_texts::kFileHeadingEnd, ">請選擇下列功能："},
    {menu_texts::kFileItemAdd, "1：增加一新學生\n"},
    {menu_texts::kFileItemAddGrade, "2：對一學生增加一新成績\n"},
    {menu_texts::kFileItemShow, "3：查詢一學生之所有成績\n"},
    {menu_texts::kFileItemChange, "4：更改一學生之成績\n"},
    {menu_texts::kFileItemDelete, "5：刪除某一學生\n"},
    {menu_texts::kFileItemList, "6：列印顯示所有資料庫中之資料\n"},
    {menu_texts::kFileItemCloseStart, "7：存檔並關閉 "},
    {menu_texts::kFileItemCloseEnd, " 檔案\n"},
    {menu_texts::kFileItemQuit, "8：結束操作\n"},
    {menu_texts::kAskFileName, "請輸入檔案名稱："},
    {menu_texts::kInvalidChoice, ">>輸入錯誤選項請重新輸入\n"},
    {menu_texts::kAskName, "請輸入學生姓名："},
    {menu_texts::kNameNotFound, ">>資料庫內找不到此學生"},
    {menu_texts::kAskId, "請輸入學生學號："},
    {menu_texts::kNameExists, ">>資料庫內已經有此一學生"},
    {menu_texts::kAskGrade, "請輸入一成績："},
    {menu_texts::kBadInputRetry, "輸入資料錯誤,請重新輸入："},
    {menu_texts::kAskPosition, "請問要修改第幾筆成績 (1..N)："},
    {menu_texts::kAskNewGrade, "請輸入成績："},
    {menu_texts::kTableEmpty, ">>資料庫內沒有任何資料"},
    {menu_texts::kTableFullStart, ">>本資料庫只能容納"},
    {menu_texts::kTableFullEnd, "名學生目前人數已滿"},
    {record_texts::kNameLabel, ">>姓名："},
    {record_texts::kIdLabel, ">>學號："},
    {record_texts::kNoGrades, ">>目前沒有記錄任何資料"},
    {record_texts::kGradesLabel, ">>成績："},
    {record_texts::kAverageLabel, ">>平均成績是："},
    {record_texts::kTooManyGrades, ">>超過個人最多成績筆數無法加入資料庫內"},
    {record_texts::kNoSuchPositionStart, ">>目前成績中無第"},
    {record_texts::kPositionRetryEnd, "筆資料, 請重新輸入"},
    {record_texts::kCannotUpdateStart, ">>無法更新第"},
    {file_texts::kCannotOpenStart, "無法開啟 "},
    {file_texts::kCannotReadEnd, " 讀取資料!!\n"},
    {file_texts::kCannotSaveEnd, " 存放資料!!\n"},
    {file_texts::kDamagedStart, "檔案 "},
    {file_texts::kDamagedEnd, " 內容已損壞, 未載入任何資料!!\n"},
    {file_texts::kSaveFailedStart, "寫入 "},
    {file_texts::kSaveFailedEnd, " 失敗, 原有檔案未被更動!!\n"},
    {file_texts::kInPlaceFailedEnd, " 失敗, 檔案可能已損壞!!\n"},
    {file_texts::kChangedStart, "檔案 "},
    {file_texts::kChangedEnd, " 已被其他程式更動, 未存檔!! 請另存新檔\n"},
};

TEST(Texts, EveryTextIsItsBig5Encoding) {
  for (const TextCase& text : kTexts) {
    // EXPECT rather than ASSERT lets one run report all wrong texts. The Chinese is added to the
    // message because the differing Big5 bytes are hard to read.
    EXPECT_EQ(text.bytes, big5(text.chinese)) << text.chinese;
  }
}

// Pins the encoder itself to a value written by hand, since the test above only compares the
// constants with whatever big5 returns. The full-width colon ends many of the prompts and labels.
TEST(Texts, FullWidthColonIsA147) { EXPECT_EQ(big5("："), "\xA1\x47"); }

}  // namespace
