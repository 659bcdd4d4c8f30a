#pragma once

#include <cstdint>
#include <string>

class Console;
class Student;
class StudentDatabase;

// One run of the menu dialogue over a table: shows the top menu while no
// database file is open and the file menu while one is, reads a choice and
// carries it out, until the user quits or the input ends.
class MenuLoop {
 public:
  MenuLoop(StudentDatabase& database, Console& console) : database_(database), console_(console) {}

  void run();

 private:
  enum class NumberAnswer { kNumber, kNotANumber, kInputEnded };

  bool fileIsOpen() const { return !currentFileName_.empty(); }
  bool userQuit() const;
  void writeMenu();

  // Each returns false once the input has ended, which ends the loop.
  bool doTopMenuChoice();
  bool doFileMenuChoice();
  bool addStudent();
  bool doStudentCommand();
  bool addGrade(Student& student);
  bool changeGrade(Student& student);
  void listStudents();
  void saveAndClose();

  bool readText(std::string& text);
  NumberAnswer readNumber(int32_t& number);

  StudentDatabase& database_;
  Console& console_;
  char choice_ = '0';
  std::string nameInput_;
  std::string idInput_;
  std::string currentFileName_;  // empty while no database file is open
};
