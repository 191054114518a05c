// Finding a camera view by what a user types: its key, or a description that names one view.
#pragma once

#include <string>
#include <vector>

#include "data/camera/CameraDb.h"

namespace cli {

// The key of the view `text` names: a key of 32 characters 0-9 and A-F (any case) is taken as
// it is, also when no view has it any more (its recordings outlive it); otherwise the one view
// whose description equals the text without regard to case. False with the message when no
// view or several do.
bool FindViewKey(const std::vector<vistrelon::TCameraViewRec>& views, const std::string& text,
                 std::string& key, std::string& message);

// The view's description, or the key itself for a view that no longer exists.
std::string ViewDescription(const std::vector<vistrelon::TCameraViewRec>& views,
                            const std::string& key);

}  // namespace cli
