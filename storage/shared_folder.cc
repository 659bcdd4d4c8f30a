/*
 * Decides by ownership whether a folder's entry may be used.
 */
#include "storage/shared_folder.h"

bool trustedInFolder(const file_system::Handle& folder, file_system::UserId entryOwner,
                     file_system::UserId user) {
  if (entryOwner == user) {
    return true;  // the user's own, wherever it is
  }
  file_system::Status facts;
  if (file_system::status(folder, facts) != 0) {
    return false;
  }
  // In a shared sticky folder of user 0, user 1000 may use 0's entry but not 1001's.
  return !facts.sharedSticky || entryOwner == facts.owner;
}
