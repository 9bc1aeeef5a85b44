// The receiver's two requests to an app: skip its upcoming track, or send
// it again. Each is a Darwin notification named
// "se.quillstone.ondeck/skipNext/BUNDLE" or ".../manualUpdate/BUNDLE".
//
//   receiver::postControl(receiver::Control::kSkip, "com.spotify.client");
//
// Threading: callable from any thread.
#pragma once

#include <string>
#include <string_view>

namespace receiver {

enum class Control { kSkip, kUpdate };

// The notification name of that request to that app.
std::string controlName(Control control, std::string_view bundle);
// Posts it; false when the bus refused the post.
bool postControl(Control control, std::string_view bundle);

}  // namespace receiver
