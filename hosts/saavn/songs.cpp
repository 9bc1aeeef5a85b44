// The Saavn app's songs (dictionaries), SongUtil, and its NSString category
// that unquotes the XML entities of the catalogue's texts.
#include <charconv>
#include <string>
#include <string_view>

#include "foundation/NSArray.h"
#include "foundation/NSDictionary.h"
#include "foundation/NSString.h"
#include "foundation/ns_cast.h"
#include "hosts/kit/artwork_url.h"
#include "hosts/saavn/classes.h"
#include "hosts/saavn/saavn_host.h"
#include "objc/class_builder.h"
#include "objc/runtime.h"
#include "plist/utf8.h"

namespace saavn {
namespace {

// The character of one entity's name ("amp", "#38", "#x26"); false when it is none.
bool entityCharacter(std::string_view name, std::string& out) {
  // Names match exactly, case included: "amp" is known, "AMP" is not.
  static constexpr std::pair<std::string_view, char> kNamed[] = {
      {"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}};
  for (const auto& [entity, c] : kNamed) {
    if (name == entity) {
      out += c;
      return true;
    }
  }
  // The length test comes first because name[1] is read next; an empty name or a lone "#" ends
  // here.
  if (name.size() < 2 || name[0] != '#') return false;
  bool hex = name[1] == 'x' || name[1] == 'X';
  // "#x26" leaves "26", read in base 16 as 38; "#38" leaves "38", read in base 10 as 38. Both give
  // '&'.
  std::string_view digits = name.substr(hex ? 2 : 1);
  unsigned long cp = 0;
  auto [end, error] =
      std::from_chars(digits.data(), digits.data() + digits.size(), cp, hex ? 16 : 10);
  // from_chars stops at the first character that is no digit, so "38a" parses but ends early and
  // is refused. A number too large for cp is refused through the error code.
  if (digits.empty() || error != std::errc() || end != digits.data() + digits.size()) return false;
  // Zero, values past the last Unicode code point and the surrogate range are refused. Nothing has
  // been appended to out on any failing path, so the caller can copy the text unchanged.
  if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
  platform::utf8::append(out, static_cast<char32_t>(cp));
  return true;
}

Ref<> stringByXMLUnquoting(NSString* self, SEL) {
  return NSString::make(unquoteXML(self->str()));
}

Ref<> primaryArtistNames(Class, SEL, id song) {
  NSArray* artists =
      ns_cast<NSArray>(msgSend<Ref<>>(song, "objectForKey:"_sel, "primary_artists"_ns));
  // A song without an artist array gives nil, while an array without any strings gives an empty
  // string.
  if (!artists) return nil;
  std::string joined;
  for (const Ref<>& name : artists->items) {
    NSString* text = ns_cast<NSString>(name);
    if (!text) continue;
    if (!joined.empty()) joined += ", ";
    joined += text->str();
  }
  return NSString::make(joined);
}

}  // namespace

// Works in a single pass and never rescans its output, so "&amp;lt;" becomes "&lt;" and not "<".
std::string unquoteXML(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '&') {
      // The semicolon found may belong to a later entity. In "A & B &amp; C" the first '&' yields
      // the name " B &amp", which is none, so only that '&' is copied and the scan still reaches
      // "&amp;".
      size_t semicolon = text.find(';', i + 1);
      if (semicolon != std::string_view::npos &&
          entityCharacter(text.substr(i + 1, semicolon - i - 1), out)) {
        // The loop's own increment then steps past the semicolon.
        i = semicolon;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

void registerSongClasses() {
  // Adds the method to NSString itself, as a category would, so every NSString in the process
  // answers it.
  class_addMethod(NSString::cls(), "CDVStringByXMLUnquoting"_sel,
                  objc::imp<&stringByXMLUnquoting>(), "@@:");
  ClassBuilder("SongUtil", "NSObject")
      .classMethod<&primaryArtistNames>("getPrimaryArtistNamesForSong:", "@@:@")
      .build();
}

Ref<> makeSong(const hosts::TrackInfo& track) {
  registerClasses();
  std::vector<Ref<>> artists;
  std::string_view rest = track.artist;
  // "A, B" gives "A" and "B". The name is stored before the test for the end, so text without a
  // separator gives one name, and empty text one empty name.
  for (;;) {
    size_t comma = rest.find(", ");
    artists.push_back(NSString::make(rest.substr(0, comma)));
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 2);
  }
  hosts::TrackInfo shown{unquoteXML(track.title), track.artist};
  // The id is built from title and artist alone, so two songs with the same texts share it.
  return NSDictionary::of({
      {"id"_ns, NSString::make("jio:" + track.title + "/" + track.artist)},
      {"title"_ns, NSString::make(track.title)},
      {"image"_ns, NSString::make(hosts::artworkURL("c.saavncdn.test", shown, kArtworkPoints))},
      {"primary_artists"_ns, NSArray::make(std::move(artists))},
  });
}

hosts::TrackInfo songInfo(id song) {
  NSString* title = ns_cast<NSString>(msgSend<Ref<>>(song, "objectForKey:"_sel, "title"_ns));
  // The reference stays in a local because names below is a plain pointer into the same object.
  Ref<> artists =
      msgSend<Ref<>>(objc_getClass("SongUtil"), "getPrimaryArtistNamesForSong:"_sel, song);
  NSString* names = ns_cast<NSString>(artists);
  return {title ? title->str() : "", names ? names->str() : ""};
}

}  // namespace saavn
