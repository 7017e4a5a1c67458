/*
 * Resets only the C library's numeric category to "C".
 */
#include "base/numeric_locale.h"

#include <clocale>

namespace zv {

void keepPointDecimalNumbers() { std::setlocale(LC_NUMERIC, "C"); }

}  // namespace zv
