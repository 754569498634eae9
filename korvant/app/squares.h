// LOC: the locator squares worked on the current band, listed in the order
// of SquareKey.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace korvant {

// c1 * 1000 + c2 * 100 + c3 * 10 + c4 of the character codes: JO59 gives
// 82487. Different squares can share a key (AK00 and BA00: 73028).
int SquareKey(std::string_view square);
// The worked squares by key, those with equal keys in the order worked.
std::vector<std::string> SquaresInKeyOrder();
// The list in columns 1..60, rows 19..25, then "<count>"; a key between
// pages of 58 squares.
void ShowWorkedSquares();

}  // namespace korvant
