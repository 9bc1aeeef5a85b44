#include "adapters/framework/step.h"

#include <string>

#include "foundation/type_encoding.h"
#include "objc/message.h"
#include "substrate/substrate.h"

namespace adapters {

namespace {

// Whether the class answers sel with exactly imp (added or hooked in place).
bool answersWith(Class cls, const char* sel, IMP imp) {
  return class_getMethodImplementation(cls, sel_registerName(sel)) == imp;
}

// Adds one method; the class's own method of that name is kept.
StepOutcome addMethod(Class cls, const char* sel, IMP imp, const char* types) {
  if (class_getOwnMethod(cls, sel_registerName(sel))) return StepOutcome::kKeptAppsOwnMethod;
  class_addMethod(cls, sel_registerName(sel), imp, types);
  return answersWith(cls, sel, imp) ? StepOutcome::kInstalled : StepOutcome::kKeptAppsOwnMethod;
}

StepOutcome installProperty(Class cls, const Step& s) {
  // Property encodings are made from the type code: "%s@:" and "v@:%s".
  const std::string getterTypes = std::string(s.types) + "@:";
  const std::string setterTypes = std::string("v@:") + s.types;
  StepOutcome getter = addMethod(cls, s.selector, s.imp, getterTypes.c_str());
  StepOutcome setter = addMethod(cls, s.setter, s.setterImp, setterTypes.c_str());
  return getter != StepOutcome::kInstalled ? getter : setter;
}

StepOutcome installHook(Class cls, const Step& s, std::string* detail) {
  // A slot already written belongs to a hook that is in place: hooking again
  // would make the hook call itself.
  if (*s.previous) return StepOutcome::kAlreadyHooked;
  SEL sel = sel_registerName(s.selector);
  Method m = class_getInstanceMethod(cls, sel);
  if (!m) return StepOutcome::kMethodMissing;
  // A method whose arguments or result travel otherwise than the hook reads
  // them (another size or kind of register) would be read as garbage: such a
  // method is left alone. Other names for the same thing on the machine
  // ("B" for "c", "Q" for "q", "#" for "@") are accepted, and said so.
  const char* declared = method_getTypeEncoding(m);
  if (!foundation::methodTypesPassAlike(declared, s.types)) {
    *detail = std::string("the app declares ") + declared;
    return StepOutcome::kSignatureDiffers;
  }
  if (std::string plain = foundation::plainMethodTypes(declared);
      plain != foundation::plainMethodTypes(s.types)) {
    *detail = "the app's " + plain + " accepted: the same sizes and registers";
  }
  MSHookMessageEx(cls, sel, s.imp, s.previous);
  return answersWith(cls, s.selector, s.imp) && *s.previous ? StepOutcome::kInstalled
                                                            : StepOutcome::kMethodMissing;
}

}  // namespace

bool takesSkips(std::span<const Step> steps) {
  for (const Step& s : steps) {
    if (s.kind == StepKind::kHandlers && s.handlers && s.handlers->skip) return true;
  }
  return false;
}

std::string describeAction(const Step& s) {
  auto name = [](const char* n) { return std::string(n ? n : "none"); };
  switch (s.kind) {
    case StepKind::kBefore:
    case StepKind::kDeallocation:
      return "first " + name(s.action);
    case StepKind::kAfter:
    case StepKind::kInitialiser:
      return "then " + name(s.action);
    case StepKind::kConditional:
      return "if " + name(s.test) + " then " + name(s.action);
    case StepKind::kReturns:
      return s.action ? std::string("gives ") + s.action : std::string("at once");
    case StepKind::kMethod:
      return "by " + name(s.action);
    case StepKind::kProperty:
      return {};
    case StepKind::kHandlers:
      if (!s.handlers) return {};
      return "skip " + name(s.handlers->skip) + ", update " + name(s.handlers->update) + ", " +
             s.handlers->registration;
  }
  return {};
}

InstallReport installSteps(std::span<const Step> steps, std::string_view way) {
  InstallReport report;
  report.way = std::string(way);
  for (const Step& s : steps) {
    if (!s.inWay(way)) continue;
    StepReport r{s.kind,
                 s.className,
                 s.selector ? s.selector : "",
                 s.types ? s.types : "",
                 describeAction(s),
                 StepOutcome::kInstalled,
                 {}};
    if (s.kind == StepKind::kProperty) r.selector += std::string("/") + s.setter;
    // A class the app lacks changes nothing: the adapter stays without effect
    // (and registers no handlers that would reach for its home object).
    Class cls = objc_getClass(s.className);
    if (!cls) {
      r.outcome = StepOutcome::kClassMissing;
    } else if (s.hooks()) {
      r.outcome = installHook(cls, s, &r.detail);
    } else if (s.kind == StepKind::kMethod) {
      r.outcome = addMethod(cls, s.selector, s.imp, s.types);
    } else if (s.kind == StepKind::kProperty) {
      r.outcome = installProperty(cls, s);
    } else if (s.kind == StepKind::kHandlers && s.handlers && s.handlers->registerAtLoad) {
      s.handlers->registerAtLoad();
    }
    report.steps.push_back(std::move(r));
  }
  return report;
}

}  // namespace adapters
