// gradebook: a console database of students and their grades.

#include "app/student_database.h"
#include "console/console.h"
#include "console/process_control.h"
#include "console/terminal_mode.h"

int main() {
  // A reader that has gone, or a file-size limit, must fail a write, not end
  // the program: the console and the save handle refused writes themselves.
  ignoreSignalsThatEndWrites();

  Big5TerminalMode terminalMode(0, 1);
  Console console(0, 1);
  {
    StudentDatabase database(console);
    database.run();
  }
  console.flush();
  return 0;
}
