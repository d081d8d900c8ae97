/*
 * Serves the program's login item through one installed service, whose default type is
 * AutostartLoginItem.
 */
#include "Platform/LoginItem.h"

#include "Platform/InstalledService.h"

#include "Platform/linux/Desktop/AutostartLoginItem.h"

namespace vesk {

namespace {
InstalledService<LoginItem, AutostartLoginItem> installed;
}

LoginItem &loginItem() { return installed.get(); }

void setLoginItem(LoginItem *service) { installed.install(service); }

}  // namespace vesk
