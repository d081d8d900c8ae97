#pragma once

// What the test network module makes: an interface of the test's own, so that the module needs
// nothing of the program's.
struct NetworkModuleProbe {
    virtual ~NetworkModuleProbe() = default;
    virtual int answer() const = 0;

    static constexpr const char *networkModuleEntry = "vesk_probe";
};
