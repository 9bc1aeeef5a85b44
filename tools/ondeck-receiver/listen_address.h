// The address of `--http [ADDR:]PORT`: "8080", "127.0.0.1:8080",
// "localhost:8080", "[::1]:8080", "0.0.0.0:8080".
//
//   platform::Result<receiver::ListenAddress> a = receiver::parseListenAddress("8080");
//   a->host;  // "127.0.0.1"
#pragma once

#include <string>
#include <string_view>

#include "error/result.h"

namespace receiver {

struct ListenAddress {
  std::string host;  // a name or a numeric address, without brackets
  int port = 0;      // 0: any free port
};

// The address, or why it is not one.
platform::Result<ListenAddress> parseListenAddress(std::string_view text);
// Whether only this machine can reach that host: localhost, 127.0.0.0/8, ::1.
bool isLoopback(const std::string& host);
// The host as it goes in a URL or a Host header ("[::1]" for IPv6).
std::string urlHost(const std::string& host);

}  // namespace receiver
