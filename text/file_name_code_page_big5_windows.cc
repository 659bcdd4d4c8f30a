// gradebook's file names are typed in Big5: code page 950.
#include "text/wide_text.h"

const unsigned kFileNameCodePage = 950;
