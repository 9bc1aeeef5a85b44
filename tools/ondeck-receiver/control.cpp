/*
 * Builds a request's notification name from a fixed prefix, the request's word and the bundle
 * identifier, and posts it; the name alone carries the request.
 */
#include "tools/ondeck-receiver/control.h"

#include "notify/notify.h"

namespace receiver {

std::string controlName(Control control, std::string_view bundle) {
  std::string name = "se.quillstone.ondeck/";
  name += control == Control::kSkip ? "skipNext" : "manualUpdate";
  name += '/';
  name += bundle;
  return name;
}

bool postControl(Control control, std::string_view bundle) {
  return notify_post(controlName(control, bundle).c_str()) == NOTIFY_STATUS_OK;
}

}  // namespace receiver
