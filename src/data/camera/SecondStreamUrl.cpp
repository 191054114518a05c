/*
 * Builds a second-stream URL by parsing the view's stored text and inserting its trimmed user name
 * and its password.
 */
#include "data/camera/SecondStreamUrl.h"

#include "net/OnvifUrl.h"
#include "services/Utilities.h"

namespace vistrelon {

std::string SecondStreamURL(const TCameraViewRec& view) {
  OnvifUrl parts;
  if (Trim(view.SecondStream).empty() || !OnvifUrl::Split(Trim(view.SecondStream), parts))
    return {};
  return parts.ComposeWithLogin(Trim(view.UserName), view.Password, false);
}

}  // namespace vistrelon
