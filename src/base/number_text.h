#pragma once
// Numbers as log lines print them.

#include <string>

namespace zv {

// Shortest decimal text that reads back as the same double; whole numbers get one zero
// after the point ("12.0"); NaN prints "nan", infinities "inf" and "-inf".
std::string logNumber(double value);

}  // namespace zv
