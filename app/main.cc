// gradebook: a console database of students and their grades.

#include <csignal>

#include "app/student_database.h"
#include "console/console.h"

int main() {
  // A reader that has gone, or a file-size limit, must fail a write, not end
  // the program: the console and the save handle refused writes themselves.
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);

  Console console(0, 1);
  {
    StudentDatabase database(console);
    database.run();
  }
  console.flush();
  return 0;
}
