#pragma once
// For tests that assert interface texts: the process speaks the given language while the object
// lives, then follows the desktop's language again. The program itself always follows the
// desktop's (or the user's) choice, so a test that expects English must say so.

#include "l10n/l10n.h"

namespace zv::testing {

class InterfaceLanguage {
public:
    explicit InterfaceLanguage(AppLanguage language = AppLanguage::en) { (void)L10n::shared().setLanguage(language); }
    ~InterfaceLanguage() { (void)L10n::shared().setLanguage(AppLanguage::system); }
    InterfaceLanguage(const InterfaceLanguage&) = delete;
    InterfaceLanguage& operator=(const InterfaceLanguage&) = delete;
};

}  // namespace zv::testing
