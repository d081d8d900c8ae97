// Writes the manual page vesk.1 to standard output, from the text that `vesk --help` prints.
#include "App/LaunchOptions.h"

#include <cstdio>

int main()
{
    return vesk::LaunchOptions::print(vesk::LaunchOptions::manualPage(), stdout, stderr);
}
