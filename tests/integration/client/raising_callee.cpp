// A callee for the integration tests: takes next-track messages on the
// program's center, prints "took <title>" for each, and raises for the title
// "boom", which leaves the call unanswered. Prints "ready" once registered.
#include <cstdio>
#include <string>

#include "dispatch/dispatch.h"
#include "foundation/Foundation.h"
#include "ipc/ODCenter.h"

namespace {

void take(id, SEL, id message) {
  auto* m = ns_cast<NSDictionary>(message);
  auto* metadata = m ? ns_cast<NSDictionary>(m->get("metadata"_ns)) : nullptr;
  std::string title = metadata ? NSDescription(metadata->get("title"_ns)) : "(none)";
  if (title == "boom") NSRaise("CalleeFailure", "the callee was told to fail");
  std::printf("took %s\n", title.c_str());
  std::fflush(stdout);
}

}  // namespace

int main() {
  Class cls = ClassBuilder("RaisingCallee", "NSObject")
                  .method<&take>("handleIncomingNextTrackMessage:", "v@:@")
                  .build();
  Ref<> target = msgSend<Ref<>>(cls, "new"_sel);
  Ref<> center = msgSend<Ref<>>(ODCenter::cls(), "centerNamed:"_sel, "se.quillstone.ondeck"_ns);
  msgSend<void>(center, "addTarget:action:"_sel, target, "handleIncomingNextTrackMessage:"_sel);
  std::printf("ready\n");
  std::fflush(stdout);
  // Runs until the test ends it (or closes its input: see the loop).
  int c;
  while ((c = std::getchar()) != EOF) {
  }
  std::_Exit(0);
}
