// gradebook's file names are typed in Big5: code page 950.
#include "storage/windows_support.h"

const unsigned kFileNameCodePage = 950;
