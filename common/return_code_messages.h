#pragma once
// The message of each return code of the request library's requests: its message id, which is
// the number of the message's text in the resource library KTXCCRES and the number a message box
// or a log line shows. One table for the request library (AdeRcText, AdePutMessage) and the
// console program, which reports the codes of the requests it makes.

#include <algorithm>
#include <cstdint>
#include <iterator>

namespace merl {

struct ReturnCodeMessage {
  std::uint16_t rc;
  std::uint16_t messageId;
};

// Sorted by the 16-bit code (-300 and -200 are 65236 and 65336). 32752 (no active server) and
// 32753 (the server busy, or its host job gone) share the texts of 21 and 20.
inline constexpr ReturnCodeMessage kReturnCodeMessages[] = {
    {0, 2009},     {1, 2010},     {2, 2011},     {5, 2014},     {7, 2093},     {8, 2094},
    {9, 2095},     {10, 2096},    {11, 2097},    {12, 2098},    {13, 2099},    {14, 2111},
    {20, 2020},    {21, 2049},    {128, 2023},   {129, 2048},   {130, 2046},   {131, 2047},
    {132, 2045},   {133, 2040},   {134, 2043},   {135, 2044},   {136, 2041},   {257, 2028},
    {258, 2029},   {259, 2030},   {260, 2013},   {261, 2042},   {262, 2104},   {286, 2057},
    {287, 2058},   {288, 2059},   {289, 2060},   {290, 2061},   {291, 2062},   {292, 2063},
    {293, 2064},   {294, 2065},   {295, 2066},   {298, 2067},   {299, 2068},   {300, 2069},
    {301, 2072},   {302, 2073},   {303, 2074},   {304, 2075},   {305, 2076},   {306, 2077},
    {307, 2078},   {308, 2079},   {309, 2080},   {310, 2070},   {311, 2071},   {312, 2085},
    {313, 2086},   {314, 2087},   {315, 2088},   {316, 2089},   {317, 2090},   {318, 2107},
    {319, 2082},   {320, 2103},   {321, 2091},   {322, 2092},   {323, 2126},   {327, 2129},
    {328, 2136},   {331, 2128},   {332, 2133},   {333, 2134},   {334, 2132},   {384, 2031},
    {385, 2032},   {386, 2033},   {387, 2034},   {388, 2012},   {389, 2039},   {390, 2131},
    {391, 2035},   {392, 2036},   {393, 2037},   {394, 2038},   {395, 2130},   {396, 2049},
    {397, 2159},   {454, 2054},   {457, 2056},   {473, 2055},   {474, 2101},   {497, 2050},
    {498, 2051},   {499, 2052},   {500, 2053},   {576, 2083},   {577, 2084},   {578, 2100},
    {640, 2138},   {641, 2139},   {642, 2140},   {643, 2141},   {644, 2142},   {645, 2143},
    {646, 2144},   {647, 2145},   {648, 2146},   {649, 2147},   {650, 2157},   {651, 2149},
    {652, 2148},   {657, 2137},   {659, 2148},   {660, 2148},   {704, 2160},   {705, 2161},
    {706, 2162},   {707, 2163},   {708, 2164},   {720, 2006},   {32668, 2021}, {32749, 2026},
    {32750, 2025}, {32751, 2102}, {32752, 2049}, {32753, 2020}, {32754, 2021}, {32755, 2019},
    {32756, 2022}, {32757, 2017}, {32758, 2016}, {32759, 2018}, {65236, 2015}, {65336, 2027},
};
static_assert(std::adjacent_find(std::begin(kReturnCodeMessages), std::end(kReturnCodeMessages),
                                 [](const ReturnCodeMessage& a, const ReturnCodeMessage& b) {
                                   return a.rc >= b.rc;
                                 }) == std::end(kReturnCodeMessages),
              "sorted by code, each code once");

// The message of a code that has none of its own: "unexpected return code".
inline constexpr std::uint16_t kUnknownReturnCodeMessage = 2008;

// The message id of the 16-bit return code.
constexpr std::uint16_t returnCodeMessageId(std::uint16_t rc) {
  const auto* found = std::lower_bound(
      std::begin(kReturnCodeMessages), std::end(kReturnCodeMessages), rc,
      [](const ReturnCodeMessage& row, std::uint16_t code) { return row.rc < code; });
  return found != std::end(kReturnCodeMessages) && found->rc == rc ? found->messageId
                                                                   : kUnknownReturnCodeMessage;
}

}  // namespace merl
