// gradebook-utf8: the gradebook on a UTF-8 terminal, pipe or file. The
// program inside is the same; only its console converts, and the database
// files keep their Big5 contents under the names typed in UTF-8.

#include <cstdio>

#include "app/student_database.h"
#include "console/console.h"
#include "console/process_control.h"
#include "console/terminal_mode.h"

int main() {
  ignoreSignalsThatEndWrites();

  auto converter = Big5Converter::open();
  if (!converter) {
    std::fputs("gradebook-utf8: this system's iconv cannot convert Big5 (CP950)\n", stderr);
    return 1;
  }
  Utf8TerminalMode terminalMode(0);
  Console console(ConsoleDevice(ByteTransport::descriptors(0, 1), *converter));
  {
    StudentDatabase database(console);
    database.run();
  }
  console.flush();
  return 0;
}
