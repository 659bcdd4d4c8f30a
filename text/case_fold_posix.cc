#include <locale.h>
#include <wctype.h>

#include "text/case_fold.h"

// A locale of its own for the tables, so that the process's locale (C, for
// everything else the tool does) stays as it is.
struct CaseFolder::State {
  State() : locale(::newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{})) {
    if (locale == locale_t{}) {
      locale = ::newlocale(LC_CTYPE_MASK, "C", locale_t{});
    }
  }
  ~State() {
    if (locale != locale_t{}) {
      ::freelocale(locale);
    }
  }
  State(const State&) = delete;
  State& operator=(const State&) = delete;

  locale_t locale;
};

CaseFolder::CaseFolder() : state_(std::make_unique<State>()) {}

CaseFolder::~CaseFolder() = default;

// glibc's wide characters are the code points themselves.
char32_t CaseFolder::fold(char32_t character) {
  if (state_->locale == locale_t{}) {
    return character;
  }
  auto wide = static_cast<wint_t>(character);
  return static_cast<char32_t>(::towlower_l(::towupper_l(wide, state_->locale), state_->locale));
}
