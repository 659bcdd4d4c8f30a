#pragma once

#include "storage/file_system.h"

// The rule of the kernel's protected_symlinks, protected_regular and
// protected_fifos, which loads and saves follow everywhere: in a sticky
// folder that everyone may write, only a link, regular file or FIFO of the
// folder's owner or of the user itself is followed, read or written, so
// that nobody can plant one for another user's load or save.

// Whether an entry of `entryOwner` in the open `folder` may be used by
// `user`. The folder is looked at only for another user's entry.
bool trustedInFolder(const file_system::Handle& folder, file_system::UserId entryOwner,
                     file_system::UserId user);
