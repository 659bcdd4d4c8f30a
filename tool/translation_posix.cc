#include <libintl.h>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "tool/language_choice.h"
#include "tool/translation.h"

#ifndef GRADEBOOK_LOCALEDIR
#error "GRADEBOOK_LOCALEDIR must give the folder the catalogs are installed in"
#endif

namespace {

constexpr const char* kDomain = "gradebook-tool";
// The C library's own messages, such as its texts for system errors.
constexpr const char* kSystemDomain = "libc";

// The user's language for messages, in a locale object of its own that only
// a lookup uses: the process itself stays in the C locale. Null (English)
// when the locale asked for is not installed. Set once, at the start.
locale_t messagesLocale = nullptr;

// The catalogs beside the program: <folder of the program>/../share/locale,
// from the kernel's link to the running file, which no caller can set.
std::string catalogFolder() {
  std::string path(4096, '\0');
  ssize_t length = ::readlink("/proc/self/exe", path.data(), path.size());
  if (length > 0 && static_cast<std::size_t>(length) < path.size()) {
    path.resize(static_cast<std::size_t>(length));
    std::size_t slash = path.rfind('/');
    if (slash != std::string::npos) {
      std::string folder = path.substr(0, slash) + "/../share/locale";
      struct stat info {};
      if (::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
        return folder;
      }
    }
  }
  return GRADEBOOK_LOCALEDIR;
}

// gettext looks for a catalog under the catalog folder in a folder named
// after each language LANGUAGE lists: a list that could lead out of it is
// not used.
void dropUnsafeLanguageList() {
  const char* list = std::getenv("LANGUAGE");
  if (list != nullptr && !isSafeLanguageList(list)) {
    ::unsetenv("LANGUAGE");
  }
}

// A lookup in the user's language.
const char* lookUp(const char* domain, const char* english) {
  if (messagesLocale == nullptr) {
    return english;
  }
  locale_t before = ::uselocale(messagesLocale);
  const char* found = ::dgettext(domain, english);
  ::uselocale(before);
  return found;
}

}  // namespace

void startTranslation() {
  dropUnsafeLanguageList();
  messagesLocale = ::newlocale(LC_MESSAGES_MASK, "", nullptr);
  if (messagesLocale == nullptr) {
    return;
  }
  std::string folder = catalogFolder();
  ::bindtextdomain(kDomain, folder.c_str());
  // The tool writes UTF-8 whatever the locale's character set.
  ::bind_textdomain_codeset(kDomain, "UTF-8");
  ::bind_textdomain_codeset(kSystemDomain, "UTF-8");
}

const char* translated(const char* english) { return lookUp(kDomain, english); }

std::string translatedCount(const char* one, const char* many, uint64_t count) {
  const char* pattern = count == 1 ? one : many;
  if (messagesLocale != nullptr) {
    locale_t before = ::uselocale(messagesLocale);
    pattern = ::dngettext(kDomain, one, many, static_cast<unsigned long>(count));
    ::uselocale(before);
  }
  return fill(pattern, {std::to_string(count)});
}

const char* translatedSystemText(const char* english) { return lookUp(kSystemDomain, english); }
