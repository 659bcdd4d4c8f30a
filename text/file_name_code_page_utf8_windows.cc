// gradebook-utf8's and gradebook-tool's file names are UTF-8.
#include <windows.h>

#include "text/wide_text.h"

const unsigned kFileNameCodePage = CP_UTF8;
