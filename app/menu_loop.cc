#include "app/menu_loop.h"

#include "app/menu_texts.h"
#include "app/student_database.h"
#include "console/console.h"
#include "console/input_rules.h"

using namespace menu_texts;

void StudentDatabase::run() { MenuLoop(*this, console_).run(); }

void MenuLoop::run() {
  while (!userQuit()) {
    console_.writeText(kSeparator);
    console_.endLine();
    writeMenu();
    if (!console_.readChoice(choice_)) {
      return;
    }
    console_.endLine();
    if (!(fileIsOpen() ? doFileMenuChoice() : doTopMenuChoice())) {
      return;
    }
  }
}

// The same byte quits in one menu only: 2 in the top menu, 8 in the file menu.
bool MenuLoop::userQuit() const { return choice_ == (fileIsOpen() ? '8' : '2'); }

void MenuLoop::writeMenu() {
  if (!fileIsOpen()) {
    console_.writeText(kChooseFunction);
    console_.endLine();
    console_.writeText(kTopItemOpen);
    console_.writeText(kTopItemQuit);
    return;
  }
  console_.writeText(kFileHeadingStart);
  console_.writeText(currentFileName_);
  console_.writeText(kFileHeadingEnd);
  console_.endLine();
  for (std::string_view item : {kFileItemAdd, kFileItemAddGrade, kFileItemShow, kFileItemChange,
                                kFileItemDelete, kFileItemList}) {
    console_.writeText(item);
  }
  console_.writeText(kFileItemCloseStart);
  console_.writeText(currentFileName_);
  console_.writeText(kFileItemCloseEnd);
  console_.writeText(kFileItemQuit);
}

bool MenuLoop::doTopMenuChoice() {
  switch (choice_) {
    case '1':
      console_.writeText(kAskFileName);
      if (!readText(currentFileName_)) {
        return false;
      }
      database_.load(currentFileName_);
      return true;
    case '2':
      return true;
    default:
      console_.writeText(kInvalidChoice);
      return true;
  }
}

bool MenuLoop::doFileMenuChoice() {
  switch (choice_) {
    case '1':
      return addStudent();
    case '2':
    case '3':
    case '4':
    case '5':
      return doStudentCommand();
    case '6':
      listStudents();
      return true;
    case '7':
      saveAndClose();
      return true;
    case '8':
      return true;
    default:
      console_.writeText(kInvalidChoice);
      return true;
  }
}

// Choices 2 to 5 first ask for a name and find the student.
bool MenuLoop::doStudentCommand() {
  console_.writeText(kAskName);
  if (!readText(nameInput_)) {
    return false;
  }
  int32_t index = database_.findStudent(nameInput_);
  if (index == -1) {
    console_.writeText(kNameNotFound);
    console_.endLine();
    return true;
  }
  Student& student = database_.student(index);
  switch (choice_) {
    case '2':
      return addGrade(student);
    case '3':
      student.print(console_);
      return true;
    case '4':
      return changeGrade(student);
    default:
      database_.removeStudent(index);
      return true;
  }
}

bool MenuLoop::addStudent() {
  console_.writeText(kAskName);
  if (!readText(nameInput_)) {
    return false;
  }
  console_.writeText(kAskId);
  if (!readText(idInput_)) {
    return false;
  }
  if (database_.findStudent(nameInput_) == -1) {
    database_.addStudent(nameInput_, idInput_);
  } else {
    console_.writeText(kNameExists);
    console_.endLine();
  }
  return true;
}

bool MenuLoop::addGrade(Student& student) {
  console_.writeText(kAskGrade);
  for (;;) {
    int32_t grade = 0;
    NumberAnswer answer = readNumber(grade);
    if (answer == NumberAnswer::kInputEnded) {
      return false;
    }
    if (answer == NumberAnswer::kNumber) {
      // A full list refuses every grade: its message ends the command.
      bool wasFull = student.gradeList().isFull();
      if (student.addGrade(grade, console_) || wasFull) {
        return true;
      }
    }
    console_.writeText(kBadInputRetry);
  }
}

bool MenuLoop::changeGrade(Student& student) {
  student.print(console_);
  for (;;) {
    int32_t position = 0;
    int32_t grade = 0;
    console_.writeText(kAskPosition);
    NumberAnswer answer = readNumber(position);
    if (answer == NumberAnswer::kNumber) {
      console_.writeText(kAskNewGrade);
      answer = readNumber(grade);
    }
    if (answer == NumberAnswer::kInputEnded) {
      return false;
    }
    if (answer == NumberAnswer::kNumber) {
      // A student without grades refuses every position: its message ends the command.
      if (student.setGrade(position, grade, console_) || student.gradeList().count() == 0) {
        return true;
      }
    }
    console_.writeText(kBadInputRetry);
  }
}

void MenuLoop::listStudents() {
  if (database_.studentCount() == 0) {
    console_.writeText(kTableEmpty);
    console_.endLine();
    return;
  }
  for (int32_t index = 0; index < database_.studentCount(); ++index) {
    database_.student(index).print(console_);
  }
}

// The file is closed even when the save failed: the students stay in memory,
// and naming another file from the top menu lets the user save them there.
void MenuLoop::saveAndClose() {
  database_.save(currentFileName_);
  currentFileName_.clear();
}

// A word as a name, ID or file name: like a C string, it ends at a zero byte.
bool MenuLoop::readText(std::string& text) {
  if (!console_.readWord(text)) {
    return false;
  }
  text.resize(input_rules::wordText(text).size());
  return true;
}

// A word that is not a number is dropped, so that asking again moves on.
MenuLoop::NumberAnswer MenuLoop::readNumber(int32_t& number) {
  if (console_.readNumber(number)) {
    return NumberAnswer::kNumber;
  }
  if (console_.inputExhausted()) {
    return NumberAnswer::kInputEnded;
  }
  console_.discardWord();
  return NumberAnswer::kNotANumber;
}
