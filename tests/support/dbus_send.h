// Posting on the session bus as any D-Bus client can, with dbus-send: what
// another program (a desktop tool, a script) does to reach the apps.
#pragma once

#include <string>

namespace testsupport {

// Posts the Darwin notification `name` with dbus-send; true when dbus-send
// exits with 0 within ten seconds.
bool dbusSendDarwin(const std::string& name);

}  // namespace testsupport
