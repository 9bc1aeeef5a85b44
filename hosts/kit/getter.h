// A method that answers a member of an instance's storage: the accessors of
// the simulated apps' classes, written once.
//
//   struct Track : objc_object { Ref<NSString> title; };
//   ClassBuilder("GPMTrack", "NSObject")
//       .storage<Track>()
//       .method<&hosts::getter<&Track::title>>("title", "@@:")   // [track title]
//       .build();
#pragma once

#include "objc/objc.h"

namespace hosts {
namespace detail {
template <class>
struct MemberOf;
template <class T, class M>
struct MemberOf<M T::*> {
  using Object = T;
  using Type = M;
};
}  // namespace detail

template <auto Member>
typename detail::MemberOf<decltype(Member)>::Type getter(
    typename detail::MemberOf<decltype(Member)>::Object* self, SEL) {
  return self->*Member;
}

}  // namespace hosts
