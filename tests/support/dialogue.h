#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/program_run.h"
#include "tests/support/traced_run.h"

// Whole-program dialogues: what the user types and what the program should
// answer, both readable UTF-8, built one menu choice at a time, and run on
// either program. On the wire gradebook carries them in Big5 and
// gradebook-utf8 as they are, both with CR LF line ends.

// The program's questions and menus as a user reads them.
inline const std::string kAskFileName = "請輸入檔案名稱：";
inline const std::string kAskName = "請輸入學生姓名：";
inline const std::string kAskId = "請輸入學生學號：";
inline const std::string kAskGrade = "請輸入一成績：";

std::string topMenu();
std::string fileMenu(const std::string& fileName);

// The file a program saves when the name `fileName` (UTF-8) is typed: on
// POSIX named by the Big5 bytes for gradebook and by the UTF-8 for
// gradebook-utf8; on Windows both name it in UTF-16, so it is one file.
std::filesystem::path savedFile(const ScratchFolder& folder, const std::string& fileName,
                                Program program = Program::kGradebook);

class Dialogue {
 public:
  // What is typed (an answer, or a choice with all its answers) and all
  // the program writes after it, until it waits for input again.
  struct Step {
    std::string typed;
    std::string shown;
  };

  // The program starts by showing the top menu.
  Dialogue();

  // At the top menu: 1, then the file's name; what the load says, then the
  // file menu of that file.
  Dialogue& open(const std::string& fileName, const std::string& loadMessage = "");
  // At the file menu, each answer on a line of its own; the file menu again.
  Dialogue& add(const std::string& name, const std::string& id);
  Dialogue& addGrade(const std::string& name, int grade);
  Dialogue& show(const std::string& name, const std::string& printout);
  Dialogue& list(const std::string& printouts);
  // At the file menu: 7, what the save says, then the top menu.
  Dialogue& close(const std::string& saveMessage = "");
  // 2 at the top menu, 8 at the file menu: the line end, and nothing more.
  Dialogue& quit();
  // Any choice at the menu shown, typed with all its answers: the choice's
  // line end, `written`, then the same menu again.
  Dialogue& command(const std::string& typed, const std::string& written);
  // Anything else: `typed`, and exactly `shown` after it.
  Dialogue& type(const std::string& typed, const std::string& shown);

  const std::vector<Step>& steps() const { return steps_; }
  // Everything typed and everything shown, in UTF-8 with LF line ends.
  std::string typed() const;
  std::string shown() const;
  // The same as the program's wire carries them.
  std::string input(Program program = Program::kGradebook) const;
  std::string output(Program program = Program::kGradebook) const;

  // Runs the program on the input in `folder`; checks that it ended by
  // itself, in time, having written exactly the output.
  void check(const std::string& folder, Program program = Program::kGradebook,
             long long limitFileSize = -1) const;
  // The same for gradebook under strace, with the faults of `options`.
  void checkTraced(const std::string& folder, const TracedRunOptions& options) const;

 private:
  // The menu shown now.
  std::string menu() const;

  std::vector<Step> steps_;
  std::string fileName_;  // the file open; empty at the top menu
};
