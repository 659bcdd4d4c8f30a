#pragma once

#include <string>

// The two menus as a user reads them (UTF-8), separator included, for
// writing the expected side of whole-program dialogues.

inline std::string topMenu() {
  return "---\n"
         "請選擇下列功能：\n"
         "1：輸入資料庫檔案名稱\n"
         "2：結束操作\n";
}

inline std::string fileMenu(const std::string& fileName) {
  return "---\n"
         "<" + fileName + ">請選擇下列功能：\n"
         "1：增加一新學生\n"
         "2：對一學生增加一新成績\n"
         "3：查詢一學生之所有成績\n"
         "4：更改一學生之成績\n"
         "5：刪除某一學生\n"
         "6：列印顯示所有資料庫中之資料\n"
         "7：存檔並關閉 " + fileName + " 檔案\n"
         "8：結束操作\n";
}
