#pragma once

#include <string>
#include <string_view>

// A link that another user plants for root in a shared folder: the setup of
// the tests that check that loads never follow one (Linux, as root).

// In `folder` (left 0755): `secret.db` with `image`, readable by root alone,
// a sticky folder `shared` that everyone may write, and there `peek.db`, a
// link to the secret made by the user nobody. False when a step failed.
bool plantLinkToRootsSecret(const std::string& folder, std::string_view image);
